// Arithmetic modules: one output sample from one or two input samples at
// the same position, on sample values (volts / 10) with formulas chosen so
// the result reads right in volts. The two-input modules share ug_math_base,
// which picks a routine from the input states: both streaming, one of them
// static (hoisted out of the loop), or both static (one value computed, one
// sub-block written, then sleep). "Ceil" and "Floor" are one-input modules.
// Audio thread, except building.
#pragma once

#include <cmath>
#include <cstdint>

#include "modules/control/math_logic/ug_generic_1_1.h"

class ug_math_base : public ug_base {
 public:
  enum PlugIndex { PN_IN1 = 0, PN_IN2, PN_OUT };

  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  bool HasPolyphonicInput() const override;

  // Each over samples start .. start + count - 1.
  virtual void ProcessBoth(int start, int count) = 0;
  virtual void ProcessInput2Static(int start, int count) = 0;
  virtual void ProcessInput1Static(int start, int count) = 0;

  void BothRoutine(int start, int count) { ProcessBoth(start, count); }
  void Input1StaticRoutine(int start, int count) { ProcessInput1Static(start, count); }
  void Input2StaticRoutine(int start, int count) { ProcessInput2Static(start, count); }
  void OneValueRoutine(int start, int count);
  void FillRoutine(int start, int count);

 protected:
  // Describes the three plugs; the help text belongs to `help_plug`.
  void DescribeMathPlugs(InterfaceObjectArray& list, const char* in1, const char* in1_default,
                         uint32_t in1_flags, const char* in2, const char* in2_default,
                         uint32_t in2_flags, const char* out, const char* out_default,
                         int help_plug, const char* help);

  float* in1_ = nullptr;
  float* in2_ = nullptr;
  float* out_ = nullptr;
  bool static_when_zero_ = false;  // a static 0 on either input makes the output static
  float static_output_ = 0.0f;
};

// The two-input formulas; F::Apply(a, b) per sample, F::Hoist* for a static input.
template <class F>
class ug_math_formula : public ug_math_base {
 public:
  void ProcessBoth(int start, int count) override {
    const float* a = in1_ + start;
    const float* b = in2_ + start;
    float* out = out_ + start;
    for (int i = 0; i < count; ++i) out[i] = F::Apply(a[i], b[i]);
  }
  void ProcessInput2Static(int start, int count) override {
    const float* a = in1_ + start;
    const auto k = F::HoistB(in2_[start]);
    float* out = out_ + start;
    for (int i = 0; i < count; ++i) out[i] = F::ApplyB(a[i], k);
  }
  void ProcessInput1Static(int start, int count) override {
    const auto k = F::HoistA(in1_[start]);
    const float* b = in2_ + start;
    float* out = out_ + start;
    for (int i = 0; i < count; ++i) out[i] = F::ApplyA(k, b[i]);
  }
};

// A formula whose static-input variants are the plain formula.
template <class Self>
struct plain_formula {
  static float HoistA(float a) { return a; }
  static float HoistB(float b) { return b; }
  static float ApplyA(float a, float b) { return Self::Apply(a, b); }
  static float ApplyB(float a, float b) { return Self::Apply(a, b); }
};

struct multiply_formula : plain_formula<multiply_formula> {
  static float Apply(float a, float b) { return a * b * 10.0f; }
};
struct divide_formula {
  static float Apply(float a, float b) { return a / b * 0.1f; }
  static float HoistA(float a) { return a * 0.1f; }
  static float ApplyA(float a_tenth, float b) { return a_tenth / b; }
  static float HoistB(float b) { return 0.1f / b; }
  static float ApplyB(float a, float tenth_over_b) { return a * tenth_over_b; }
};
struct subtract_formula : plain_formula<subtract_formula> {
  static float Apply(float a, float b) { return a - b; }
};
struct ring_formula : plain_formula<ring_formula> {
  static float Apply(float a, float b) { return a * b; }
};
// Rounds toward minus infinity without a library call, so loops vectorise;
// values of 2^23 and more (and NaN) are whole already and pass unchanged.
inline float FloorFast(float x) {
  constexpr float kWhole = 8388608.0f;  // 2^23: every float this large is whole
  const float t = static_cast<float>(static_cast<int32_t>(std::fabs(x) < kWhole ? x : 0.0f));
  const float f = t > x ? t - 1.0f : t;
  return std::fabs(x) < kWhole ? f : x;
}

struct quantise_formula {
  static constexpr float kMinStep = 1e-9f;
  struct step {
    float s, half, inverse;
  };
  static float Step(float b) { return b > kMinStep ? b : kMinStep; }
  static float Apply(float a, float b) {
    const float s = Step(b);
    return s * FloorFast((a + s * 0.5f) / s);
  }
  static float HoistA(float a) { return a; }
  static float ApplyA(float a, float b) { return Apply(a, b); }
  static step HoistB(float b) {
    const float s = Step(b);
    return {s, s * 0.5f, 1.0f / s};
  }
  static float ApplyB(float a, const step& k) { return k.s * FloorFast((a + k.half) * k.inverse); }
};

class ug_math_mult : public ug_math_formula<multiply_formula> {
 public:
  ug_math_mult() { static_when_zero_ = true; }
  ug_base* Create() override { return new ug_math_mult(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_math_div : public ug_math_formula<divide_formula> {
 public:
  ug_base* Create() override { return new ug_math_div(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_math_sub : public ug_math_formula<subtract_formula> {
 public:
  ug_base* Create() override { return new ug_math_sub(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

// "Ring Modulator" and the legacy "Level Adj".
class ug_multiplier : public ug_math_formula<ring_formula> {
 public:
  ug_multiplier() { static_when_zero_ = true; }
  ug_base* Create() override { return new ug_multiplier(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

// Its runs go on vectors (quantise_runs.h), to the bit the formula's.
class ug_quantiser : public ug_math_formula<quantise_formula> {
 public:
  ug_base* Create() override { return new ug_quantiser(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void ProcessBoth(int start, int count) override;
  void ProcessInput2Static(int start, int count) override;
  void ProcessInput1Static(int start, int count) override;
};

// Rounds up to a whole volt; a value less than 6e-7 V above one stays on it.
class ug_math_ceil : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_math_ceil(); }
  void ProcessSignal(int start, int count) override;
};

// Rounds down to a whole volt; a value less than 6e-7 V below one goes to it.
class ug_math_floor : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_math_floor(); }
  void ProcessSignal(int start, int count) override;
};
