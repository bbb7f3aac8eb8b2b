// Counts the program's heap allocations by replacing the global operator
// new: include this header in exactly one source file of an executable.
// AllocationCount() is the number of allocations so far, on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocation_counter {
inline std::atomic<int64_t> g_allocations{0};
}  // namespace allocation_counter

inline int64_t AllocationCount() {
  return allocation_counter::g_allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t n) {
  allocation_counter::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
