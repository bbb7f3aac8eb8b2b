// "Moog Filter" (also the legacy "Filter2 obsolete" and "Filter obs"): a
// four-pole resonant low-pass made of four cascaded one-pole stages with
// feedback from the last stage and a soft clipper (y - y^3 / 6, zero beyond
// +-sqrt(6)) on the output. Cutoff coefficients come from two tables per
// sample rate under 1 V per octave, else from the closed formula; the
// feedback is "Resonance" times a gain that rises at low cutoff. Three
// routines: streaming signal, decaying (static signal, every stage guarded
// against denormals) and modulated (coefficients per sample). Unlike the
// other filters it has no settled routine: a check after each change sleeps
// it once a whole output sub-block is constant. "Mode" and "Boost/Cut" exist
// only so that documents wiring them still load. Follows the conventions of
// ug_filter_1pole.h. Audio thread, except Open.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

class ULookup;

class ug_filter_biquad : public ug_base {
 public:
  static constexpr const char* kTypeName = "Moog Filter";
  static constexpr const char* kKpTableName = "Moog LP kp";
  static constexpr const char* kScaleTableName = "Moog LP Scale";
  enum { PN_SIGNAL = 0, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };

  ug_base* Create() override { return new ug_filter_biquad(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void SetCoefficients(float v, float r);
  void CheckSettled();

  void SignalRoutine(int offset, int count);
  void QuietRoutine(int offset, int count);
  void ModulatedRoutine(int offset, int count);

  float P() const { return p_; }
  float K() const { return k_; }
  float Feedback() const { return rr_; }
  bool IsSettled() const { return settled_; }

 private:
  struct Coefficients {
    float p, k, scale;
  };
  Coefficients Compute(float v) const;
  template <bool kQuiet, bool kModulated>
  void Run(int offset, int count);

  int16_t freq_scale_ = 0;
  float p_ = 0.0f, k_ = 0.0f, scale_ = 1.0f, rr_ = 0.0f;
  float oldx_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f, y3_ = 0.0f, y4_ = 0.0f;
  float oldy1_ = 0.0f, oldy2_ = 0.0f, oldy3_ = 0.0f;
  const ULookup* kp_table_ = nullptr;
  const ULookup* scale_table_ = nullptr;
  float* signal_ = nullptr;
  float* pitch_ = nullptr;
  float* resonance_ = nullptr;
  float* output_ = nullptr;
  bool settled_ = true;
  float sample_rate_ = 44100.0f;
};
