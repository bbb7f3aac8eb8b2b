// "Parametric EQ": a peaking equaliser, one second-order section that boosts
// or cuts a band around "Pitch" (1 V per octave or 1 V per kHz; not limited,
// so a pitch above half the rate folds back), "Resonance" the bandwidth
// (1 V per octave) and "Boost/Cut" the gain at the centre (10 dB per volt).
// Coefficients are computed in double precision and kept as float; only a
// streaming "Pitch" installs the per-sample routine. Its plug list is the
// ladder filter's. Coefficients that are not finite (a centre at a multiple
// of half the rate, an absurd gain) give a flat response. Follows the
// conventions of ug_filter_1pole.h, without denormal guard or table.
// Audio thread, except Open.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

class ug_filter_eq_parametric : public ug_base {
 public:
  static constexpr const char* kTypeName = "Parametric EQ";
  enum { PN_SIGNAL = 0, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };

  ug_base* Create() override { return new ug_filter_eq_parametric(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void SetCoefficients(float v, float r, float g);
  void CheckSettled();

  void StaticRoutine(int offset, int count);
  void ModulatedRoutine(int offset, int count);
  void SettledRoutine(int offset, int count);

  bool IsSettled() const { return settled_; }

 private:
  template <bool kModulated>
  void Run(int offset, int count);

  int16_t mode_ = 0;
  int16_t freq_scale_ = 0;
  float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
  float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
  float held_ = 0.0f;
  float* signal_ = nullptr;
  float* pitch_ = nullptr;
  float* resonance_ = nullptr;
  float* output_ = nullptr;
  float* boost_ = nullptr;
  bool settled_ = true;
};
