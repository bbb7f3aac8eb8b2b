// The quantiser's runs on vectors: four samples wide on the baseline (SSE2),
// eight with AVX2 and sixteen with 512-bit vectors, chosen at run time at
// the first call. Every result equals quantise_formula's scalar result, to
// the bit (NaN, infinities and values beyond 2^23 steps included): the
// lanes do the formula's operations in its order, and the selects of its
// branches. Audio thread; no state, no allocation.
#pragma once

#include "modules/control/math_logic/ug_math.h"

// out[i] = quantise_formula::Apply(a[i], b[i]).
void QuantiseBoth(const float* a, const float* b, float* out, int count);
// out[i] = quantise_formula::ApplyB(a[i], quantise_formula::HoistB(b)).
void QuantiseStaticStep(const float* a, float b, float* out, int count);
// out[i] = quantise_formula::ApplyA(a, b[i]).
void QuantiseStaticSignal(float a, const float* b, float* out, int count);

// The variants behind them, for tests: kQuantiseSse2 always, the others
// only where the processor runs them.
struct QuantiseVariant {
  const char* name;
  void (*both)(const float* a, const float* b, float* out, int count);
  void (*static_step)(const float* a, float b, float* out, int count);
  void (*static_signal)(float a, const float* b, float* out, int count);
};
// The variants this processor runs, widest last.
int QuantiseVariants(const QuantiseVariant** variants);
