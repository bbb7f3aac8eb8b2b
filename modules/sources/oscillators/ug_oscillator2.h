// ug_oscillator2 ("Oscillator"): the wavetable oscillator. It plays sine,
// saw, ramp, triangle and pulse from the shared band-limited families (the
// table with the most harmonics that stays below the Nyquist frequency at the
// current pitch), or white and pink noise. Pitch is 1 V per octave (5 V is
// 440 Hz) or 1 V per kHz; it has hard sync, phase modulation and pulse width.
//
// The phase is a 32-bit accumulator (2^32 per cycle). The process routine is
// chosen when the inputs change: sixteen wavetable routines cover streaming or
// static pitch, streaming or static phase modulation, and the shape; a table
// change is cross-faded over 20 samples, a sync reset over 4. The output always
// streams; the module never sleeps. Audio thread, except building and Open.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/ug_base.h"
#include "modules/shared/table_reads.h"
#include "modules/sources/oscillators/wavetables.h"

// Phase arithmetic on inputs of any size: the result is taken modulo 2^32
// without signed overflow; NaN gives 0.
inline uint32_t TruncToPhase(double x) {
  if (!(std::fabs(x) < 9.0e18)) {
    if (!std::isfinite(x)) return 0;
    x = std::fmod(x, kPhaseCycle);
  }
  return static_cast<uint32_t>(static_cast<int64_t>(x));
}
inline uint32_t RoundToPhase(double x) {
  if (!(std::fabs(x) < 9.0e18)) {
    if (!std::isfinite(x)) return 0;
    x = std::fmod(x, kPhaseCycle);
  }
  // Half away from zero: a call-free rounding; ties are immaterial here.
  return static_cast<uint32_t>(static_cast<int64_t>(x >= 0.0 ? x + 0.5 : x - 0.5));
}

class ug_oscillator2 : public ug_base {
 public:
  static constexpr const char* kTypeName = "Oscillator";

  enum Waveform : int16_t {
    WF_SINE = 0,
    WF_SAW,
    WF_RAMP,
    WF_TRIANGLE,
    WF_PULSE,
    WF_WHITE_NOISE,
    WF_PINK_NOISE,
  };
  enum PlugIndex {
    PN_PITCH = 0,
    PN_PULSE_WIDTH,
    PN_WAVEFORM,
    PN_OUT,
    PN_SYNC,
    PN_PHASE_MOD,
    PN_FREQ_SCALE,
    PN_PM_DEPTH,
    PN_SMOOTH_PEAKS,
    PN_SYNC_XFADE,
  };
  static constexpr int kTableFadeLength = 20;
  static constexpr int kSyncFadeLength = 4;

  ug_oscillator2();

  ug_base* Create() override { return new ug_oscillator2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnVoiceWoken(int64_t note_time) override;
  // At a woken voice's note: the phase as at Open, the table for the pitch.
  void StartWokenNote();

  uint32_t PitchToIncrement(float pitch) const;
  // The conversion for any scale, rate and pitch table (the other
  // oscillators share it).
  static uint32_t IncrementFor(float pitch, int16_t freq_scale, double sample_rate,
                               const PitchTable& table);
  void SelectWaveform();
  // `at_once`: a new table is taken without a cross-fade (a woken voice's
  // first sample).
  void SelectWavetable(uint32_t increment, bool at_once = false);
  void ChooseProcessRoutine();
  void InitPhase();
  void SyncReset(float phase_mod, float depth, uint32_t new_phase);
  void ApplyStaticPhaseMod(float phase_mod, float depth);

  // Process routines.
  template <bool kPitchRuns, bool kPmRuns, int kShape>
  void WaveRoutine(int start, int count);
  void InnerRoutine(int start, int count);
  void SyncRoutine(int start, int count);
  void WhiteNoiseRoutine(int start, int count);
  // The fixed-increment table read (held pitch, no phase modulation) of
  // voice copies run together.
  template <bool kNegated>
  static void FixedReadGroup(EventProcessor* const* group, int n, int offset, int count);
  void PinkNoiseRoutine(int start, int count);

  // Inspection (tests).
  const Uwavetable* CurrentTable() const { return current_table_; }
  uint32_t Increment() const { return wave_.inc; }
  uint32_t Phase() const { return wave_.phase; }

  // Each oscillator draws its own noise stream; the first one opened in the
  // process starts from seed 0. Tests restart the count to compare renders.
  static void RestartNoiseSeeds();

 private:
  using render_func = int (ug_oscillator2::*)(int start, int count);

  // Rendering functions return how many samples they wrote; a streaming
  // pitch that leaves the current table's range stops them early (after
  // starting the table cross-fade).
  template <bool kPitchRuns, bool kPmRuns, int kShape>
  int RenderWave(int start, int count);
  int TableFadeRender(int start, int count);
  int SyncFadeRender(int start, int count);
  void RenderInner(int start, int count);
  void RenderStretch(int start, int count);

  // What a sync cross-fade pass must replay identically.
  struct RenderState {
    uint32_t phase, pm_offset, increment, lower_bound, upper_bound;
    const Uwavetable* current_table;
    const Uwavetable* selected_table;
    const float* table_data;
    int table_fade_left;
    render_func inner, basic;
    process_func process;
  };
  RenderState Snapshot() const;
  void Restore(const RenderState& s);
  // Sets a wave routine, with its group form when it has one.
  void SetWaveRoutine(process_func f);

  static const render_func kRenders[2][2][4];
  static const process_func kRoutines[2][2][4];

  float PhaseModProduct(int pos) const { return phase_mod_[pos] * pm_depth_[pos] * kPhaseCycleF; }
  static uint32_t PulseOffset(float width);

  // What a run reads first: they share a cache line. The phase, increment,
  // table and output of the table read.
  WaveJob wave_;
  float* pitch_ = nullptr;
  uint32_t upper_bound_ = 0xFFFFFFFFu;
  uint32_t lower_bound_ = 0xFFFFFFFFu;
  const Uwavetable* current_table_ = nullptr;
  const PitchTable* pitch_table_ = nullptr;
  int16_t waveform_ = WF_SAW;
  const Uwavetable* selected_table_ = nullptr;
  const WavetableFamily* table_family_ = nullptr;
  float pink_[6] = {};
  float last_sync_ = 0.0f;
  bool smooth_peaks_ = true;
  bool sync_xfade_ = true;
  uint32_t pulse_offset_ = 0x80000000u;
  uint32_t sync_jump_ = 0;  // phase before the last reset minus phase after it
  int sync_fade_left_ = 0;
  int table_fade_left_ = 0;
  // The note's sample of a woken voice: a table chosen then is taken at
  // once, without a cross-fade from the table of the voice's last note.
  int64_t woken_at_ = -1;
  render_func inner_ = nullptr;
  render_func basic_ = nullptr;
  bool sync_low_ = false;
  uint32_t pm_offset_ = 0;  // the phase-modulation offset last applied
  int16_t freq_scale_ = 0;
  uint32_t noise_seed_ = 0;
  double sample_rate_ = 44100.0;
  const OscillatorTables* tables_ = nullptr;
  float fade_scratch_[kTableFadeLength] = {};

  float* pulse_width_ = nullptr;
  float* sync_ = nullptr;
  float* phase_mod_ = nullptr;
  float* pm_depth_ = nullptr;
};
