// Wavetable oscillator: pitch conversion, table selection, the wavetable,
// cross-fade, sync and noise routines.
#include "modules/sources/oscillators/ug_oscillator2.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/audio_master.h"
#include "modules/shared/rand15.h"
#include "modules/shared/table_reads.h"
#include "modules/sources/oscillators/pitch_increments.h"

namespace {

// The values are the last index into kRenders and kRoutines and the kShape template argument, so
// they must keep the column order of both tables. A ramp is a saw read with its sign turned, and a
// pulse is the difference of two saw reads.
enum Shape { SHAPE_PLAIN = 0, SHAPE_NEGATED = 1, SHAPE_PULSE = 2, SHAPE_PULSE_STREAMING = 3 };

// Shared by the instances in the process. Relaxed ordering is enough, because Open needs a
// distinct number from it and no other data is published through it.
std::atomic<uint32_t> noise_oscillators{0};

// The top 9 bits pick one of 512 intervals and the low 23 bits are the fraction, so a table needs
// a 513th sample for d[i + 1] at i = 511. Phase 0x40400000 gives i = 128 and frac = 0.5, halfway
// between d[128] and d[129].
inline float ReadTable(const float* d, uint32_t phase) {
  const uint32_t i = phase >> 23;
  const float frac = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
  const float a = d[i];
  return a + (d[i + 1] - a) * frac;
}

}  // namespace

// Oscillators that are already open keep their seed; the restart shows in later calls of Open.
void ug_oscillator2::RestartNoiseSeeds() { noise_oscillators.store(0, std::memory_order_relaxed); }

// The table pointers are null until Open, so there is nothing to render from yet.
ug_oscillator2::ug_oscillator2() { SetProcessRoutine(&ug_base::EmptyRoutine); }

// The entries follow the order of PlugIndex, by which the rest of the class asks GetPlug for them.
// A plug added here needs its place in the enum too.
void ug_oscillator2::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "100, 0, 10, 0",
                    IO_AUDIO_INPUT_DEFAULT, "1 Volt per Octave, 5V = Middle A", &pitch_);
  list.emplace_back(nullptr, 0, "Pulse Width", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &pulse_width_);
  list.emplace_back(&waveform_, 0, "Waveform", DR_IN, DT_ENUM, "1",
                    "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise",
                    IO_AUDIO_INPUT_DEFAULT, "Selects different wave shapes", nullptr);
  list.emplace_back(nullptr, 0, "Audio Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &wave_.out);
  list.emplace_back(nullptr, 0, "Sync", DR_IN, DT_FSAMPLE, "0", "100, 0, 5, -5",
                    IO_AUDIO_INPUT_DEFAULT,
                    "Syncs this Oscillator to an external signal, usually another oscillator to "
                    "produce a gnarly sound.",
                    &sync_);
  list.emplace_back(nullptr, 0, "Phase Mod", DR_IN, DT_FSAMPLE, "0", "100, 0, 10, 0",
                    IO_AUDIO_INPUT_DEFAULT,
                    "Varies the phase (-5 to +5 Volts), used for yamaha style frequency "
                    "modulation.  Don't work on Pulse waveform.",
                    &phase_mod_);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
  list.emplace_back(nullptr, 0, "PM Depth", DR_IN, DT_FSAMPLE, "5", "100, 0, 10, 0",
                    IO_AUDIO_INPUT_DEFAULT, "Varies the phase modulation depth (0 to 10 Volts)",
                    &pm_depth_);
  list.emplace_back(&smooth_peaks_, 0, "Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1",
                    "", 0,
                    "Improves the Wave Appearance by rolling off upper harmonics, reduces wave "
                    "'brightness' though.",
                    nullptr);
  list.emplace_back(&sync_xfade_, 0, "Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", "", 0,
                    "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide "
                    "precise note-on phase sync (usefull for phase modulation patches)",
                    nullptr);
}

// ---- pitch

uint32_t ug_oscillator2::IncrementFor(float pitch, int16_t freq_scale, double sample_rate,
                                      const PitchTable& table) {
  return IncrementOf(pitch, freq_scale, sample_rate, table);
}

uint32_t ug_oscillator2::PitchToIncrement(float pitch) const {
  return IncrementOf(pitch, freq_scale_, sample_rate_, *pitch_table_);
}

// Turns the width into the distance between the two saw reads: 0 gives 0x80000000, half a cycle,
// and 0.5 gives 0x40000000, a quarter. The limits keep the result inside 32 bits and away from 0,
// where the two reads would cancel to silence.
uint32_t ug_oscillator2::PulseOffset(float width) {
  if (!(width > -0.99f)) width = -0.99f;  // NaN too
  if (width > 0.99f) width = 0.99f;
  return static_cast<uint32_t>((1.0 - static_cast<double>(width)) * 2147483648.0);
}

// ---- tables and routines

void ug_oscillator2::SelectWaveform() {
  switch (waveform_) {
    case WF_SINE:
      table_family_ = &tables_->sine_tables;
      break;
    case WF_TRIANGLE:
      table_family_ = &tables_->triangle_tables;
      break;
    // One family serves three shapes, because ramp and pulse are derived from the saw while
    // rendering. Smoothing has a choice of tables here alone.
    case WF_SAW:
    case WF_RAMP:
    case WF_PULSE:
      table_family_ = smooth_peaks_ ? &tables_->saw_tables_smooth : &tables_->saw_tables;
      break;
    default:
      table_family_ = nullptr;
      break;
  }
  // With both bounds at the maximum, an ordinary increment fails the range test, so a table of the
  // former family is not kept. If a fade is running, the new choice waits until it ends.
  upper_bound_ = lower_bound_ = 0xFFFFFFFFu;
  if (table_family_) {
    // Both pointers move together so that no fade mixes in a table of the former family.
    // SelectWavetable then fades from the first table to the one that suits the pitch.
    current_table_ = selected_table_ = &table_family_->front();
    wave_.inc = PitchToIncrement(GetPlug(PN_PITCH)->GetSampleAtClock());
    SelectWavetable(wave_.inc);
  } else {
    // Noise reads no table, but the pointers stay valid. Without a family, SelectWavetable merely
    // refreshes wave_.d.
    current_table_ = selected_table_ = &tables_->sine_tables.front();
    wave_.inc = 0;
    SelectWavetable(0);
  }
}

// Picks the table for an increment and, unless at_once is set, starts the cross-fade to it. The
// search goes by step_down while the keep test goes by the stored bounds, so a table in use can
// stay where a fresh search would pick another.
void ug_oscillator2::SelectWavetable(uint32_t increment, bool at_once) {
  // A running fade is not disturbed: TableFadeRender calls again when it ends, and a pitch that
  // moved meanwhile is dealt with then.
  const bool keep = !at_once && (table_fade_left_ > 0 ||
                                 (lower_bound_ <= increment && increment <= upper_bound_));
  if (!keep && table_family_) {
    const WavetableFamily& family = *table_family_;
    size_t i = family.size() - 1;
    const Uwavetable* chosen;
    // Above the last table's range the silent table is faded in like any other, so the rendering
    // code needs no special case.
    if (family[i].upper_bound < increment) {
      chosen = &tables_->silent_table;
    } else {
      while (i > 0 && family[i].step_down > increment) --i;
      chosen = &family[i];
    }
    selected_table_ = chosen;
    if (at_once) {
      current_table_ = chosen;
      table_fade_left_ = 0;
    } else {
      // current_table_ stays on the old table here, since the fade has to render both.
      table_fade_left_ = kTableFadeLength;
    }
    // Has to come after the fade count is set, because the count decides between the fading and
    // the plain routine.
    ChooseProcessRoutine();
    lower_bound_ = chosen->lower_bound;
    upper_bound_ = chosen->upper_bound;
  }
  // Done for a kept table as well, since SelectWaveform may have changed current_table_ during a
  // fade.
  if (current_table_) wave_.d = current_table_->data();
}

// Indexed by streaming pitch, streaming phase modulation and Shape, in that order. The indices
// repeat the template arguments, so an entry out of place would run the wrong variant.
const ug_oscillator2::render_func ug_oscillator2::kRenders[2][2][4] = {
    {{&ug_oscillator2::RenderWave<false, false, 0>, &ug_oscillator2::RenderWave<false, false, 1>,
      &ug_oscillator2::RenderWave<false, false, 2>, &ug_oscillator2::RenderWave<false, false, 3>},
     {&ug_oscillator2::RenderWave<false, true, 0>, &ug_oscillator2::RenderWave<false, true, 1>,
      &ug_oscillator2::RenderWave<false, true, 2>, &ug_oscillator2::RenderWave<false, true, 3>}},
    {{&ug_oscillator2::RenderWave<true, false, 0>, &ug_oscillator2::RenderWave<true, false, 1>,
      &ug_oscillator2::RenderWave<true, false, 2>, &ug_oscillator2::RenderWave<true, false, 3>},
     {&ug_oscillator2::RenderWave<true, true, 0>, &ug_oscillator2::RenderWave<true, true, 1>,
      &ug_oscillator2::RenderWave<true, true, 2>, &ug_oscillator2::RenderWave<true, true, 3>}},
};

#define MV_OSC_ROUTINE(p, m, s) \
  static_cast<ug_base::process_func>(&ug_oscillator2::WaveRoutine<p, m, s>)
// Has the same layout as kRenders: the same three indices give the routine that wraps the same
// renderer.
const ug_base::process_func ug_oscillator2::kRoutines[2][2][4] = {
    {{MV_OSC_ROUTINE(false, false, 0), MV_OSC_ROUTINE(false, false, 1),
      MV_OSC_ROUTINE(false, false, 2), MV_OSC_ROUTINE(false, false, 3)},
     {MV_OSC_ROUTINE(false, true, 0), MV_OSC_ROUTINE(false, true, 1),
      MV_OSC_ROUTINE(false, true, 2), MV_OSC_ROUTINE(false, true, 3)}},
    {{MV_OSC_ROUTINE(true, false, 0), MV_OSC_ROUTINE(true, false, 1),
      MV_OSC_ROUTINE(true, false, 2), MV_OSC_ROUTINE(true, false, 3)},
     {MV_OSC_ROUTINE(true, true, 0), MV_OSC_ROUTINE(true, true, 1), MV_OSC_ROUTINE(true, true, 2),
      MV_OSC_ROUTINE(true, true, 3)}},
};
#undef MV_OSC_ROUTINE

// Sets basic_, inner_ and the process routine from the plug states, the waveform and the two fade
// counts. It has to run again after a change to one of these, or the old combination goes on
// playing.
void ug_oscillator2::ChooseProcessRoutine() {
  if (waveform_ == WF_WHITE_NOISE) {
    SetProcessRoutine(&ug_oscillator2::WhiteNoiseRoutine);
    return;
  }
  if (waveform_ == WF_PINK_NOISE) {
    SetProcessRoutine(&ug_oscillator2::PinkNoiseRoutine);
    return;
  }
  const int pitch_runs = GetPlug(PN_PITCH)->State() == ST_RUN;
  const int pm_runs = GetPlug(PN_PHASE_MOD)->State() == ST_RUN;
  int shape = SHAPE_PLAIN;
  if (waveform_ == WF_RAMP) shape = SHAPE_NEGATED;
  if (waveform_ == WF_PULSE) {
    if (GetPlug(PN_PULSE_WIDTH)->State() == ST_RUN) {
      shape = SHAPE_PULSE_STREAMING;
    } else {
      shape = SHAPE_PULSE;
      // A held width is converted once here. OnPlugStateChange ends in this method, so a new held
      // value is picked up.
      pulse_offset_ = PulseOffset(GetPlug(PN_PULSE_WIDTH)->GetSampleAtClock());
    }
  }
  basic_ = kRenders[pitch_runs][pm_runs][shape];
  // SyncRoutine renders through inner_, so a table fade also works between sync resets.
  inner_ = table_fade_left_ > 0 ? &ug_oscillator2::TableFadeRender : basic_;
  // A sync fade in progress keeps SyncRoutine in place after the sync input has stopped; the
  // routine chooses anew once the fade is over.
  if (GetPlug(PN_SYNC)->State() == ST_RUN || sync_fade_left_ > 0)
    SetProcessRoutine(&ug_oscillator2::SyncRoutine);
  else if (table_fade_left_ > 0)
    SetProcessRoutine(&ug_oscillator2::InnerRoutine);
  else
    SetWaveRoutine(kRoutines[pitch_runs][pm_runs][shape]);
}

// The group forms cover held pitch without phase modulation, for the plain and negated shapes.
// Restore passes other routines through here as well, and those are set without a group form.
void ug_oscillator2::SetWaveRoutine(process_func f) {
  if (f == kRoutines[0][0][SHAPE_PLAIN])
    SetProcessRoutine(f, &ug_oscillator2::FixedReadGroup<false>);
  else if (f == kRoutines[0][0][SHAPE_NEGATED])
    SetProcessRoutine(f, &ug_oscillator2::FixedReadGroup<true>);
  else
    SetProcessRoutine(f);
}

// The copies are cast without a check, so each must be a ug_oscillator2 running the matching fixed
// routine, and n may not exceed kMaxGroup, the size of jobs.
template <bool kNegated>
void ug_oscillator2::FixedReadGroup(EventProcessor* const* group, int n, int offset, int count) {
  // RenderWave's fixed-increment read for every copy, in one call.
  WaveJob* jobs[kMaxGroup];
  for (int i = 0; i < n; ++i) jobs[i] = &static_cast<ug_oscillator2*>(group[i])->wave_;
  ReadWaveFixedIncrements(jobs, n, kNegated, offset, count);
}

// Works on local copies of the phase and offsets, so each way out has to store them, and before
// SelectWavetable runs. The local table pointer stays right because the function returns as soon
// as a table change starts.
template <bool kPitchRuns, bool kPmRuns, int kShape>
int ug_oscillator2::RenderWave(int start, int count) {
  float* out = wave_.out + start;
  const float* pitch = pitch_ + start;
  const float* pm = phase_mod_ + start;
  const float* depth = pm_depth_ + start;
  const float* width = pulse_width_ + start;
  const float* d = wave_.d;
  uint32_t phase = wave_.phase;
  uint32_t inc = wave_.inc;
  uint32_t pm_offset = pm_offset_;
  uint32_t pulse = pulse_offset_;
  const PitchTable& pitch_table = *pitch_table_;
  const int16_t freq_scale = freq_scale_;
  const double rate = sample_rate_;
  // While a fade runs the table stays; the range test then always passes.
  const bool fading = table_fade_left_ > 0;
  const uint32_t lo = fading ? 0u : lower_bound_;
  const uint32_t span = fading ? 0xFFFFFFFFu : upper_bound_ - lower_bound_;
  // A streaming pitch is turned into increments a chunk at a time in a loop
  // of its own, which leaves the rendering loop short.
  if constexpr (!kPitchRuns && !kPmRuns && (kShape == SHAPE_PLAIN || kShape == SHAPE_NEGATED)) {
    // A fixed increment: the table read runs on vectors (the last call of
    // the routine, so that it costs a jump).
    wave_.phase = phase + static_cast<uint32_t>(count) * inc;
    // The stored phase has already moved on by count * inc modulo 2^32, the same as count single
    // additions; the read starts from the old value in the local.
    ReadWaveFixedIncrement(d, phase, inc, kShape == SHAPE_NEGATED, out, count);
    return count;
  }
  // With a held pitch the loop over chunks runs once and incs shrinks to one unused element.
  constexpr int kChunk = kPitchRuns ? 64 : 0x7FFFFFFF;
  uint32_t incs[kPitchRuns ? kChunk : 1];
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    if constexpr (kPitchRuns) {
      const float* p = pitch + base;
      if (freq_scale == 1) {
        for (int i = 0; i < n; ++i) incs[i] = IncrementOf(p[i], 1, rate, pitch_table);
      } else {
        OctaveIncrements(p, n, pitch_table, incs);
      }
    }
    if constexpr (kPitchRuns && !kPmRuns && (kShape == SHAPE_PLAIN || kShape == SHAPE_NEGATED)) {
      // The table read runs on vectors, up to an increment outside the
      // table's range.
      const int done =
          ReadWaveIncrements(d, &phase, incs, lo, span, kShape == SHAPE_NEGATED, out + base, n);
      // The increment at index done left the table's range, and that sample is not written yet.
      // The caller resumes at it, so a return value of 0 is normal.
      if (done < n) {
        wave_.phase = phase;
        pm_offset_ = pm_offset;
        // The fade is skipped if this is the first sample of the run and the run starts at the
        // woken voice's note.
        SelectWavetable(incs[done], base + done == 0 && SampleClock() == woken_at_);
        return base + done;
      }
      continue;
    }
    for (int j = 0; j < n; ++j) {
      const int i = base + j;
      if constexpr (kPitchRuns) {
        inc = incs[j];
        // One unsigned comparison tests both ends. With lo = 100 and span = 50, an increment of
        // 160 gives 60 and fails, 90 wraps to a huge number and fails, and 120 gives 20 and
        // passes.
        if (inc - lo > span) {
          wave_.phase = phase;
          pm_offset_ = pm_offset;
          SelectWavetable(inc, i == 0 && SampleClock() == woken_at_);
          return i;
        }
      }
      float v;
      if constexpr (kShape == SHAPE_PLAIN) {
        v = ReadTable(d, phase);
      } else if constexpr (kShape == SHAPE_NEGATED) {
        v = -ReadTable(d, phase);
      } else {
        if constexpr (kShape == SHAPE_PULSE_STREAMING) pulse = PulseOffset(width[i]);
        // The slopes of the two saws cancel and their jumps remain, which leaves a rectangle with
        // its edges pulse apart.
        v = ReadTable(d, phase - pulse) - ReadTable(d, phase);
      }
      out[i] = v;
      if constexpr (kPmRuns) {
        const float m = pm[i] * depth[i] * kPhaseCycleF;
        // The phase carries the last offset subtracted, so that offset is given back before the
        // new one is taken off. With pm * depth = 0.25, the first step subtracts 0x40000000; at
        // the same input the next step adds and subtracts it, and the phase moves by inc alone.
        // The output is already written, so modulation is heard from the next sample.
        phase += inc + pm_offset - RoundToPhase(m);
        pm_offset = TruncToPhase(m);
      } else {
        phase += inc;
      }
    }
  }
  // A streamed inc is not stored in wave_.inc; OnPlugStateChange computes it when the pitch stops
  // streaming.
  wave_.phase = phase;
  pm_offset_ = pm_offset;
  return count;
}

template <bool kPitchRuns, bool kPmRuns, int kShape>
void ug_oscillator2::WaveRoutine(int start, int count) {
  const int done = RenderWave<kPitchRuns, kPmRuns, kShape>(start, count);
  if constexpr (kPitchRuns) {
    // A table change began: the cross-fade routine takes the rest.
    if (done < count) {
      // Read after RenderWave returns, because SelectWavetable has replaced the routine by then.
      // For a table taken at once it may be a plain wave routine again.
      const process_func next = ProcessRoutine();
      (this->*next)(start + done, count - done);
    }
  }
}

// inner_ is read anew on each pass, since a call may start or end a table fade. With 20 fade
// samples left and a held pitch, a run of 64 splits into 20 faded and 44 plain samples.
void ug_oscillator2::RenderInner(int start, int count) {
  while (count > 0) {
    const int done = (this->*inner_)(start, count);
    start += done;
    count -= done;
  }
}

void ug_oscillator2::InnerRoutine(int start, int count) { RenderInner(start, count); }

// Renders the same samples twice from one starting phase, first with the old table and then with
// the new, and mixes them. n is at most 20, the size of fade_scratch_.
int ug_oscillator2::TableFadeRender(int start, int count) {
  const int n = std::min(count, table_fade_left_);
  const uint32_t phase = wave_.phase;
  const uint32_t pm_offset = pm_offset_;
  const Uwavetable* old_table = current_table_;
  (this->*basic_)(start, n);  // the old table; no table change while fading
  float* out = wave_.out + start;
  std::memcpy(fade_scratch_, out, sizeof(float) * static_cast<size_t>(n));
  // Rewinding lines the two passes up; the state after the second pass is the one that carries on.
  wave_.phase = phase;
  pm_offset_ = pm_offset;
  current_table_ = selected_table_;
  wave_.d = current_table_->data();
  (this->*basic_)(start, n);
  // The old table's share falls by 1/21 per sample, from 20/21 for the
  // first sample of a 20-sample fade; it depends only on the samples left,
  // so the fade is the same however the run is cut.
  const int left = table_fade_left_;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(left - i) * (1.0f / 21.0f);
    out[i] = (1.0f - x) * out[i] + x * fade_scratch_[i];
  }
  table_fade_left_ -= n;
  // A fade cut by the end of the run has to begin with the old table again at the next call.
  if (table_fade_left_ > 0) {
    current_table_ = old_table;
    wave_.d = old_table->data();
  } else {
    // The pitch may have moved during the fade, so the table is checked against the last rendered
    // sample; this may start another fade.
    wave_.inc = PitchToIncrement(pitch_[start + n - 1]);
    SelectWavetable(wave_.inc);
    // Needed when the table is kept, because SelectWavetable then leaves the routines alone and
    // inner_ would still point here.
    ChooseProcessRoutine();
  }
  return n;
}

// Filled by position, so the order must match RenderState. A member that rendering changes and a
// later pass depends on belongs here; fade_scratch_ does not, as each fade pass rewrites it before
// reading.
ug_oscillator2::RenderState ug_oscillator2::Snapshot() const {
  return {wave_.phase,      pm_offset_,     wave_.inc,       lower_bound_,
          upper_bound_,     current_table_, selected_table_, wave_.d,
          table_fade_left_, inner_,         basic_,          ProcessRoutine()};
}

void ug_oscillator2::Restore(const RenderState& s) {
  wave_.phase = s.phase;
  pm_offset_ = s.pm_offset;
  wave_.inc = s.increment;
  lower_bound_ = s.lower_bound;
  upper_bound_ = s.upper_bound;
  current_table_ = s.current_table;
  selected_table_ = s.selected_table;
  wave_.d = s.table_data;
  table_fade_left_ = s.table_fade_left;
  inner_ = s.inner;
  basic_ = s.basic;
  // Going through SetWaveRoutine brings back the group form together with the routine.
  SetWaveRoutine(s.process);
}

// The reset path is rendered last because its end state is the one to continue from. Either pass
// may start or finish a table fade, which is why the whole state is rewound and not just the
// phase.
int ug_oscillator2::SyncFadeRender(int start, int count) {
  const int n = std::min(count, sync_fade_left_);
  // The path without the reset, then the reset path from the same state.
  const RenderState reset_path = Snapshot();
  // Both paths advance alike, so the jump stays valid when the fade is cut by a run. An old phase
  // of 0xC0000000 reset to 0x10000000 gives a jump of 0xB0000000, and adding it leads back to
  // 0xC0000000.
  wave_.phase += sync_jump_;
  RenderInner(start, n);
  float* out = wave_.out + start;
  float old_path[kSyncFadeLength];
  std::memcpy(old_path, out, sizeof(float) * static_cast<size_t>(n));
  Restore(reset_path);
  RenderInner(start, n);
  const int left = sync_fade_left_;
  for (int i = 0; i < n; ++i) {
    // The old path's share is 0.8, 0.6, 0.4 and 0.2 over the four samples, and depends on the
    // samples left alone.
    const float x = static_cast<float>(left - i) * 0.2f;
    out[i] = (1.0f - x) * out[i] + x * old_path[i];
  }
  sync_fade_left_ -= n;
  return n;
}

void ug_oscillator2::RenderStretch(int start, int count) {
  while (count > 0) {
    const int done =
        sync_fade_left_ > 0 ? SyncFadeRender(start, count) : (this->*inner_)(start, count);
    start += done;
    count -= done;
  }
}

// Cuts the run wherever the sync input changes between low and high. A rising edge resets the
// phase; a falling edge just arms the next one.
void ug_oscillator2::SyncRoutine(int start, int count) {
  const float* s = sync_ + start;
  int from = 0;
  for (int i = 0; i < count; ++i) {
    const bool low = !(s[i] > 0.0f);
    if (low == sync_low_) continue;
    // Has to come before the reset, so that wave_.phase stands at sample i when the jump is
    // measured. An edge at the first sample makes this an empty stretch.
    RenderStretch(start + from, i - from);
    from = i;
    sync_low_ = low;
    if (low) continue;
    // Rising edge: the new phase is the part of the increment that lies
    // after the crossing, so the reset keeps sub-sample timing.
    const float b = i == 0 ? last_sync_ : s[i - 1];
    const float c = s[i];
    // From b = -0.25 to c = 0.75 the crossing lies a quarter of the way in, so the fraction is
    // 0.75 and the new cycle has already run for three quarters of an increment.
    const double fraction = static_cast<double>(c) / (static_cast<double>(c) - b);
    const uint32_t inc = PitchToIncrement(pitch_[start + i]);
    const float m = PhaseModProduct(start + i);
    const uint32_t new_phase = TruncToPhase(fraction * inc) - TruncToPhase(m);
    sync_jump_ = wave_.phase - new_phase;
    wave_.phase = new_phase;
    pm_offset_ = TruncToPhase(m);
    // An edge during a fade starts it over at four samples with the new jump.
    if (sync_xfade_) sync_fade_left_ = kSyncFadeLength;
  }
  RenderStretch(start + from, count - from);
  // Serves as the sample before the first one of the next run. It reads s[count - 1], so count
  // must be at least 1.
  last_sync_ = s[count - 1];
  if (sync_fade_left_ == 0 && GetPlug(PN_SYNC)->State() == ST_STOP) ChooseProcessRoutine();
}

void ug_oscillator2::WhiteNoiseRoutine(int start, int count) {
  float* out = wave_.out + start;
  uint32_t seed = noise_seed_;
  for (int i = 0; i < count; ++i) {
    // A linear congruential generator modulo 2^32. From seed 0 the first step gives 1013904223,
    // whose low 23 bits are 7271263; as a mantissa they make about 1.8668, so the output is about
    // 0.3668.
    seed = seed * 1664525u + 1013904223u;
    const uint32_t bits = 0x3F800000u | (seed & 0x7FFFFFu);  // 1.0 to 2.0
    float v;
    std::memcpy(&v, &bits, 4);
    out[i] = v - 1.5f;
  }
  noise_seed_ = seed;
}

void ug_oscillator2::PinkNoiseRoutine(int start, int count) {
  float* out = wave_.out + start;
  uint32_t seed = noise_seed_;
  // The filter states carry over between runs; locals keep the loop off the members.
  float s0 = pink_[0], s1 = pink_[1], s2 = pink_[2], s3 = pink_[3], s4 = pink_[4], s5 = pink_[5];
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t bits = 0x3F800000u | (seed & 0x7FFFFFu);
    float x;
    std::memcpy(&x, &bits, 4);
    x -= 1.5f;
    // Six one-pole low-passes run side by side on the same white sample. The slowest has a gain of
    // about 9.9 at 0 Hz and the fastest about 0.34, so their sum falls towards high frequencies,
    // as pink noise does.
    s0 = 0.997f * s0 + 0.029591f * x;
    s1 = 0.985f * s1 + 0.032534f * x;
    s2 = 0.95f * s2 + 0.048056f * x;
    s3 = 0.85f * s3 + 0.090579f * x;
    s4 = 0.62f * s4 + 0.10899f * x;
    s5 = 0.25f * s5 + 0.255784f * x;
    out[i] = s0 + s1 + s2 + s3 + s4 + s5;
  }
  pink_[0] = s0, pink_[1] = s1, pink_[2] = s2, pink_[3] = s3, pink_[4] = s4, pink_[5] = s5;
  noise_seed_ = seed;
}

// ---- phase changes at events

void ug_oscillator2::InitPhase() {
  const float m = GetPlug(PN_PHASE_MOD)->GetSampleAtClock() *
                  GetPlug(PN_PM_DEPTH)->GetSampleAtClock() * kPhaseCycleF;
  pm_offset_ = TruncToPhase(m);
  // Keeps the convention of the rendering loop, where the phase has the current offset already
  // taken off.
  wave_.phase = 0u - pm_offset_;
  // A sync input that is high from the start is thereby not taken for a rising edge.
  sync_low_ = !(GetPlug(PN_SYNC)->GetSampleAtClock() > 0.0f);
}

// The offset step of the rendering loop without the increment, for a held input. The old offset is
// given back first, so repeated changes do not add up.
void ug_oscillator2::ApplyStaticPhaseMod(float phase_mod, float depth) {
  const float m = phase_mod * depth * kPhaseCycleF;
  wave_.phase += pm_offset_ - RoundToPhase(m);
  pm_offset_ = TruncToPhase(m);
}

// The reset for a held sync input, which has no neighbouring samples to place the crossing by. The
// caller must choose the routine afterwards, since SyncRoutine is what plays the fade.
void ug_oscillator2::SyncReset(float phase_mod, float depth, uint32_t new_phase) {
  const float m = phase_mod * depth * kPhaseCycleF;
  new_phase -= TruncToPhase(m);
  sync_jump_ = wave_.phase - new_phase;
  wave_.phase = new_phase;
  pm_offset_ = TruncToPhase(m);
  if (sync_xfade_) sync_fade_left_ = kSyncFadeLength;
}

// ---- lifecycle

int ug_oscillator2::Open() {
  // The rate and both tables must be in place before SelectWaveform, which converts the pitch and
  // picks a table.
  sample_rate_ = AudioMaster() ? AudioMaster()->SampleRate() : 44100.0;
  pitch_table_ = &GetOscPitchTable(static_cast<int32_t>(sample_rate_));
  tables_ = &GetOscillatorTables();
  SeedProcessRand15FromClockOnce();
  // The multiplier is odd, so different counts give different seeds modulo 2^32.
  noise_seed_ = noise_oscillators.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B9u;
  ug_base::Open();
  SelectWaveform();
  ChooseProcessRoutine();
  GetPlug(PN_OUT)->TransmitState(SampleClock(), ST_RUN);
  ScheduleCall(SampleClock(), &ug_oscillator2::InitPhase);
  return 0;
}

// A cross-fade the suspension froze is over at once (how far it had run
// depends on when the voice was suspended; the voice is silent until the
// note); the phase starts at the note's sample as at Open, and the note's
// table is taken without a cross-fade from the last note's. A woken voice
// then sounds the same whichever voice it is and whatever it played before
// (which voice a note takes depends on when released voices were suspended,
// and so on the host's block size).
void ug_oscillator2::OnVoiceWoken(int64_t note_time) {
  woken_at_ = note_time;
  if (table_fade_left_ > 0) {
    table_fade_left_ = 0;
    current_table_ = selected_table_;
    wave_.d = current_table_->data();
  }
  sync_fade_left_ = 0;
  // With both fade counts cleared, a fading routine left in place would have nothing to fade.
  ChooseProcessRoutine();
  ScheduleCall(note_time, &ug_oscillator2::StartWokenNote);
}

void ug_oscillator2::StartWokenNote() {
  InitPhase();
  if (table_family_) {
    wave_.inc = PitchToIncrement(GetPlug(PN_PITCH)->GetSampleAtClock());
    // Also ends a fade that began between the waking and the note.
    SelectWavetable(wave_.inc, true);
  }
}

void ug_oscillator2::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  const UPlug* plug = c->input;
  if (plug == GetPlug(PN_PHASE_MOD) && state < ST_RUN)
    ApplyStaticPhaseMod(GetPlug(PN_PHASE_MOD)->GetSampleAtClock(),
                        GetPlug(PN_PM_DEPTH)->GetSampleAtClock());
  // A streaming sync input is watched by SyncRoutine instead. The level is compared with
  // sync_low_, so a repeated report of the same level resets nothing.
  if (plug == GetPlug(PN_SYNC) && state < ST_RUN) {
    const bool low = !(GetPlug(PN_SYNC)->GetSampleAtClock() > 0.0f);
    if (low != sync_low_) {
      sync_low_ = low;
      if (!low)
        SyncReset(GetPlug(PN_PHASE_MOD)->GetSampleAtClock(),
                  GetPlug(PN_PM_DEPTH)->GetSampleAtClock(), 0);
    }
  }
  if ((plug == GetPlug(PN_PITCH) || plug == GetPlug(PN_FREQ_SCALE)) && state < ST_RUN &&
      table_family_) {
    wave_.inc = PitchToIncrement(GetPlug(PN_PITCH)->GetSampleAtClock());
    SelectWavetable(wave_.inc, SampleClock() == woken_at_);
  }
  if (plug == GetPlug(PN_WAVEFORM) || plug == GetPlug(PN_SMOOTH_PEAKS)) SelectWaveform();
  // Comes last, since the steps above change the fade counts and the table that the choice depends
  // on.
  ChooseProcessRoutine();
}
