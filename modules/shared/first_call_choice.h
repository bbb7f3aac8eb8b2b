// A routine with a variant for AVX2 and one for the build's baseline,
// reached through one pointer. The pointer's first value chooses (any thread
// may: they all choose the same), keeps the choice in the pointer and calls
// it; every later call costs one indirect call and nothing else.
#pragma once

#include <atomic>

// Whether the processor runs AVX2 code.
inline bool CpuHasAvx2() {
#ifdef __x86_64__
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

template <typename Fn>
struct FirstCallChoice;

template <typename R, typename... A>
struct FirstCallChoice<R (*)(A...)> {
  using Fn = R (*)(A...);
  // kSlot's first value: kAvx2 where the processor has AVX2, else kBaseline.
  template <std::atomic<Fn>& kSlot, Fn kAvx2, Fn kBaseline>
  static R Choose(A... args) {
    const Fn f = CpuHasAvx2() ? kAvx2 : kBaseline;
    kSlot.store(f, std::memory_order_relaxed);
    return f(args...);
  }
};
