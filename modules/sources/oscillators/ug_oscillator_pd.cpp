// Phase-distortion oscillator: the breakpoint tables, the phase map, the
// routines and the pitch conversion.
#include "modules/sources/oscillators/ug_oscillator_pd.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_master.h"
#include "modules/sources/oscillators/pitch_increments.h"
#include "modules/sources/oscillators/ug_oscillator2.h"

namespace {

// 7 pi: a corner of about 7 Hz for the DC blocker (2 sin(7 pi / fs)).
constexpr double kDcCorner = 21.99115;

// Linear interpolation over 512 intervals; the table needs one sample beyond them for d[i + 1].
inline float ReadCosine(const float* d, uint32_t phase) {
  const uint32_t i = phase >> 23;
  const float frac = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
  const float a = d[i];
  return a + (d[i + 1] - a) * frac;
}

}  // namespace

// Built on the first call and shared by the instances from then on. Open makes a call, so the cost
// falls there and not in a process routine.
const WavetableFamily& ug_oscillator_pd::CosineTables() {
  static const WavetableFamily family = [] {
    WavetableFamily f;
    BuildBandLimitedWavetables(f, WT_COSINE, true);
    // A cosine has no harmonics to lose at low pitches, so no lower limit applies.
    for (Uwavetable& t : f) t.lower_bound = t.step_down = 0;
    return f;
  }();
  return family;
}

void ug_oscillator_pd::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "100, 0, 10, 0",
                    IO_AUDIO_INPUT_DEFAULT, "1 Volt per Octave, 5V = Middle A", &pitch_);
  list.emplace_back(nullptr, 0, "Modulation Depth", DR_IN, DT_FSAMPLE, "5", "",
                    IO_AUDIO_INPUT_DEFAULT,
                    "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%", &depth_);
  list.emplace_back(nullptr, 0, "Audio Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  list.emplace_back(&wave1_, 0, "Wave1", DR_IN, DT_ENUM, "0",
                    "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", IO_AUDIO_INPUT_DEFAULT,
                    "Selects different wave shapes", nullptr);
  list.emplace_back(&wave2_, 0, "Wave2", DR_IN, DT_ENUM, "0",
                    "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3",
                    IO_AUDIO_INPUT_DEFAULT, "Selects different wave shapes", nullptr);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

// Besides converting, it switches between sound and silence when the increment crosses
// upper_bound_. A call may therefore replace the process routine, which takes effect from the next
// run.
uint32_t ug_oscillator_pd::PitchToIncrement(float pitch) {
  const uint32_t inc =
      ug_oscillator2::IncrementFor(pitch, freq_scale_, sample_rate_, *pitch_table_);
  const bool silent = upper_bound_ < inc;
  if (silent != silent_) {
    silent_ = silent;
    ChooseRoutine();
  }
  return inc;
}

// Joins the points of one or two waves in points_. Saw followed by Pulse fills 0 to 2 and 3 to 6,
// with wave_start_ = 0, 3, 0. Playback returns to the first segment, as the old index may not fit
// the new list.
void ug_oscillator_pd::BuildShapes() {
  // (x, y, d): x moves by d per unit of depth; y is the phase reached there.
  // Resonant waves use d as the window level.
  static constexpr Breakpoint kSaw[] = {{0, 0, 0}, {0.5f, 0.5f, -0.5f}, {1, 1, 0}};
  // At depth 0 the points lie on a straight line and leave a plain cosine. At 0.5 the x values are
  // 0, 0.125, 0.375, 0.625, 0.875 and 1, so the phase rests, sweeps half a cycle, rests, sweeps
  // and rests.
  static constexpr Breakpoint kSquare[] = {
      {0, 0, 0},           {0, 0, 0.25f},  {0.5f, 0.5f, -0.25f},
      {0.5f, 0.5f, 0.25f}, {1, 1, -0.25f}, {1, 1, 0}};
  static constexpr Breakpoint kPulse[] = {{0, 0, 0}, {0, 0, 0.5f}, {1, 1, -0.5f}, {1, 1, 0}};
  // y runs to 2, so one period reads the cosine twice; depth squeezes the first cycle and
  // stretches the second.
  static constexpr Breakpoint kDblSine[] = {{0, 0, 0}, {0.5f, 1, -0.5f}, {1, 2, 0}};
  static constexpr Breakpoint kSawPulse[] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, -0.5f}, {1, 1, 0}};
  // The three windows fall, rise and fall, or hold and fall. Each ends at 0, which hides the break
  // in the resonance where the period wraps.
  static constexpr Breakpoint kReso1[] = {{0, 0, 1}, {1, 0, 0}};
  static constexpr Breakpoint kReso2[] = {{0, 0, 0}, {0.5f, 0, 1}, {1, 0, 0}};
  static constexpr Breakpoint kReso3[] = {{0, 0, 1}, {0.5f, 0, 1}, {1, 0, 0}};
  struct Shape {
    const Breakpoint* points;
    int count;
  };
  // Indexed by the wave number, so the order must match the names in DescribePlugs.
  static constexpr Shape kShapes[] = {{kSaw, 3},      {kSquare, 6}, {kPulse, 4}, {kDblSine, 3},
                                      {kSawPulse, 4}, {kReso1, 2},  {kReso2, 3}, {kReso3, 3}};
  current_segment_ = 0;
  current_wave_ = 0;
  int n = 0;
  int waves = 0;
  for (int16_t w : {wave1_, wave2_}) {
    // Wave1 takes no "None"; a value outside the list plays a saw.
    if (w == WAVE_NONE && waves == 1) continue;
    if (w < WAVE_SAW || w > WAVE_RESO3) w = WAVE_SAW;
    const Shape& s = kShapes[w];
    wave_start_[waves] = n;
    resonant_[waves] = w >= WAVE_RESO1;
    std::copy(s.points, s.points + s.count, points_ + n);
    n += s.count;
    wave_end_[waves] = n - 1;
    ++waves;
  }
  // Marks the end of the list. This works because no wave but the first starts at index 0.
  wave_start_[waves] = 0;
}

// Silence comes before the pitch state, so a streaming pitch above the bound still gets
// SilentRoutine.
void ug_oscillator_pd::ChooseRoutine() {
  if (silent_)
    SetProcessRoutine(&ug_oscillator_pd::SilentRoutine);
  else if (GetPlug(PN_PITCH)->State() == ST_RUN)
    SetProcessRoutine(&ug_oscillator_pd::WaveRoutine<true>);
  else
    SetProcessRoutine(&ug_oscillator_pd::WaveRoutine<false>);
}

int ug_oscillator_pd::Open() {
  sample_rate_ = AudioMaster() ? AudioMaster()->SampleRate() : 44100.0;
  pitch_table_ = &GetOscPitchTable(static_cast<int32_t>(sample_rate_));
  const Uwavetable& table = CosineTables().front();
  upper_bound_ = table.upper_bound;
  ug_base::Open();
  // The phase stands still until a pitch report or a streaming pitch supplies an increment.
  increment_ = 0;
  cosine_ = table.data();
  BuildShapes();
  // About 0.000997 at 44100 Hz, the share of the difference that dc_state_ follows per sample.
  dc_coefficient_ = static_cast<float>(2.0 * std::sin(kDcCorner / sample_rate_));
  ChooseRoutine();
  GetPlug(PN_AUDIO_OUT)->TransmitState(SampleClock(), ST_RUN);
  return 0;
}

void ug_oscillator_pd::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  const UPlug* p = c->input;
  if ((p == GetPlug(PN_PITCH) || p == GetPlug(PN_FREQ_SCALE)) && state < ST_RUN)
    increment_ = PitchToIncrement(GetPlug(PN_PITCH)->GetSampleAtClock());
  if (p == GetPlug(PN_WAVE1) || p == GetPlug(PN_WAVE2)) BuildShapes();
  ChooseRoutine();
}

// Maps the phase through the breakpoints of the current wave, reads the cosine there, and takes
// off a slowly following mean.
template <bool kPitchRuns>
void ug_oscillator_pd::WaveRoutine(int offset, int count) {
  const float* pitch = pitch_ + offset;
  const float* depth = depth_ + offset;
  float* out = out_ + offset;
  const float* d = cosine_;
  const Breakpoint* pts = points_;
  const PitchTable& table = *pitch_table_;
  const int16_t scale = freq_scale_;
  const double rate = sample_rate_;
  const float coefficient = dc_coefficient_;
  uint32_t phase = phase_;
  uint32_t inc = increment_;
  float s = dc_state_;
  int wave = current_wave_;
  int k = current_segment_;
  int first = wave_start_[wave];
  int last = wave_end_[wave];
  bool resonant = resonant_[wave];
  // A streaming pitch is converted a chunk at a time ahead of the loop.
  constexpr int kChunk = kPitchRuns ? 64 : 0x7FFFFFFF;
  uint32_t incs[kPitchRuns ? kChunk : 1];
  for (int chunk = 0; chunk < count; chunk += kChunk) {
    const int n = std::min(kChunk, count - chunk);
    if constexpr (kPitchRuns) {
      const float* p = pitch + chunk;
      if (scale == 1) {
        for (int j = 0; j < n; ++j) incs[j] = IncrementOf(p[j], 1, rate, table);
      } else {
        OctaveIncrements(p, n, table, incs);
      }
    }
    for (int j = 0; j < n; ++j) {
      const int i = chunk + j;
      float t = depth[i];
      if (!(t > 0.0f)) t = 0.0f;  // not-a-number too
      // At a depth of 1 the saw's middle point would reach x = 0 and leave its first segment no
      // width to divide by.
      if (t > kMaxDepth) t = kMaxDepth;
      // 23 bits fit a float exactly, so v stays below 1; converting all 32 bits could round up to
      // it.
      const float v = static_cast<float>(phase >> 9) * (1.0f / 8388608.0f);
      float c;
      if (!resonant) {
        // Depth moves the points, so the search goes both ways from the last segment. The >= steps
        // over segments of no width, and k stops at last - 1 so that k + 1 is still a point of
        // this wave.
        auto x_at = [&](int m) { return pts[m].x + t * pts[m].d; };
        while (k + 1 < last && v >= x_at(k + 1)) ++k;
        while (k > first && v < x_at(k)) --k;
        const float x0 = x_at(k);
        const float x1 = x_at(k + 1);
        // For a saw at depth 0.5 the middle point lies at x = 0.25, so v = 0.125 gives p = 0.25
        // and v = 0.625 gives p = 0.75.
        const float p = pts[k].y + (pts[k + 1].y - pts[k].y) * (v - x0) / (x1 - x0);
        c = ReadCosine(d, TruncToPhase(static_cast<double>(p) * kPhaseCycle));
      } else {
        while (k + 1 < last && v >= pts[k + 1].x) ++k;
        while (k > first && v < pts[k].x) --k;
        const float w =
            pts[k].d + (pts[k + 1].d - pts[k].d) * (v - pts[k].x) / (pts[k + 1].x - pts[k].x);
        // The cosine runs 1 to 11 times faster as t goes from 0 to 1; at 0.5 it makes 6 cycles per
        // period.
        const float r =
            ReadCosine(d, TruncToPhase(static_cast<double>(v) * (10.0 * t + 1.0) * kPhaseCycle));
        // A window of 1 passes the cosine as it is; a window of 0 leaves the constant 0.5.
        c = 0.5f - 0.5f * w + w * r;
      }
      out[i] = c - s;
      s -= coefficient * (s - c);
      if constexpr (kPitchRuns) inc = incs[j];
      const uint32_t next = phase + inc;
      // The sum wraps modulo 2^32, so a smaller result means the cycle is over: 0xF0000000 +
      // 0x20000000 gives 0x10000000.
      if (next < phase) {
        // A new cycle: the next wave of the list.
        wave = wave_start_[wave + 1] == 0 ? 0 : wave + 1;
        first = wave_start_[wave];
        last = wave_end_[wave];
        resonant = resonant_[wave];
        k = first;
      }
      phase = next;
    }
  }
  phase_ = phase;
  // An infinity or NaN would otherwise stay in the feedback and spoil all later runs.
  dc_state_ = std::isfinite(s) ? s : 0.0f;
  current_wave_ = wave;
  current_segment_ = k;
  // The loop converts pitch without testing the bound, so the last sample is converted again here
  // to let silence start. count must be at least 1.
  if constexpr (kPitchRuns) increment_ = PitchToIncrement(pitch[count - 1]);
}

// phase_ does not advance here, so the wave later resumes where it stopped. A streaming pitch is
// tested at the first sample of each run, and the sound returns with the following run.
void ug_oscillator_pd::SilentRoutine(int offset, int count) {
  std::fill(out_ + offset, out_ + offset + count, 0.0f);
  // A streaming pitch that falls back below the bound ends the silence.
  if (GetPlug(PN_PITCH)->State() == ST_RUN) increment_ = PitchToIncrement(pitch_[offset]);
}

template void ug_oscillator_pd::WaveRoutine<true>(int, int);
template void ug_oscillator_pd::WaveRoutine<false>(int, int);
