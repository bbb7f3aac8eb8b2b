// State-variable filter: coefficients, the sample step in five routines, the
// settle check.
#include "modules/sources/filters/ug_filter_sv.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/lookup_tables.h"
#include "modules/sources/filters/ug_filter_1pole.h"

namespace {
constexpr int kTop = 512;  // last entry of the pitch tables

// Entry i of the resonance limit (independent of the sample rate).
float LimitEntry(int i) {
  const float x = static_cast<float>(i);
  return (0.000025f * x * x + 0.009f * x + 7.8f) * 0.1f;
}

// Index into the limit table for a resonance sample: trunc(512 r) with r held
// to 0 .. kMaxResonance (not-a-number reads as 0).
int LimitIndex(float r) {
  const float c = r > 0.0f ? std::min(r, ug_filter_sv::kMaxResonance) : 0.0f;
  return static_cast<int>(512.0f * c);
}

float ClampResonance(float r) { return r > 0.0f ? std::min(r, ug_filter_sv::kMaxResonance) : 0.0f; }

// One step of the loop
//   low += f band; high = x - q band - low; band = guard(band + f high)
// arranged so that the chains from one band value to the next are short:
// with the previous low and band, high = (x - low) - (q + f) band, so
//   band' = band + f (x - low) - k band,  k = f (q + f),
// computed as ((band + w) - k band) - 1e-18 with w = (f x + 1e-18) - f low:
// band + w and k band run side by side, and the guard's addition of 1e-18
// rides on w (exact for any band above about 1e-10, so the samples only
// differ by rounding and tiny states still flush). x must be finite.
inline void SvStep(float x, float f, float k, float& low, float& band) {
  const float w = (f * x + 1e-18f) - f * low;
  low += f * band;
  band = ((band + w) - k * band) - 1e-18f;
}

// The high-pass value of the step SvStep takes from low and band.
inline float SvHigh(float x, float qf, float low, float band) { return (x - low) - qf * band; }

// The same step in the fewest operations when high is wanted too:
//   high = (x - low) - (q + f) band; low += f band; band = guard(band + f high)
// Its chain from band to band is longer, so it suits loops whose time goes
// to per-sample coefficients rather than to the chain.
inline float SvStepWithHigh(float x, float f, float qf, float& low, float& band) {
  const float high = SvHigh(x, qf, low, band);
  low += f * band;
  band = ((band + 1e-18f) + f * high) - 1e-18f;
  return high;
}

}  // namespace

void ug_filter_sv::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &signal_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch_);
  list.emplace_back(nullptr, 0, "Resonance", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Emphasises the Cutoff frequency", &resonance_);
  list.emplace_back(nullptr, 0, "Low Pass", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &low_pass_);
  list.emplace_back(nullptr, 0, "Hi Pass", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &hi_pass_);
  list.emplace_back(nullptr, 0, "Band Pass", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &band_pass_);
  list.emplace_back(nullptr, 0, "Band Reject", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &band_reject_);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

float ug_filter_sv::DampingFromResonance(float r) {
  return r > 0.0f ? 2.0f - 2.0f * std::min(r, kMaxResonance) : 2.0f;
}

float ug_filter_sv::ResonanceLimit(float r) const {
  const int i = LimitIndex(r);
  return limit_table_ ? limit_table_->GetValue(i) : LimitEntry(i);
}

float ug_filter_sv::RawFrequencyCoefficient(float v) const {
  const bool khz = freq_scale_ == 1;
  if (v >= 0.0f && !khz && cutoff_table_) {
    const float p = v * 512.0f;
    const float* t = cutoff_table_->data();
    if (!(p < static_cast<float>(kTop))) return t[kTop];
    const int i = static_cast<int>(p);  // 0 .. 511
    const float frac = p - static_cast<float>(i);
    return t[i] + frac * (t[i + 1] - t[i]);
  }
  // At or below 0 Hz (or not a number) the integrators hold instead of
  // growing.
  const float hz = filter_util::PitchToHz(v, khz);
  const float f = hz * filter_util::kTwoPi / sample_rate_;
  return f > 0.0f ? f : 0.0f;
}

float ug_filter_sv::ComputeFrequencyCoefficient(float v) const {
  float f = RawFrequencyCoefficient(v);
  if (!(v >= 0.0f && freq_scale_ != 1 && cutoff_table_)) f = std::max(f, 0.00001f);
  return std::min(f, fmax_);
}

void ug_filter_sv::TransmitOutputsState(int64_t time, state_type state) {
  for (int p = PN_LOW_PASS; p <= PN_BAND_REJECT; ++p) GetPlug(p)->TransmitState(time, state);
}

int ug_filter_sv::Open() {
  start_time_ = SampleClock();
  ScheduleCall(start_time_, &ug_filter_sv::PresetState);
  sample_rate_ = static_cast<float>(SampleRate());
  if (ULookup* t = CreateSharedLookup(kCutoffTableName, static_cast<int32_t>(SampleRate()))) {
    if (!t->initialised) {
      t->SetSize(filter_util::kPitchTableSize);
      const float fs = sample_rate_;
      for (int i = 0; i < filter_util::kPitchTableSize; ++i) {
        const float hz = std::min(440.0f * std::exp2(i * 10.0f / 512.0f - 5.0f), 0.5f * fs);
        t->SetValue(i, filter_util::kTwoPi * hz / fs);
      }
      t->initialised = true;
    }
    cutoff_table_ = t;
  }
  if (ULookup* t = CreateSharedLookup(kLimitTableName, -1)) {
    if (!t->initialised) {
      t->SetSize(filter_util::kPitchTableSize);
      for (int i = 0; i < filter_util::kPitchTableSize; ++i) t->SetValue(i, LimitEntry(i));
      t->initialised = true;
    }
    limit_table_ = t;
  }
  ug_base::Open();
  SetProcessRoutine(&ug_filter_sv::FullRoutine);
  low_pass_only_ = high_pass_only_ = false;
  if (!GetPlug(PN_BAND_PASS)->IsConnected() && !GetPlug(PN_BAND_REJECT)->IsConnected()) {
    low_pass_only_ = !GetPlug(PN_HI_PASS)->IsConnected();
    high_pass_only_ = !GetPlug(PN_LOW_PASS)->IsConnected();
  }
  // Queued after the inputs' first states: the coefficients are set from
  // every input before the first sample, whatever order those arrive in.
  ScheduleCall(SampleClock(), &ug_filter_sv::InitCoefficients);
  return 0;
}

// The start state follows what "Signal" does at the first sample: a static
// input starts at its value, a streaming one from rest. Runs when scheduled
// and again on every "Signal" state change at that time, so the order of
// same-time events does not decide it.
void ug_filter_sv::PresetState() {
  const UPlug* signal = GetPlug(PN_SIGNAL);
  sv_.low = signal->State() < ST_RUN ? signal->GetSampleAtClock() : 0.0f;
}

void ug_filter_sv::OnVoiceWoken(int64_t note_time) {
  ScheduleCall(note_time, &ug_filter_sv::RestartState);
}

void ug_filter_sv::RestartState() {
  sv_.low = sv_.band = 0.0f;
  PresetState();
}

void ug_filter_sv::InitCoefficients() {
  const float r = GetPlug(PN_RESONANCE)->GetSampleAtClock();
  sv_.q = DampingFromResonance(r);
  fmax_ = ResonanceLimit(r);
  sv_.f = ComputeFrequencyCoefficient(GetPlug(PN_PITCH)->GetSampleAtClock());
}

void ug_filter_sv::InstallRoutine() {
  const bool pitch_runs = GetPlug(PN_PITCH)->State() == ST_RUN;
  pitch_runs_ = pitch_runs;
  resonance_runs_ = GetPlug(PN_RESONANCE)->State() == ST_RUN;
  if (resonance_runs_) {
    SetProcessRoutine(&ug_filter_sv::FullRoutine);
  } else if (low_pass_only_) {
    if (pitch_runs)
      SetProcessRoutine(&ug_filter_sv::LowPassModulatedRoutine,
                        &ug_filter_sv::LowPassModulatedGroup);
    else
      SetProcessRoutine(&ug_filter_sv::LowPassRoutine, &ug_filter_sv::LowPassGroup);
  } else if (high_pass_only_ && !pitch_runs) {
    SetProcessRoutine(&ug_filter_sv::HighPassRoutine);
  } else {
    SetProcessRoutine(&ug_filter_sv::FullRoutine);
  }
}

void ug_filter_sv::OnPlugStateChange(int64_t time, connector* c, state_type /*state*/) {
  const UPlug* p = c->input;
  if (p == GetPlug(PN_RESONANCE)) {
    const float r = GetPlug(PN_RESONANCE)->GetSampleAtClock();
    sv_.q = DampingFromResonance(r);
    fmax_ = ResonanceLimit(r);
    sv_.f = std::min(fmax_, sv_.f);
  }
  if (p == GetPlug(PN_PITCH) || p == GetPlug(PN_FREQ_SCALE))
    sv_.f = ComputeFrequencyCoefficient(GetPlug(PN_PITCH)->GetSampleAtClock());
  if (p == GetPlug(PN_SIGNAL)) {
    if (time == start_time_) PresetState();
    TransmitOutputsState(SampleClock(), ST_RUN);
  }
  InstallRoutine();
  if (settled_) {
    settled_ = false;
    CheckSettled();
  }
}

void ug_filter_sv::StoreState(float low, float band) {
  sv_.low = filter_util::FiniteOrZero(low);
  sv_.band = filter_util::FiniteOrZero(band);
}

void ug_filter_sv::CheckSettled() {
  if (!std::isfinite(sv_.low)) sv_.low = 0.0f;
  if (!std::isfinite(sv_.band)) sv_.band = 0.0f;
  if (settled_) return;
  if (GetPlug(PN_SIGNAL)->State() != ST_RUN) {
    const float x = GetPlug(PN_SIGNAL)->GetSampleAtClock();
    // The low-pass value two samples ahead.
    const float l1 = sv_.low + sv_.f * sv_.band;
    const float b1 = filter_util::DenormalGuard(sv_.band + sv_.f * (x - sv_.q * sv_.band - l1));
    const float l2 = l1 + sv_.f * b1;
    if (l2 == sv_.low || std::fabs(sv_.low - x) + std::fabs(sv_.band) < 1e-6f) {
      sv_.low = x;
      sv_.band = 0.0f;
      settled_ = true;
      ResetSleepCountdown();
      SetProcessRoutine(&ug_filter_sv::SettledRoutine);
      return;
    }
  }
  ScheduleCall(ClockAfter(SampleRate()), &ug_filter_sv::CheckSettled);
}

const float* ug_filter_sv::CutoffTable() const {
  return cutoff_table_ && freq_scale_ != 1 ? cutoff_table_->data() : nullptr;
}

// RawFrequencyCoefficient with the table read inline; `t` is CutoffTable().
inline float ug_filter_sv::CutoffCoefficient(const float* t, float v) const {
  if (t && v >= 0.0f) {
    const float p = v * 512.0f;
    if (!(p < static_cast<float>(kTop))) return t[kTop];
    const int k = static_cast<int>(p);
    return t[k] + (p - static_cast<float>(k)) * (t[k + 1] - t[k]);
  }
  return RawFrequencyCoefficient(v);
}

void ug_filter_sv::FullRoutine(int offset, int count) {
  // A plug that does not stream holds one value for the whole run, so its
  // part of the coefficients is computed once.
  if (pitch_runs_) {
    if (resonance_runs_)
      FullRun<true, true>(offset, count);
    else
      FullRun<true, false>(offset, count);
  } else {
    if (resonance_runs_)
      FullRun<false, true>(offset, count);
    else
      FullRun<false, false>(offset, count);
  }
}

template <bool kPitchRuns, bool kResonanceRuns>
void ug_filter_sv::FullRun(int offset, int count) {
  const float* in = signal_ + offset;
  const float* pitch = pitch_ + offset;
  const float* res = resonance_ + offset;
  float* lp = low_pass_ + offset;
  float* hp = hi_pass_ + offset;
  float* bp = band_pass_ + offset;
  float* br = band_reject_ + offset;
  const float* limit = limit_table_ ? limit_table_->data() : nullptr;
  auto limit_of = [limit](float r) {
    const int li = static_cast<int>(512.0f * r);
    return limit ? limit[li] : LimitEntry(li);
  };
  const float* t = CutoffTable();
  const float r0 = ClampResonance(res[0]);
  const float q0 = 2.0f - 2.0f * r0;
  const float limit0 = limit_of(r0);
  const float raw0 = RawFrequencyCoefficient(pitch[0]);
  float low = sv_.low;
  float band = sv_.band;
  for (int i = 0; i < count; ++i) {
    float f = kPitchRuns ? CutoffCoefficient(t, pitch[i]) : raw0;
    float q = q0;
    if constexpr (kResonanceRuns) {
      const float r = ClampResonance(res[i]);
      q = 2.0f - 2.0f * r;
      f = std::min(f, limit_of(r));
    } else {
      f = std::min(f, limit0);
    }
    const float x = filter_util::FiniteOrZero(in[i]);
    const float qf = q + f;
    float high;
    if constexpr (kPitchRuns || kResonanceRuns) {
      high = SvStepWithHigh(x, f, qf, low, band);
    } else {
      high = SvHigh(x, qf, low, band);
      SvStep(x, f, f * qf, low, band);
    }
    lp[i] = low;
    hp[i] = high;
    bp[i] = band;
    br[i] = high + low;
  }
  StoreState(low, band);
}

void ug_filter_sv::LowPassRoutine(int offset, int count) {
  const float* in = signal_ + offset;
  float* lp = low_pass_ + offset;
  const float f = sv_.f;
  const float k = sv_.f * (sv_.q + sv_.f);
  float low = sv_.low;
  float band = sv_.band;
  for (int i = 0; i < count; ++i) {
    SvStep(filter_util::FiniteOrZero(in[i]), f, k, low, band);
    lp[i] = low;
  }
  StoreState(low, band);
}

void ug_filter_sv::HighPassRoutine(int offset, int count) {
  const float* in = signal_ + offset;
  float* hp = hi_pass_ + offset;
  const float f = sv_.f;
  const float qf = sv_.q + sv_.f;
  const float k = sv_.f * qf;
  float low = sv_.low;
  float band = sv_.band;
  for (int i = 0; i < count; ++i) {
    const float x = filter_util::FiniteOrZero(in[i]);
    hp[i] = SvHigh(x, qf, low, band);
    SvStep(x, f, k, low, band);
  }
  StoreState(low, band);
}

void ug_filter_sv::LowPassModulatedRoutine(int offset, int count) {
  const float* in = signal_ + offset;
  const float* pitch = pitch_ + offset;
  float* lp = low_pass_ + offset;
  const float* t = CutoffTable();
  const float q = sv_.q;
  const float fmax = fmax_;
  float low = sv_.low;
  float band = sv_.band;
  for (int i = 0; i < count; ++i) {
    const float f = std::min(CutoffCoefficient(t, pitch[i]), fmax);
    SvStep(filter_util::FiniteOrZero(in[i]), f, f * (q + f), low, band);
    lp[i] = low;
  }
  StoreState(low, band);
}

// The group forms run each copy's SvStep in a vector lane, with the same
// operations in the same order, so every copy's output is the one its own
// routine gives. A copy's chain from one sample to the next is long and
// serial; lanes of other copies fill the wait.
void ug_filter_sv::LowPassGroup(EventProcessor* const* group, int n, int offset, int count) {
  LowPassGroupOf<false>(group, n, offset, count);
}

void ug_filter_sv::LowPassModulatedGroup(EventProcessor* const* group, int n, int offset,
                                         int count) {
  LowPassGroupOf<true>(group, n, offset, count);
}

template <bool kModulated>
void ug_filter_sv::LowPassGroupOf(EventProcessor* const* group, int n, int offset, int count) {
  // Sixteen lanes at most a call.
  for (; n > 16; n -= 16, group += 16) LowPassLanesOf<kModulated>(group, 16, offset, count);
  LowPassLanesOf<kModulated>(group, n, offset, count);
}

template <bool kModulated>
void ug_filter_sv::LowPassLanesOf(EventProcessor* const* group, int n, int offset, int count) {
  ug_filter_sv* g[16];
  bool lanes_fit = true;
  for (int j = 0; j < n; ++j) {
    g[j] = static_cast<ug_filter_sv*>(group[j]);
    // The vector cutoff reads the shared 1 V/octave table.
    if (kModulated && (!g[j]->CutoffTable() || g[j]->CutoffTable() != g[0]->CutoffTable()))
      lanes_fit = false;
  }
#if defined(__SSE2__)
  using Lanes = void (*)(ug_filter_sv* const*, int, int);
  static constexpr Lanes kByCount[] = {
      nullptr,
      nullptr,
      &LowPassLanes<2, kModulated>,
      &LowPassLanes<3, kModulated>,
      &LowPassLanes<4, kModulated>,
      &LowPassLanes<5, kModulated>,
      &LowPassLanes<6, kModulated>,
      &LowPassLanes<7, kModulated>,
      &LowPassLanes<8, kModulated>,
      &LowPassLanes<9, kModulated>,
      &LowPassLanes<10, kModulated>,
      &LowPassLanes<11, kModulated>,
      &LowPassLanes<12, kModulated>,
      &LowPassLanes<13, kModulated>,
      &LowPassLanes<14, kModulated>,
      &LowPassLanes<15, kModulated>,
      &LowPassLanes<16, kModulated>,
  };
  if (lanes_fit && n >= 2) return kByCount[n](g, offset, count);
#endif
  for (int j = 0; j < n; ++j) {
    if (kModulated)
      g[j]->LowPassModulatedRoutine(offset, count);
    else
      g[j]->LowPassRoutine(offset, count);
  }
}

#if defined(__SSE2__)
namespace {
// Four lanes' four samples at rows[j] + i, turned into one vector a sample.
inline void LoadColumns(const float* const* rows, int i, __m128 col[4]) {
  col[0] = _mm_loadu_ps(rows[0] + i);
  col[1] = _mm_loadu_ps(rows[1] + i);
  col[2] = _mm_loadu_ps(rows[2] + i);
  col[3] = _mm_loadu_ps(rows[3] + i);
  _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
}

// FiniteOrZero in each lane.
inline __m128 FiniteOrZero4(__m128 x) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  return _mm_and_ps(x, _mm_cmple_ps(_mm_and_ps(x, magnitude), _mm_set1_ps(3.40282347e38f)));
}

// t[i] + frac (t[i + 1] - t[i]) in each lane; one 64-bit load reads a pair.
inline __m128 TableLerp4(const float* t, __m128i index, __m128 frac) {
  alignas(16) int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  auto pair = [t](int32_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + k)); };
  const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(at[0]), pair(at[1])));
  const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(at[2]), pair(at[3])));
  const __m128 t0 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 t1 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
  return _mm_add_ps(t0, _mm_mul_ps(frac, _mm_sub_ps(t1, t0)));
}
}  // namespace

// Four copies' coefficients and states, one lane each.
struct ug_filter_sv::SvLanes {
  __m128 f, k, q, fmax, low, band;
  const ug_filter_sv* s[4];
  const float* in[4];
  const float* pitch[4];
  float* lp[4];
  int stored;  // lanes that are copies of the group (the rest repeat the first)

  void Load(ug_filter_sv* const* g, int first, int lanes, int offset) {
    stored = std::min(4, lanes - first);
    for (int j = 0; j < 4; ++j) {
      const ug_filter_sv* c = g[j < stored ? first + j : 0];
      s[j] = c;
      in[j] = c->signal_ + offset;
      pitch[j] = c->pitch_ + offset;
      lp[j] = c->low_pass_ + offset;
    }
    // Each copy's band, low, f and q in one load; the transpose gives a
    // vector of each.
    static_assert(sizeof(Core) == 4 * sizeof(float));
    band = _mm_loadu_ps(reinterpret_cast<const float*>(&s[0]->sv_));
    low = _mm_loadu_ps(reinterpret_cast<const float*>(&s[1]->sv_));
    f = _mm_loadu_ps(reinterpret_cast<const float*>(&s[2]->sv_));
    q = _mm_loadu_ps(reinterpret_cast<const float*>(&s[3]->sv_));
    _MM_TRANSPOSE4_PS(band, low, f, q);
    fmax = _mm_setr_ps(s[0]->fmax_, s[1]->fmax_, s[2]->fmax_, s[3]->fmax_);
    k = _mm_mul_ps(f, _mm_add_ps(q, f));
  }

  // StoreState in each lane: the four values go back as they came, with
  // the states FiniteOrZero (f and q are rewritten unchanged: a streaming
  // pitch's coefficients never replace f, as in LowPassModulatedRoutine).
  void Store(ug_filter_sv* const* g, int first) const {
    __m128 r0 = FiniteOrZero4(band), r1 = FiniteOrZero4(low), r2 = f, r3 = q;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (int j = 0; j < stored; ++j)
      _mm_storeu_ps(reinterpret_cast<float*>(&g[first + j]->sv_), rows[j]);
  }

  // CutoffCoefficient of a vector of pitches, then std::min(c, fmax) and
  // f (q + f).
  void Coefficients(const float* t, __m128 volts, __m128& fo, __m128& ko) const {
    __m128 c;
    if (_mm_movemask_ps(_mm_cmpge_ps(volts, _mm_setzero_ps())) == 0xF) {
      const __m128 p =
          _mm_min_ps(_mm_mul_ps(volts, _mm_set1_ps(512.0f)), _mm_set1_ps(static_cast<float>(kTop)));
      const __m128i index = _mm_cvttps_epi32(p);
      c = TableLerp4(t, index, _mm_sub_ps(p, _mm_cvtepi32_ps(index)));
    } else {
      alignas(16) float v0[4];
      _mm_store_ps(v0, volts);
      c = _mm_setr_ps(s[0]->CutoffCoefficient(t, v0[0]), s[1]->CutoffCoefficient(t, v0[1]),
                      s[2]->CutoffCoefficient(t, v0[2]), s[3]->CutoffCoefficient(t, v0[3]));
    }
    fo = _mm_min_ps(fmax, c);
    ko = _mm_mul_ps(fo, _mm_add_ps(q, fo));
  }

  // The coefficients of samples i .. i + n - 1, one vector a sample.
  void CoefficientRun(const float* t, int i, int n, __m128* fo, __m128* ko) const {
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      __m128 volts[4];
      LoadColumns(pitch, i + j, volts);
      const __m128 zero = _mm_setzero_ps();
      const __m128 ok =
          _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(volts[0], zero), _mm_cmpge_ps(volts[1], zero)),
                     _mm_and_ps(_mm_cmpge_ps(volts[2], zero), _mm_cmpge_ps(volts[3], zero)));
      if (_mm_movemask_ps(ok) != 0xF) {
        for (int m = 0; m < 4; ++m) Coefficients(t, volts[m], fo[j + m], ko[j + m]);
        continue;
      }
      // Positions of all four first, then the table reads, then the rest:
      // the reads of one sample need not wait for the previous one's.
      __m128 p[4], frac[4];
      alignas(16) int32_t at[16];
      for (int m = 0; m < 4; ++m) {
        p[m] = _mm_min_ps(_mm_mul_ps(volts[m], _mm_set1_ps(512.0f)),
                          _mm_set1_ps(static_cast<float>(kTop)));
        const __m128i index = _mm_cvttps_epi32(p[m]);
        frac[m] = _mm_sub_ps(p[m], _mm_cvtepi32_ps(index));
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4 * m), index);
      }
      auto pair = [t](int32_t entry) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + entry));
      };
      for (int m = 0; m < 4; ++m) {
        const int32_t* a4 = at + 4 * m;
        const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(a4[0]), pair(a4[1])));
        const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(a4[2]), pair(a4[3])));
        const __m128 t0 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 t1 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 c = _mm_add_ps(t0, _mm_mul_ps(frac[m], _mm_sub_ps(t1, t0)));
        fo[j + m] = _mm_min_ps(fmax, c);
        ko[j + m] = _mm_mul_ps(fo[j + m], _mm_add_ps(q, fo[j + m]));
      }
    }
    for (; j < n; ++j) {
      const int at = i + j;
      Coefficients(t, _mm_setr_ps(pitch[0][at], pitch[1][at], pitch[2][at], pitch[3][at]), fo[j],
                   ko[j]);
    }
  }

  // SvStep in each lane with the coefficients fs and ks (f and k, or a
  // streaming sample's, which leave f as the copy keeps it).
  void Step(__m128 x, __m128 fs, __m128 ks) {
    const __m128 tiny = _mm_set1_ps(1e-18f);
    const __m128 w = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(fs, x), tiny), _mm_mul_ps(fs, low));
    low = _mm_add_ps(low, _mm_mul_ps(fs, band));
    band = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(band, w), _mm_mul_ps(ks, band)), tiny);
  }

  void StoreColumns(__m128 y[4], int i) const {
    _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
    for (int j = 0; j < stored; ++j) _mm_storeu_ps(lp[j] + i, y[j]);
  }

  // One sample, for the samples left after the runs of four.
  void Single(int i, __m128 fs, __m128 ks) {
    Step(FiniteOrZero4(_mm_setr_ps(in[0][i], in[1][i], in[2][i], in[3][i])), fs, ks);
    alignas(16) float y[4];
    _mm_store_ps(y, low);
    for (int j = 0; j < stored; ++j) lp[j][i] = y[j];
  }
};

// Lanes past the group repeat the first copy and are never stored. Runs of
// four samples move between lanes and samples by transposing 4 x 4 blocks,
// with up to four sets of lanes stepping side by side (each set's chain
// from one sample to the next is serial; the other sets fill its wait); the
// samples left over go one at a time. Streaming coefficients are computed a
// chunk ahead, so that the stepping loop holds little more than the states.
template <int kLanes, bool kModulated>
void ug_filter_sv::LowPassLanes(ug_filter_sv* const* g, int offset, int count) {
  constexpr int kSets = (kLanes + 3) / 4;
  constexpr int kChunk = 64;
  SvLanes set[kSets];
  for (int s = 0; s < kSets; ++s) set[s].Load(g, 4 * s, kLanes, offset);
  const float* t = kModulated ? g[0]->CutoffTable() : nullptr;
  __m128 fs[kSets][kModulated ? kChunk : 1], ks[kSets][kModulated ? kChunk : 1];
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    if constexpr (kModulated) {
      for (int s = 0; s < kSets; ++s) set[s].CoefficientRun(t, base, n, fs[s], ks[s]);
    }
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      const int i = base + j;
      __m128 x[kSets][4], y[kSets][4];
      for (int s = 0; s < kSets; ++s) LoadColumns(set[s].in, i, x[s]);
      for (int m = 0; m < 4; ++m) {
        for (int s = 0; s < kSets; ++s) {
          if constexpr (kModulated)
            set[s].Step(FiniteOrZero4(x[s][m]), fs[s][j + m], ks[s][j + m]);
          else
            set[s].Step(FiniteOrZero4(x[s][m]), set[s].f, set[s].k);
          y[s][m] = set[s].low;
        }
      }
      for (int s = 0; s < kSets; ++s) set[s].StoreColumns(y[s], i);
    }
    for (; j < n; ++j) {
      for (int s = 0; s < kSets; ++s) {
        if constexpr (kModulated)
          set[s].Single(base + j, fs[s][j], ks[s][j]);
        else
          set[s].Single(base + j, set[s].f, set[s].k);
      }
    }
  }
  for (int s = 0; s < kSets; ++s) set[s].Store(g, 4 * s);
}
#endif

void ug_filter_sv::SettledRoutine(int offset, int count) {
  std::fill(low_pass_ + offset, low_pass_ + offset + count, sv_.low);
  std::fill(band_reject_ + offset, band_reject_ + offset + count, sv_.low);
  std::fill(hi_pass_ + offset, hi_pass_ + offset + count, 0.0f);
  std::fill(band_pass_ + offset, band_pass_ + offset + count, 0.0f);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
    TransmitOutputsState(SampleClock() + count, ST_STOP);
  }
}
