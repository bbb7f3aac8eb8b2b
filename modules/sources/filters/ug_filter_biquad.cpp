// Four-pole ladder low-pass: coefficients, the sample step, the settle check.
#include "modules/sources/filters/ug_filter_biquad.h"

#include <algorithm>
#include <cmath>

#include "engine/lookup_tables.h"
#include "modules/sources/filters/ug_filter_1pole.h"

namespace {
// "Mode" and "Boost/Cut" of every ladder filter are bound here and never read.
int16_t g_unused_mode = 0;
float* g_unused_boost = nullptr;

// ln 4: the feedback gain is exp((1 - p) * ln 4), 4 at p = 0.
constexpr float kScaleExponent = 1.386249f;
// y - y^3 / 6; beyond +-sqrt(6), where the cubic turns back (the result
// would take the other sign), 0. Written as a select on y^2 so that it
// compiles without a branch (the sign of a signal is not predictable), and
// with a multiply by 1/6: the feedback loop runs through it every sample.
inline float SoftClip(float y) {
  const float y2 = y * y;
  const float c = y - (y * (1.0f / 6.0f)) * y2;  // both products at once
  return y2 > 6.0f ? 0.0f : c;
}

}  // namespace

void ug_filter_biquad::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &signal_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable",
                    &pitch_);
  list.emplace_back(nullptr, 0, "Resonance", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Emphasises the Cutoff frequency", &resonance_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &output_);
  list.emplace_back(&g_unused_mode, 0, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", IO_HIDDEN,
                    "Not used at present", nullptr);
  list.emplace_back(nullptr, 0, "Boost/Cut", DR_IN, DT_FSAMPLE, "0", "10,-10,10,-10",
                    IO_AUDIO_INPUT_DEFAULT | IO_HIDDEN,
                    "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT",
                    &g_unused_boost);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

ug_filter_biquad::Coefficients ug_filter_biquad::Compute(float v) const {
  const bool khz = freq_scale_ == 1;
  if (!khz && v >= 0.0f && kp_table_ && scale_table_) {
    const float u = std::min(v, 1.0f);
    const float k = kp_table_->GetInterpolated(u);
    return {(k + 1.0f) * 0.5f, k, scale_table_->GetInterpolated(u)};
  }
  // A negative or not-a-number frequency (1 V/kHz below 0 V) would make the
  // stages unstable: it is held at 0 Hz.
  const float fc = filter_util::ClampHz(filter_util::PitchToHz(v, khz), 0.495f * sample_rate_);
  const float f = 2.0f * fc / sample_rate_;
  const float k = 3.6f * f - 1.6f * f * f - 1.0f;
  const float p = (k + 1.0f) * 0.5f;
  return {p, k, std::exp((1.0f - p) * kScaleExponent)};
}

void ug_filter_biquad::SetCoefficients(float v, float r) {
  const Coefficients c = Compute(v);
  p_ = c.p;
  k_ = c.k;
  scale_ = c.scale;
  rr_ = filter_util::FiniteOrZero(r) * scale_;
}

int ug_filter_biquad::Open() {
  sample_rate_ = static_cast<float>(SampleRate());
  const auto key = static_cast<int32_t>(SampleRate());
  ULookup* kp = CreateSharedLookup(kKpTableName, key);
  ULookup* scale = CreateSharedLookup(kScaleTableName, key);
  if (kp && scale) {
    if (!scale->initialised) {
      kp->SetSize(filter_util::kPitchTableSize);
      scale->SetSize(filter_util::kPitchTableSize);
      const float fs = sample_rate_;
      for (int i = 0; i < filter_util::kPitchTableSize; ++i) {
        const float fc = std::min(440.0f * std::exp2(i * 10.0f / 512.0f - 5.0f), 0.5f * fs);
        const float f = 2.0f * fc / fs;
        const float k = 3.6f * f - 1.6f * f * f - 1.0f;
        const float p = (k + 1.0f) * 0.5f;
        kp->SetValue(i, k);
        scale->SetValue(i, std::exp((1.0f - p) * kScaleExponent));
      }
      kp->initialised = true;
      scale->initialised = true;
    }
    kp_table_ = kp;
    scale_table_ = scale;
  }
  ug_base::Open();
  oldx_ = y1_ = y2_ = y3_ = y4_ = oldy1_ = oldy2_ = oldy3_ = 0.0f;
  SetProcessRoutine(&ug_filter_biquad::ModulatedRoutine);
  return 0;
}

void ug_filter_biquad::OnPlugStateChange(int64_t /*time*/, connector* c, state_type /*state*/) {
  const UPlug* p = c->input;
  if (p == GetPlug(PN_RESONANCE) || p == GetPlug(PN_PITCH) || p == GetPlug(PN_FREQ_SCALE))
    SetCoefficients(GetPlug(PN_PITCH)->GetSampleAtClock(),
                    GetPlug(PN_RESONANCE)->GetSampleAtClock());
  if (p == GetPlug(PN_SIGNAL)) GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), ST_RUN);
  if (GetPlug(PN_PITCH)->State() == ST_RUN || GetPlug(PN_RESONANCE)->State() == ST_RUN)
    SetProcessRoutine(&ug_filter_biquad::ModulatedRoutine);
  else if (GetPlug(PN_SIGNAL)->State() == ST_RUN)
    SetProcessRoutine(&ug_filter_biquad::SignalRoutine);
  else
    SetProcessRoutine(&ug_filter_biquad::QuietRoutine);
  if (settled_) {
    settled_ = false;
    ScheduleCall(SampleClock() + 50, &ug_filter_biquad::CheckSettled);
  }
}

void ug_filter_biquad::CheckSettled() {
  if (!std::isfinite(y4_)) oldx_ = y1_ = y2_ = y3_ = y4_ = oldy1_ = oldy2_ = oldy3_ = 0.0f;
  if (settled_) return;
  if (GetPlug(PN_SIGNAL)->State() == ST_RUN) {
    ScheduleCall(SampleClock() + static_cast<int64_t>(SampleRate()),
                 &ug_filter_biquad::CheckSettled);
    return;
  }
  const int64_t retry = SampleClock() + 4 * SubBlockSize();
  constexpr float kTiny = 1.5e-6f;
  if (std::fabs(oldx_) < kTiny) {
    oldx_ = 0.0f;
    bool cleared = false;
    if (y4_ != 0.0f && std::fabs(y4_) < kTiny && GetPlug(PN_SIGNAL)->GetSampleAtClock() == 0.0f) {
      y4_ = 0.0f;
      cleared = true;
    }
    for (float* y : {&y1_, &y2_, &y3_})
      if (std::fabs(*y) < kTiny) *y = 0.0f;
    if (cleared) {
      ScheduleCall(retry, &ug_filter_biquad::CheckSettled);
      return;
    }
  }
  // The whole output sub-block: what this sub-block wrote so far and the
  // rest of the one before.
  const float* out = output_;
  if (std::all_of(out, out + SubBlockSize(), [&](float v) { return v == out[0]; })) {
    settled_ = true;
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), ST_STOP);
    SetProcessRoutine(&ug_base::SleepRoutine);
    return;
  }
  ScheduleCall(retry, &ug_filter_biquad::CheckSettled);
}

template <bool kQuiet, bool kModulated>
void ug_filter_biquad::Run(int offset, int count) {
  const float* in = signal_ + offset;
  const float* pitch = pitch_ + offset;
  const float* res = resonance_ + offset;
  float* out = output_ + offset;
  float p = p_, k = k_, rr = rr_;
  float oldx = oldx_, y1 = y1_, y2 = y2_, y3 = y3_, y4 = y4_;
  float oldy1 = oldy1_, oldy2 = oldy2_, oldy3 = oldy3_;
  float v1 = p * rr, v2 = p * v1, v3 = p * v2, v4 = p * v3 + k;
  for (int i = 0; i < count; ++i) {
    if constexpr (kModulated) {
      const Coefficients c = Compute(pitch[i]);
      p = c.p;
      k = c.k;
      rr = filter_util::FiniteOrZero(res[i]) * c.scale;
      v1 = p * rr;
      v2 = p * v1;
      v3 = p * v2;
      v4 = p * v3 + k;
    }
    // Each stage is affine in last sample's y4 (the feedback): y_k = u_k -
    // v_k y4, with u_k from this sample's input and last sample's stages and
    // v_k from the coefficients, so y4 -> y4 is a multiply-add and the
    // clipper. The longest cycle still runs through the stages over two
    // samples: y4 -> oldx -> u1 .. u4 of the next sample -> y4 (15 dependent
    // operations); the formula's rounding fixes their order, and the output
    // guard stays off it (DenormalGuardPredicted).
    const float y4p = y4;
    const float u1 = p * filter_util::FiniteOrZero(in[i]) + (p * oldx - k * y1);
    const float u2 = p * u1 + (p * oldy1 - k * y2);
    const float u3 = p * u2 + (p * oldy2 - k * y3);
    const float u4 = p * u3 + p * oldy3;
    oldx = filter_util::FiniteOrZero(in[i]) - rr * y4p;
    y1 = u1 - v1 * y4p;
    if constexpr (kQuiet) y1 = filter_util::DenormalGuard(y1);
    y2 = u2 - v2 * y4p;
    if constexpr (kQuiet) y2 = filter_util::DenormalGuard(y2);
    y3 = u3 - v3 * y4p;
    if constexpr (kQuiet) y3 = filter_util::DenormalGuard(y3);
    y4 = filter_util::DenormalGuardPredicted(SoftClip(u4 - v4 * y4p));
    oldy1 = y1;
    oldy2 = y2;
    oldy3 = y3;
    out[i] = y4;
  }
  if constexpr (kModulated) {
    p_ = p;
    k_ = k;
    rr_ = rr;
  }
  // A state that overflowed restarts at once (all eight together).
  if (!std::isfinite(y1 + y2 + y3 + y4 + oldx))
    oldx = y1 = y2 = y3 = y4 = oldy1 = oldy2 = oldy3 = 0.0f;
  oldx_ = filter_util::DenormalGuard(oldx);
  y1_ = y1;
  y2_ = y2;
  y3_ = y3;
  y4_ = y4;
  oldy1_ = oldy1;
  oldy2_ = oldy2;
  oldy3_ = oldy3;
}

void ug_filter_biquad::SignalRoutine(int offset, int count) { Run<false, false>(offset, count); }
void ug_filter_biquad::QuietRoutine(int offset, int count) { Run<true, false>(offset, count); }
void ug_filter_biquad::ModulatedRoutine(int offset, int count) { Run<false, true>(offset, count); }
