// Code built in variants for the processor; the build's baseline is SSE2.
// - MV_AVX2 marks a function compiled for AVX2. It is defined on x86-64
//   only: code inside `#ifdef MV_AVX2` has a baseline twin for the rest.
// - MV_AVX512 marks one compiled for 512-bit vectors (AVX-512 F, BW, DQ and
//   VL, with AVX2). Neither enables fused multiply-add: every product is
//   rounded on its own, as in the scalar formulas.
// - CpuHasAvx2 and CpuHasAvx512 answer whether the processor runs that code
//   (asked once).
// - FirstCallChoice reaches a routine's variants through one pointer, chosen
//   at the first call; every variant dispatch goes this way.
// - MV_CLONES_AVX2 builds a whole function twice, the loader choosing.
#pragma once

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#define MV_AVX2 __attribute__((target("avx2")))
#define MV_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))
#endif

// The clones' choice runs in an ifunc resolver, before ThreadSanitizer's
// runtime is up, and crashes it: under that sanitizer only the baseline is
// built.
#if defined(__SANITIZE_THREAD__)
#define MV_CLONES_AVX2
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_CLONES_AVX2
#endif
#endif
#ifndef MV_CLONES_AVX2
#define MV_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#endif

// Whether the processor runs AVX2 code.
inline bool CpuHasAvx2() {
#ifdef __x86_64__
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// Whether the processor runs MV_AVX512 code.
inline bool CpuHasAvx512() {
#ifdef __x86_64__
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return has;
#else
  return false;
#endif
}

// A routine with a variant for AVX2 and one for the baseline, reached
// through one pointer. The pointer's first value chooses (any thread may:
// they all choose the same), keeps the choice in the pointer and calls it;
// every later call costs one indirect call and nothing else.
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
  // The same with a 512-bit variant first, where the processor has it.
  template <std::atomic<Fn>& kSlot, Fn kAvx512, Fn kAvx2, Fn kBaseline>
  static R Choose3(A... args) {
    const Fn f = CpuHasAvx512() ? kAvx512 : CpuHasAvx2() ? kAvx2 : kBaseline;
    kSlot.store(f, std::memory_order_relaxed);
    return f(args...);
  }
};
