// One-pole low-pass ("1 Pole LP") and high-pass ("1 Pole HP") filters, and
// what every filter module here shares: pitch read as 1 V per octave
// (440 * 2^(10v - 5) Hz) or 1 V per kHz (10000 * v Hz), coefficient tables of
// 514 entries per engine instance keyed by the sample rate, the denormal
// guard after each state update, and the settle cycle: while "Signal" is
// static a check once a second decides whether the state has reached the
// input; then the filter holds its output for one sub-block and sleeps.
// A non-finite "Signal" sample reads as 0, and a state that is not finite at
// the end of a run (or at that check) is reset to 0.
// Audio thread, except building and Open.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/ug_base.h"

class ULookup;

namespace filter_util {
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr int kPitchTableSize = 514;

// (s + 1e-18) - 1e-18 in single precision: flushes states far below 1e-18.
// (IEEE arithmetic keeps the pair: no fast-math.)
inline float DenormalGuard(float s) { return (s + 1e-18f) - 1e-18f; }

// DenormalGuard(s), to the bit, kept off a feedback loop's critical path:
// from 2^-34 up, 1e-18 is less than half a unit in the last place of s and
// of the float below it, so both of the guard's steps round back to s.
// Smaller values (and NaN) take a call, which the compiler cannot turn into
// a select: the processor predicts the branch instead of waiting for the
// two additions.
[[gnu::noinline, gnu::cold]] inline float DenormalGuardCall(float s) { return DenormalGuard(s); }
inline float DenormalGuardPredicted(float s) {
  constexpr float kUnchanged = 0x1p-34f;
  if (__builtin_expect(std::fabs(s) >= kUnchanged, 1)) return s;
  return DenormalGuardCall(s);
}

// Frequency of a pitch sample; 1 V/octave unless volts_per_khz.
float PitchToHz(float v, bool volts_per_khz);
// NaN and infinities give 0. Applied to every "Signal" sample (a burst of
// NaN on the input must not leave the state non-finite) and to the states at
// the end of each run (an overflowed state restarts at once instead of at the
// next settle check).
inline float FiniteOrZero(float x) { return std::fabs(x) <= 3.40282347e38f ? x : 0.0f; }

// A frequency held to 0 .. limit; not-a-number gives 0.
inline float ClampHz(float hz, float limit) { return hz > 0.0f ? (hz < limit ? hz : limit) : 0.0f; }
}  // namespace filter_util

class ug_filter_1pole : public ug_base {
 public:
  static constexpr const char* kTypeName = "1 Pole LP";
  static constexpr const char* kTableName = "1 pole l";
  enum { PN_SIGNAL = 0, PN_PITCH, PN_OUTPUT, PN_FREQ_SCALE };

  ug_filter_1pole() = default;
  explicit ug_filter_1pole(bool low_pass) : low_pass_(low_pass) {}

  ug_base* Create() override { return new ug_filter_1pole(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnVoiceWoken(int64_t note_time) override;

  void SetPitch(float v);
  void PresetState();
  void RestartState();
  void CheckSettled();

  void LowPassRoutine(int offset, int count);
  void HighPassRoutine(int offset, int count);
  void LowPassModulatedRoutine(int offset, int count);
  void HighPassModulatedRoutine(int offset, int count);
  void SettledRoutine(int offset, int count);

  float State() const { return y_; }
  float Coefficient() const { return a_; }
  bool IsSettled() const { return settled_; }

 private:
  // The coefficient for a pitch sample.
  float Coefficient(float v) const;
  template <bool kLowPass>
  void ModulatedRun(int offset, int count);
  void InstallRoutine();

  int16_t freq_scale_ = 0;
  bool low_pass_ = true;
  float y_ = 0.0f;
  int64_t start_time_ = 0;  // the clock at Open: the start state is set for it
  float a_ = 0.0f;
  const ULookup* table_ = nullptr;
  float* signal_ = nullptr;
  float* pitch_ = nullptr;
  float* output_ = nullptr;
  bool settled_ = true;
  float sample_rate_ = 44100.0f;
};

class ug_filter_1pole_hp : public ug_filter_1pole {
 public:
  static constexpr const char* kTypeName = "1 Pole HP";
  ug_filter_1pole_hp() : ug_filter_1pole(false) {}
  ug_base* Create() override { return new ug_filter_1pole_hp(); }
};
