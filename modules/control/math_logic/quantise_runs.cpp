// The quantiser's vector runs and their choice at the first call.
#include "modules/control/math_logic/quantise_runs.h"

#include <atomic>
#include <cstdint>

#include "platform/cpu/cpu_variants.h"

namespace {

// Rounds samples to the nearest multiple of a step, several lanes at a time. The three public
// functions cover a varying signal and step, a fixed step and a fixed signal; each calls through
// an atomic function pointer to a variant for one instruction set. All variants are thin wrappers
// around RunLanes, whose template arguments fix the vector width and which inputs vary. Where the
// wider sets are compiled in, the pointers start at a chooser, otherwise directly at the SSE2
// variant.
enum class Inputs { kBoth, kStaticStep, kStaticSignal };

// Vectors of four, eight and sixteen lanes.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));

// Maps a lane count to its float and integer vectors. Both have the same size, which the bit casts
// and lane selects in RunLanes depend on.
template <int kLanes>
struct Lanes;
template <>
struct Lanes<4> {
  using F = F4;
  using I = I4;
};
template <>
struct Lanes<8> {
  using F = F8;
  using I = I8;
};
template <>
struct Lanes<16> {
  using F = F16;
  using I = I16;
};

// One loop for every width and input shape; the chunks of `kLanes` samples
// go on vectors, the rest through the scalar formula. Inlined into each
// variant, so that it compiles for that variant's instruction set; vectors
// stay inside it (no vector crosses a call).
template <int kLanes, Inputs kInputs>
[[gnu::always_inline]] inline void RunLanes(const float* a, const float* b, float a0, float b0,
                                            float* out, int count) {
  using F = typename Lanes<kLanes>::F;
  using I = typename Lanes<kLanes>::I;
  constexpr float kWhole = 8388608.0f;  // 2^23, as in FloorFast
  // Worked out once, ahead of the loop. Only the fixed-step shape uses it; the other wrappers pass
  // 0 for b0.
  const quantise_formula::step k = quantise_formula::HoistB(b0);
  const F zero = {};
  const F one = zero + 1.0f;
  const F whole = zero + kWhole;
  const F min_step = zero + quantise_formula::kMinStep;
  const F step_s = zero + k.s, step_half = zero + k.half, step_inverse = zero + k.inverse;
  const F signal = zero + a0;
  // All bits but the sign, for taking absolute values.
  const I magnitude_bits = I{} + 0x7FFFFFFF;
  int i = 0;
  // Only full chunks run here: with 4 lanes and a count of 10, two chunks take 8 samples and the
  // scalar loop takes 2. A count of zero skips both loops.
  for (; i + kLanes <= count; i += kLanes) {
    F x, s;
    if constexpr (kInputs == Inputs::kStaticStep) {
      F av;
      // Loading by memcpy puts no alignment demand on the caller's buffers.
      __builtin_memcpy(&av, a + i, sizeof av);
      s = step_s;
      x = (av + step_half) * step_inverse;
    } else {
      F av = signal, bv;
      if constexpr (kInputs == Inputs::kBoth) __builtin_memcpy(&av, a + i, sizeof av);
      __builtin_memcpy(&bv, b + i, sizeof bv);
      s = bv > min_step ? bv : min_step;  // Step: NaN takes the minimum too
      // Adding half a step before the floor rounds to the nearest multiple. With step 0.25, 0.6
      // gives 2.9, floor 2, result 0.5; -0.6 gives -1.9, floor -2, result -0.5.
      x = (av + s * 0.5f) / s;
    }
    // FloorFast, its branches as selects.
    const F magnitude = reinterpret_cast<F>(reinterpret_cast<I>(x) & magnitude_bits);
    const I small = magnitude < whole;
    // Large and NaN lanes are replaced by zero, since converting a float outside the integer's
    // range is undefined.
    const F held = small ? x : zero;
    const F t = __builtin_convertvector(__builtin_convertvector(held, I), F);
    // The conversion cuts towards zero, which lands above x for negative fractions: -1.9 becomes
    // -1, and taking one off gives the floor, -2.
    const F f = t > x ? t - one : t;
    // From 2^23 up a float has no fraction, so x is already its own floor. NaN fails the
    // comparison as well and passes through.
    const F q = s * (small ? f : x);
    // The chunk's inputs were loaded before this store, so out may be the same buffer as a or b,
    // but not one shifted against them.
    __builtin_memcpy(out + i, &q, sizeof q);
  }
  for (; i < count; ++i) {
    if constexpr (kInputs == Inputs::kStaticStep)
      out[i] = quantise_formula::ApplyB(a[i], k);
    else if constexpr (kInputs == Inputs::kBoth)
      out[i] = quantise_formula::Apply(a[i], b[i]);
    else
      out[i] = quantise_formula::ApplyA(a0, b[i]);
  }
}

// The wrappers fill the arguments their shape does not read with 0 or null; RunLanes never touches
// a null pointer because the shape is settled at compile time.
void BothSse2(const float* a, const float* b, float* out, int count) {
  RunLanes<4, Inputs::kBoth>(a, b, 0.0f, 0.0f, out, count);
}
void StaticStepSse2(const float* a, float b, float* out, int count) {
  RunLanes<4, Inputs::kStaticStep>(a, nullptr, 0.0f, b, out, count);
}
void StaticSignalSse2(float a, const float* b, float* out, int count) {
  RunLanes<4, Inputs::kStaticSignal>(nullptr, b, a, 0.0f, out, count);
}

#ifdef MV_AVX2
// One macro guards both wider sets, so whatever defines MV_AVX2 has to define MV_AVX512 too.
MV_AVX2 void BothAvx2(const float* a, const float* b, float* out, int count) {
  RunLanes<8, Inputs::kBoth>(a, b, 0.0f, 0.0f, out, count);
}
MV_AVX2 void StaticStepAvx2(const float* a, float b, float* out, int count) {
  RunLanes<8, Inputs::kStaticStep>(a, nullptr, 0.0f, b, out, count);
}
MV_AVX2 void StaticSignalAvx2(float a, const float* b, float* out, int count) {
  RunLanes<8, Inputs::kStaticSignal>(nullptr, b, a, 0.0f, out, count);
}
MV_AVX512 void BothAvx512(const float* a, const float* b, float* out, int count) {
  RunLanes<16, Inputs::kBoth>(a, b, 0.0f, 0.0f, out, count);
}
MV_AVX512 void StaticStepAvx512(const float* a, float b, float* out, int count) {
  RunLanes<16, Inputs::kStaticStep>(a, nullptr, 0.0f, b, out, count);
}
MV_AVX512 void StaticSignalAvx512(float a, const float* b, float* out, int count) {
  RunLanes<16, Inputs::kStaticSignal>(nullptr, b, a, 0.0f, out, count);
}
#endif

using BothFn = void (*)(const float*, const float*, float*, int);
using StaticStepFn = void (*)(const float*, float, float*, int);
using StaticSignalFn = void (*)(float, const float*, float*, int);

#ifdef MV_AVX2
// The chooser is given the pointer it belongs to and the variants from widest to narrowest; keep
// that order.
std::atomic<BothFn> chosen_both{
    &FirstCallChoice<BothFn>::Choose3<chosen_both, &BothAvx512, &BothAvx2, &BothSse2>};
std::atomic<StaticStepFn> chosen_static_step{
    &FirstCallChoice<StaticStepFn>::Choose3<chosen_static_step, &StaticStepAvx512, &StaticStepAvx2,
                                            &StaticStepSse2>};
std::atomic<StaticSignalFn> chosen_static_signal{
    &FirstCallChoice<StaticSignalFn>::Choose3<chosen_static_signal, &StaticSignalAvx512,
                                              &StaticSignalAvx2, &StaticSignalSse2>};
#else
std::atomic<BothFn> chosen_both{&BothSse2};
std::atomic<StaticStepFn> chosen_static_step{&StaticStepSse2};
std::atomic<StaticSignalFn> chosen_static_signal{&StaticSignalSse2};
#endif

}  // namespace

void QuantiseBoth(const float* a, const float* b, float* out, int count) {
  // Relaxed order is enough: the pointer leads to code, and no other data is published with it.
  chosen_both.load(std::memory_order_relaxed)(a, b, out, count);
}
void QuantiseStaticStep(const float* a, float b, float* out, int count) {
  chosen_static_step.load(std::memory_order_relaxed)(a, b, out, count);
}
void QuantiseStaticSignal(float a, const float* b, float* out, int count) {
  chosen_static_signal.load(std::memory_order_relaxed)(a, b, out, count);
}

int QuantiseVariants(const QuantiseVariant** variants) {
  static const QuantiseVariant kAll[] = {
      {"SSE2", &BothSse2, &StaticStepSse2, &StaticSignalSse2},
#ifdef MV_AVX2
      {"AVX2", &BothAvx2, &StaticStepAvx2, &StaticSignalAvx2},
      {"AVX-512", &BothAvx512, &StaticStepAvx512, &StaticSignalAvx512},
#endif
  };
  *variants = kAll;
#ifdef MV_AVX2
  // The table runs from narrowest to widest, so the count marks a usable prefix: 3 with AVX-512, 2
  // with AVX2 alone, otherwise 1. The table is static, so the caller may keep the pointer.
  return CpuHasAvx512() ? 3 : CpuHasAvx2() ? 2 : 1;
#else
  return 1;
#endif
}
