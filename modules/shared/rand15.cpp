// The process-wide 15-bit generator.
#include "modules/shared/rand15.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<uint32_t> process_state{1};
std::atomic<bool> seeded{false};
}  // namespace

// A failed exchange reloads s, so next is recomputed from the newest state and each step goes to
// one caller. From state 1: next = 2745024, and its upper bits give 41.
int ProcessRand15() {
  uint32_t s = process_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = s * 214013u + 2531011u;
  } while (!process_state.compare_exchange_weak(s, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFFu);
}

void SeedProcessRand15FromClockOnce() {
  // The exchange lets one caller through.
  if (seeded.exchange(true, std::memory_order_acq_rel)) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  process_state.store(static_cast<uint32_t>(now), std::memory_order_relaxed);
}
