// Peaking equaliser: coefficients, the process routines, the settle check.
#include "modules/sources/filters/ug_filter_eq.h"

#include <algorithm>
#include <cmath>

#include "modules/sources/filters/ug_filter_1pole.h"

// Boosts or cuts a band of the signal with one second-order section that keeps the last two inputs
// and outputs as its state. Plug state changes recompute the coefficients and choose between a
// routine that leaves them fixed and one that renews them per sample. A change on the signal input
// also schedules a settle check a second later. Once that check finds the input static, the output
// becomes a held constant and the filter goes to sleep when a countdown ends.
void ug_filter_eq_parametric::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &signal_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable",
                    &pitch_);
  list.emplace_back(nullptr, 0, "Resonance", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Emphasises the Cutoff frequency", &resonance_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &output_);
  list.emplace_back(&mode_, 0, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", 0, "Not used at present",
                    nullptr);
  list.emplace_back(nullptr, 0, "Boost/Cut", DR_IN, DT_FSAMPLE, "0", "10,-10,10,-10",
                    IO_AUDIO_INPUT_DEFAULT,
                    "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &boost_);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

// Derives all coefficients from one set of pitch, resonance and boost samples and replaces them
// together, so the section never runs on a mix of old and new values.
void ug_filter_eq_parametric::SetCoefficients(float v, float r, float g) {
  // A negative bandwidth or frequency would put the poles outside the unit
  // circle: both are held at 0 (a flat response).
  const double bw = r > 0.0f ? 10.0 * static_cast<double>(r) : 0.0;
  // A pitch sample of 0.5 gives 440 Hz and 0.6 gives 880 Hz; on the other scale 0.1 gives 1000 Hz.
  double hz = freq_scale_ == 1 ? 10000.0 * v : 440.0 * std::exp2(10.0 * v - 5.0);
  if (!(hz > 0.0)) hz = 0.0;
  // The gain at the centre is a * a. A boost sample of 0.1 gives a = 10^0.25, about 1.778, and so
  // a gain of 3.162, which is 10 dB. Negating g turns a into 1 / a, which swaps numerator and
  // denominator, so a cut exactly undoes the equal boost.
  const double a = std::pow(10.0, 100.0 * 0.025 * static_cast<double>(g));
  const double w = static_cast<double>(filter_util::kTwoPi) * hz / SampleRate();
  const double s = std::sin(w);
  const double c = std::cos(w);
  constexpr double kHalfLn2 = 0.34657359027997264;
  // bw is in octaves: at low frequencies w / s is near 1, so one octave gives alpha = 0.354 s. For
  // a pitch between half the rate and the rate s is negative, but so is the sinh, and alpha stays
  // positive, as stable poles need.
  const double alpha = s * std::sinh(kHalfLn2 * bw * w / s);
  const double a0 = 1.0 + alpha / a;
  const float b0 = static_cast<float>((1.0 + alpha * a) / a0);
  const float b1 = static_cast<float>(-2.0 * c / a0);
  const float b2 = static_cast<float>((1.0 - alpha * a) / a0);
  const float a2 = static_cast<float>((1.0 - alpha / a) / a0);
  // One test covers all four values, since a not-a-number or infinite term spoils the sum. At 0 Hz
  // w / s is 0 / 0, which ends here. With b0_ = 1 and the rest 0, the output equals the input.
  if (!std::isfinite(b0 + b1 + b2 + a2)) {
    b0_ = 1.0f;
    b1_ = b2_ = a1_ = a2_ = 0.0f;
    return;
  }
  b0_ = b0;
  b1_ = b1;
  b2_ = b2;
  // Numerator and denominator share the middle coefficient, -2 c / a0.
  a1_ = b1;
  a2_ = a2;
}

int ug_filter_eq_parametric::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_filter_eq_parametric::ModulatedRoutine);
  x1_ = x2_ = y1_ = y2_ = held_ = 0.0f;
  CheckSettled();
  return 0;
}

void ug_filter_eq_parametric::OnPlugStateChange(int64_t /*time*/, connector* c,
                                                state_type /*state*/) {
  const UPlug* p = c->input;
  // Each coefficient may depend on several of these plugs, so a change of one reads all of them
  // again.
  if (p == GetPlug(PN_BOOST_CUT) || p == GetPlug(PN_RESONANCE) || p == GetPlug(PN_PITCH) ||
      p == GetPlug(PN_FREQ_SCALE))
    SetCoefficients(GetPlug(PN_PITCH)->GetSampleAtClock(),
                    GetPlug(PN_RESONANCE)->GetSampleAtClock(),
                    GetPlug(PN_BOOST_CUT)->GetSampleAtClock());
  if (p == GetPlug(PN_SIGNAL)) {
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), ST_RUN);
    // settled_ also tells that no check is pending, so further signal changes do not stack up more
    // of them.
    if (settled_) {
      settled_ = false;
      ScheduleCall(static_cast<int64_t>(static_cast<double>(SampleClock()) + SampleRate()),
                   &ug_filter_eq_parametric::CheckSettled);
    }
  }
  // "Resonance" and "Boost/Cut" are followed sample by sample only while "Pitch" streams;
  // otherwise they count at their state changes.
  if (GetPlug(PN_PITCH)->State() == ST_RUN)
    SetProcessRoutine(&ug_filter_eq_parametric::ModulatedRoutine);
  else
    SetProcessRoutine(&ug_filter_eq_parametric::StaticRoutine);
}

void ug_filter_eq_parametric::CheckSettled() {
  if (!std::isfinite(held_)) held_ = x1_ = 0.0f;
  if (settled_) return;
  if (GetPlug(PN_SIGNAL)->State() != ST_RUN) {
    // A peaking section passes a constant unchanged.
    // The states take the rest values for it, so that waking goes on smoothly.
    held_ = filter_util::FiniteOrZero(GetPlug(PN_SIGNAL)->GetSampleAtClock());
    // These are rest values because b0 + b1 + b2 equals 1 + a1 + a2: the recursion fed with held_
    // returns held_.
    x1_ = x2_ = y1_ = y2_ = held_;
    settled_ = true;
    // SettledRoutine counts this down, so it is restarted before that routine is installed.
    ResetSleepCountdown();
    SetProcessRoutine(&ug_filter_eq_parametric::SettledRoutine);
    return;
  }
  ScheduleCall(static_cast<int64_t>(static_cast<double>(SampleClock()) + SampleRate()),
               &ug_filter_eq_parametric::CheckSettled);
}

template <bool kModulated>
void ug_filter_eq_parametric::Run(int offset, int count) {
  const float* in = signal_ + offset;
  const float* pitch = pitch_ + offset;
  const float* res = resonance_ + offset;
  const float* boost = boost_ + offset;
  float* out = output_ + offset;
  float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
  for (int i = 0; i < count; ++i) {
    // Updates the members that the sum below reads, so each sample is filtered with its own
    // coefficients.
    if constexpr (kModulated) SetCoefficients(pitch[i], res[i], boost[i]);
    const float x = filter_util::FiniteOrZero(in[i]);
    const float y = b0_ * x + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
    // The older value moves first; the other order would lose it.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[i] = y;
  }
  // A state that overflowed restarts at once.
  if (!std::isfinite(y1 + y2)) x1 = x2 = y1 = y2 = 0.0f;
  x1_ = x1;
  x2_ = x2;
  y1_ = y1;
  y2_ = y2;
}

void ug_filter_eq_parametric::StaticRoutine(int offset, int count) { Run<false>(offset, count); }
void ug_filter_eq_parametric::ModulatedRoutine(int offset, int count) { Run<true>(offset, count); }

void ug_filter_eq_parametric::SettledRoutine(int offset, int count) {
  std::fill(output_ + offset, output_ + offset + count, held_);
  // Falls by the block length, so it can skip zero: 50 left and a block of 64 gives -14, hence the
  // test for zero or less.
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), ST_STOP);
  }
}
