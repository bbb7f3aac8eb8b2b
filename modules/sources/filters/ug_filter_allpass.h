// "All Pass": a second-order all-pass filter. Its output keeps the input's
// level at every frequency while the phase turns through 360 degrees around
// the frequency set by "Pitch"; "Resonance" sets how wide that turn is (the
// poles lie at radius exp(-pi e c), angle 2 pi e, with e = hz / fs and
// c = 1.5 r + 0.5 held to 0.5 .. 4). Two tables independent of the rate give
// exp(-2 pi u) and 2 cos(2 pi u). Only a streaming "Pitch" installs the
// modulated routine. Follows the conventions of ug_filter_1pole.h.
// Audio thread, except Open.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

class ULookup;

class ug_filter_allpass : public ug_base {
 public:
  static constexpr const char* kTypeName = "All Pass";
  static constexpr const char* kTableA = "ug_filter_allpass A";
  static constexpr const char* kTableB = "ug_filter_allpass B";
  enum { PN_SIGNAL = 0, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_FREQ_SCALE };

  ug_base* Create() override { return new ug_filter_allpass(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void SetCoefficients(float v, float r);
  void CheckSettled();

  void StaticRoutine(int offset, int count);
  void ModulatedRoutine(int offset, int count);
  void SettledRoutine(int offset, int count);

  float B1() const { return b1_; }
  float B2() const { return b2_; }
  bool IsSettled() const { return settled_; }

 private:
  template <bool kModulated>
  void Run(int offset, int count);

  float w1_ = 0.0f, w2_ = 0.0f;
  float held_ = 0.0f;  // the output while settled
  float b1_ = 0.0f, b2_ = 0.0f;
  int16_t freq_scale_ = 0;
  const ULookup* table_a_ = nullptr;
  const ULookup* table_b_ = nullptr;
  float* signal_ = nullptr;
  float* pitch_ = nullptr;
  float* resonance_ = nullptr;
  float* output_ = nullptr;
  bool settled_ = true;
  float sample_rate_ = 44100.0f;
  int64_t start_time_ = 0;  // the clock at open
};
