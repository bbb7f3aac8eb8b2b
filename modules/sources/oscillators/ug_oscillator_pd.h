// "Phase Dist Osc": reads a cosine table through a piecewise-linear phase map
// whose breakpoints move with "Modulation Depth". At depth 0 every waveform
// is a plain cosine (Dbl Sine two cycles per period); as the depth rises the
// map sharpens it towards a saw, square, pulse and similar shapes. The three
// resonant waveforms are a cosine running (10 depth + 1) times per cycle under
// a window. "Wave1" and "Wave2" alternate cycle by cycle (Wave2 "None" plays
// Wave1 only); a gentle DC blocker (about 7 Hz) follows. Pitch as the
// wavetable oscillator's (1 V per octave, 5 V = 440 Hz, or 1 V per kHz);
// above the cosine table's bound (about 19.6 kHz at 44.1 kHz) it is silent.
// The output always streams; the module never sleeps.
// Audio thread, except building and Open.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"
#include "modules/sources/oscillators/wavetables.h"

class ug_oscillator_pd : public ug_base {
 public:
  static constexpr const char* kTypeName = "Phase Dist Osc";
  enum { PN_PITCH = 0, PN_DEPTH, PN_AUDIO_OUT, PN_WAVE1, PN_WAVE2, PN_FREQ_SCALE };
  enum Wave : int16_t {
    WAVE_NONE = -1,
    WAVE_SAW,
    WAVE_SQUARE,
    WAVE_PULSE,
    WAVE_DBL_SINE,
    WAVE_SAW_PULSE,
    WAVE_RESO1,
    WAVE_RESO2,
    WAVE_RESO3,
  };
  // Depth is held below 1 so that no segment shrinks to nothing.
  static constexpr float kMaxDepth = 0.97f;

  ug_base* Create() override { return new ug_oscillator_pd(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  uint32_t PitchToIncrement(float pitch);
  void BuildShapes();
  void ChooseRoutine();

  template <bool kPitchRuns>
  void WaveRoutine(int offset, int count);
  void SilentRoutine(int offset, int count);

  // The process-wide cosine family (one table of 0.5 cos).
  static const WavetableFamily& CosineTables();

  uint32_t Increment() const { return increment_; }
  bool IsSilent() const { return silent_; }

 private:
  struct Breakpoint {
    float x, y, d;
  };
  static constexpr int kMaxBreakpoints = 18;

  uint32_t phase_ = 0;
  uint32_t increment_ = 0;
  const PitchTable* pitch_table_ = nullptr;
  int16_t wave1_ = WAVE_SAW;
  int16_t wave2_ = WAVE_SAW;
  float dc_state_ = 0.0f;
  bool silent_ = false;
  int wave_start_[3] = {0, 0, 0};  // first breakpoint of each wave, then 0
  bool resonant_[2] = {false, false};
  int wave_end_[2] = {0, 0};  // last breakpoint of each wave
  int current_wave_ = 0;
  Breakpoint points_[kMaxBreakpoints] = {};
  int current_segment_ = 0;
  int16_t freq_scale_ = 0;
  const float* cosine_ = nullptr;
  uint32_t upper_bound_ = 0xFFFFFFFFu;
  float dc_coefficient_ = 0.0f;
  double sample_rate_ = 44100.0;
  float* pitch_ = nullptr;
  float* depth_ = nullptr;
  float* out_ = nullptr;
};
