// "SV Filter": a two-integrator state-variable filter with low-pass,
// high-pass, band-pass and band-reject outputs at once. When only the
// low-pass or only the high-pass output is wired (read at Open) it runs a
// cheaper routine. Cutoff from "Pitch" (1 V per octave or 1 V per kHz),
// damping from "Resonance"; the cutoff coefficient is held below a limit
// that rises with the resonance, which keeps the loop stable. Follows the
// filter conventions of ug_filter_1pole.h. Audio thread, except Open.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

class ULookup;

class ug_filter_sv : public ug_base {
 public:
  static constexpr const char* kTypeName = "SV Filter";
  static constexpr const char* kCutoffTableName = "ug_filter_sv Cutoff";
  static constexpr const char* kLimitTableName = "ug_filter_sv Resonance Limit";
  enum {
    PN_SIGNAL = 0,
    PN_PITCH,
    PN_RESONANCE,
    PN_LOW_PASS,
    PN_HI_PASS,
    PN_BAND_PASS,
    PN_BAND_REJECT,
    PN_FREQ_SCALE
  };
  static constexpr float kMaxResonance = 0.9992f;

  ug_base* Create() override { return new ug_filter_sv(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnVoiceWoken(int64_t note_time) override;

  static float DampingFromResonance(float r);
  float ResonanceLimit(float r) const;
  float ComputeFrequencyCoefficient(float v) const;
  void TransmitOutputsState(int64_t time, state_type state);
  void PresetState();
  void RestartState();
  void InitCoefficients();
  void CheckSettled();

  void FullRoutine(int offset, int count);
  void LowPassRoutine(int offset, int count);
  void HighPassRoutine(int offset, int count);
  void LowPassModulatedRoutine(int offset, int count);
  void SettledRoutine(int offset, int count);
  // LowPassRoutine and LowPassModulatedRoutine of several voice copies at
  // once, one vector lane a copy (group functions).
  static void LowPassGroup(EventProcessor* const* group, int n, int offset, int count);
  static void LowPassModulatedGroup(EventProcessor* const* group, int n, int offset, int count);

  float Low() const { return sv_.low; }
  float Band() const { return sv_.band; }
  float F() const { return sv_.f; }
  float Q() const { return sv_.q; }
  float FMax() const { return fmax_; }
  bool IsSettled() const { return settled_; }

 private:
  // f for a pitch sample without floor or limit (not-a-number and negative
  // frequencies give 0).
  float RawFrequencyCoefficient(float v) const;
  // The cutoff table when pitch reads it (1 V/octave), else null.
  const float* CutoffTable() const;
  // RawFrequencyCoefficient for the per-sample loops (t = CutoffTable()).
  float CutoffCoefficient(const float* t, float v) const;
  void InstallRoutine();
  struct SvLanes;
  template <int kLanes, bool kModulated>
  static void LowPassLanes(ug_filter_sv* const* group, int offset, int count);
  template <bool kModulated>
  static void LowPassGroupOf(EventProcessor* const* group, int n, int offset, int count);
  // Up to sixteen copies.
  template <bool kModulated>
  static void LowPassLanesOf(EventProcessor* const* group, int n, int offset, int count);
  template <bool kPitchRuns, bool kResonanceRuns>
  void FullRun(int offset, int count);
  // Keeps the states of a run; non-finite ones restart at 0.
  void StoreState(float low, float band);

  // What a run reads first, on a cache line of its own. The states and the
  // coefficients lie side by side: the group form reads them as one vector.
  struct Core {
    float band = 0.0f;
    float low = 0.0f;
    float f = 0.0f;
    float q = 2.0f;
  };
  alignas(64) Core sv_;
  float fmax_ = 0.0f;
  float* signal_ = nullptr;
  float* pitch_ = nullptr;
  float* low_pass_ = nullptr;
  int16_t freq_scale_ = 0;
  bool low_pass_only_ = false;
  bool high_pass_only_ = false;
  const ULookup* cutoff_table_ = nullptr;
  const ULookup* limit_table_ = nullptr;
  float* resonance_ = nullptr;
  float* hi_pass_ = nullptr;
  float* band_pass_ = nullptr;
  float* band_reject_ = nullptr;
  bool settled_ = true;
  int64_t start_time_ = 0;  // the clock at Open: the start state is set for it
  // Which of "Pitch" and "Resonance" stream (FullRoutine); set with the
  // routine. Open installs FullRoutine before any state is known.
  bool pitch_runs_ = true;
  bool resonance_runs_ = true;
  float sample_rate_ = 44100.0f;
};
