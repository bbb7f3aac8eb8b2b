// Second-order all-pass: coefficients, the process routines, the settle check.
#include "modules/sources/filters/ug_filter_allpass.h"

#include <algorithm>
#include <cmath>

#include "engine/lookup_tables.h"
#include "modules/sources/filters/ug_filter_1pole.h"

// Turns the phase of a signal and leaves its level alone, using a two-state recursion whose
// coefficients come from pitch and resonance samples. Open binds the shared tables; plug state
// changes then refresh the coefficients and pick the static or the modulated routine. Both
// routines run the same loop and pass its states on in w1_ and w2_. CheckSettled reads those
// states and, once the input is static and they are at rest, swaps in a routine that writes a
// constant and later sleeps. The next plug state change starts the checks again.
void ug_filter_allpass::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &signal_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch_);
  list.emplace_back(nullptr, 0, "Resonance", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the rollover frequency band width", &resonance_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &output_);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

// Sets b1 = 2 R cos(2 pi e) and b2 = R * R for the pole radius R = exp(-pi e c). A resonance
// sample of 0.5 gives c = 1.25; c meets its floor of 0.5 at r = 0 and its ceiling of 4 near r =
// 2.33.
void ug_filter_allpass::SetCoefficients(float v, float r) {
  // Not-a-number resonance reads as the narrowest turn.
  const float c = std::clamp(std::isnan(r) ? 0.0f : 1.5f * r + 0.5f, 0.5f, 4.0f);
  const bool khz = freq_scale_ == 1;
  float hz = filter_util::PitchToHz(v, khz);
  if (!(hz > 0.0f)) hz = 0.0f;  // 1 V/kHz below 0 V, and not-a-number
  const float e = std::min(hz / sample_rate_, 0.5f);
  if (v < 0.0f || !table_a_ || !table_b_) {
    b1_ = 2.0f * std::exp(-3.1415927f * e * c) * std::cos(filter_util::kTwoPi * e);
    b2_ = std::exp(-filter_util::kTwoPi * e * c);
    return;
  }
  // e * c can reach 0.5 * 4 = 2 while table A ends at 1, so m is held there. Reading the table at
  // m / 2 gives the radius and at m its square, which keeps b1 and b2 on the same pole pair.
  const float m = std::min(e * c, 1.0f);
  b1_ = table_a_->GetInterpolated(m * 0.5f) * table_b_->GetInterpolated(e);
  b2_ = table_a_->GetInterpolated(m);
}

int ug_filter_allpass::Open() {
  sample_rate_ = static_cast<float>(SampleRate());
  ULookup* a = CreateSharedLookup(kTableA, -1);
  ULookup* b = CreateSharedLookup(kTableB, -1);
  // Both tables or neither: if one is missing the pointers stay null and SetCoefficients uses the
  // closed formula.
  if (a && b) {
    if (!a->initialised) {
      a->SetSize(filter_util::kPitchTableSize);
      for (int i = 0; i < filter_util::kPitchTableSize; ++i)
        a->SetValue(i, std::exp(-filter_util::kTwoPi * static_cast<float>(i) / 512.0f));
      a->initialised = true;
    }
    if (!b->initialised) {
      b->SetSize(filter_util::kPitchTableSize);
      for (int i = 0; i < filter_util::kPitchTableSize; ++i)
        b->SetValue(i, 2.0f * std::cos(filter_util::kTwoPi * static_cast<float>(i) / 512.0f));
      b->initialised = true;
    }
    table_a_ = a;
    table_b_ = b;
  }
  ug_base::Open();
  // This routine computes its own coefficients per sample, so none need to be set before the first
  // state change.
  SetProcessRoutine(&ug_filter_allpass::ModulatedRoutine);
  w1_ = w2_ = 0.0f;
  start_time_ = SampleClock();
  return 0;
}

void ug_filter_allpass::OnPlugStateChange(int64_t time, connector* c, state_type /*state*/) {
  const UPlug* p = c->input;
  if (p == GetPlug(PN_RESONANCE) || p == GetPlug(PN_PITCH) || p == GetPlug(PN_FREQ_SCALE))
    SetCoefficients(GetPlug(PN_PITCH)->GetSampleAtClock(),
                    GetPlug(PN_RESONANCE)->GetSampleAtClock());
  if (p == GetPlug(PN_SIGNAL)) {
    // A settle check made at the start, before "Signal" told its state, took
    // the first sample as held and preset the rest state for it; an input
    // that streams from the first sample starts from rest instead.
    if (time == start_time_ && GetPlug(PN_SIGNAL)->State() == ST_RUN) w1_ = w2_ = 0.0f;
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), ST_RUN);
  }
  if (GetPlug(PN_PITCH)->State() == ST_RUN)
    SetProcessRoutine(&ug_filter_allpass::ModulatedRoutine);
  else
    SetProcessRoutine(&ug_filter_allpass::StaticRoutine);
  // Must follow the routine choice above, because CheckSettled may replace it with SettledRoutine.
  // While settled_ is false a check is already scheduled, so no second chain of checks is started.
  if (settled_) {
    settled_ = false;
    CheckSettled();
  }
}

void ug_filter_allpass::CheckSettled() {
  if (!std::isfinite(w1_)) w1_ = 0.0f;
  if (!std::isfinite(w2_)) w2_ = 0.0f;
  if (settled_) return;
  if (GetPlug(PN_SIGNAL)->State() != ST_RUN) {
    const float x = GetPlug(PN_SIGNAL)->GetSampleAtClock();
    // The state the recursion would reach next if x stayed. Two zero states pass the second test
    // below whatever x is, so an input that is static at the start is held without a transient.
    const float o = filter_util::DenormalGuard(b1_ * w1_ + x - b2_ * w2_);
    if (o == w1_ || std::fabs(w1_ - w2_) < 1.5e-6f) {
      // The output holds the input; the states take the recursion's rest
      // value for it, so that waking with the same input goes on without a
      // step (w1 = w2 = x is not a rest state of the recursion).
      held_ = x;
      // At rest w = x + b1 w - b2 w, hence x / den. With b1 = 1, b2 = 0.5 and x = 1 the states
      // become 2 and the loop gives 2 + 0.5 * 2 - 1 * 2 = 1, the input. At 0 Hz b1 = 2 and b2 = 1
      // make den 0, so x itself is taken.
      const float den = 1.0f - b1_ + b2_;
      const float rest = den > 1e-6f ? x / den : x;
      w1_ = w2_ = std::isfinite(rest) ? rest : x;
      settled_ = true;
      ResetSleepCountdown();
      SetProcessRoutine(&ug_filter_allpass::SettledRoutine);
      return;
    }
  }
  // Looks again after one second of samples, while the input streams or the states still move.
  ScheduleCall(SampleClock() + static_cast<int64_t>(SampleRate()),
               &ug_filter_allpass::CheckSettled);
}

template <bool kModulated>
void ug_filter_allpass::Run(int offset, int count) {
  const float* in = signal_ + offset;
  const float* pitch = pitch_ + offset;
  const float* res = resonance_ + offset;
  float* out = output_ + offset;
  float w1 = w1_, w2 = w2_;
  for (int i = 0; i < count; ++i) {
    // Writes b1_ and b2_, so it has to come before they are read. The last sample's coefficients
    // stay in the members, where CheckSettled finds them.
    if constexpr (kModulated) SetCoefficients(pitch[i], res[i]);
    const float b1 = b1_, b2 = b2_;
    const float t = b1 * w1;
    const float w = filter_util::FiniteOrZero(in[i]) + t - b2 * w2;
    // The feedback coefficients reappear here in reverse order, which is what keeps the gain at 1.
    // From zero states with b1 = 1 and b2 = 0.5, an input of 1, 0, 0 gives 0.5, -0.5, 0.25.
    out[i] = w2 + b2 * w - t;
    w2 = w1;
    w1 = filter_util::DenormalGuard(w);
  }
  w1_ = filter_util::FiniteOrZero(w1);
  w2_ = filter_util::FiniteOrZero(w2);
}

void ug_filter_allpass::StaticRoutine(int offset, int count) { Run<false>(offset, count); }
void ug_filter_allpass::ModulatedRoutine(int offset, int count) { Run<true>(offset, count); }

void ug_filter_allpass::SettledRoutine(int offset, int count) {
  std::fill(output_ + offset, output_ + offset + count, held_);
  // Counts samples, not calls, and may pass below zero on the last block. The stop is then timed
  // to the first sample after this block, since the block itself is still filled.
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock() + count, ST_STOP);
  }
}
