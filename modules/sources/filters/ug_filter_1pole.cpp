// One-pole filters: coefficient from pitch, the four process routines, the
// settle check.
#include "modules/sources/filters/ug_filter_1pole.h"

#include <algorithm>
#include <cmath>

#include "engine/lookup_tables.h"
#include "modules/sources/filters/ug_filter_sv.h"

// Each sample moves a state y towards the input x by y = x + a * (y - x); the low-pass outputs y
// and the high-pass x - y. Plug changes refresh the coefficient a_, choose the process routine and
// restart the settle check if it had ended. CheckSettled then reschedules itself until a static
// input has been reached, after which SettledRoutine writes a constant until the sleep countdown
// runs out. The filter routines load y_ at the start of a run and store it at the end, so it
// carries the signal's history across routine changes.
float filter_util::PitchToHz(float v, bool volts_per_khz) {
  return volts_per_khz ? 10000.0f * v : 440.0f * std::exp2(10.0f * v - 5.0f);
}

void ug_filter_1pole::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &signal_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable",
                    &pitch_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &output_);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", IO_AUDIO_INPUT_DEFAULT,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

float ug_filter_1pole::Coefficient(float v) const {
  const bool khz = freq_scale_ == 1;
  // The table covers pitches from 0 to 1 only, so a negative one is computed: -0.1 gives 440 *
  // 2^-6 = 6.875 Hz.
  if (v < 0.0f || khz || !table_) {
    // A pitch at or below 0 Hz (or not a number) gives a = 1: the state
    // holds instead of growing.
    const float hz = filter_util::ClampHz(filter_util::PitchToHz(v, khz), 0.495f * sample_rate_);
    return std::exp(-filter_util::kTwoPi * hz / sample_rate_);
  }
  // Pitches above 1 read as 1, which is 14080 Hz or the table's 0.495 * rate ceiling if that is
  // lower.
  return table_->GetInterpolated(std::min(v, 1.0f));
}

void ug_filter_1pole::SetPitch(float v) { a_ = Coefficient(v); }

int ug_filter_1pole::Open() {
  // Kept so that OnPlugStateChange can tell a "Signal" change at the opening time, which still
  // sets the start state, from a later one, which must not disturb the running state.
  start_time_ = SampleClock();
  ScheduleCall(start_time_, &ug_filter_1pole::PresetState);
  sample_rate_ = static_cast<float>(SampleRate());
  if (ULookup* t = CreateSharedLookup(kTableName, static_cast<int32_t>(SampleRate()))) {
    // The first filter to open at this sample rate fills the table; later ones find the flag set
    // and only read it.
    if (!t->initialised) {
      t->SetSize(filter_util::kPitchTableSize);
      const float fs = sample_rate_;
      for (int i = 0; i < filter_util::kPitchTableSize; ++i) {
        // Entries lie 10/512 octave apart: entry 256 is 440 Hz and entry 512, pitch 1, is 14080
        // Hz, with one more entry beyond it.
        const float hz = std::min(440.0f * std::exp2(i * 10.0f / 512.0f - 5.0f), 0.495f * fs);
        t->SetValue(i, std::exp(-filter_util::kTwoPi * hz / fs));
      }
      t->initialised = true;
    }
    table_ = t;
  }
  ug_base::Open();
  y_ = 0.0f;
  // The modulated routines work out the coefficient for each sample, so they do not depend on a_,
  // which is still 0 before the first SetPitch.
  if (low_pass_)
    SetProcessRoutine(&ug_filter_1pole::LowPassModulatedRoutine);
  else
    SetProcessRoutine(&ug_filter_1pole::HighPassModulatedRoutine);
  return 0;
}

void ug_filter_1pole::OnVoiceWoken(int64_t note_time) {
  ScheduleCall(note_time, &ug_filter_1pole::RestartState);
}

void ug_filter_1pole::RestartState() { PresetState(); }

// The start state follows what "Signal" does at the first sample: a static
// input starts at its value, a streaming one from rest. Runs when scheduled
// and again on every "Signal" state change at that time, so the order of
// same-time events does not decide it.
void ug_filter_1pole::PresetState() {
  const UPlug* signal = GetPlug(PN_SIGNAL);
  y_ = signal->State() < ST_RUN ? signal->GetSampleAtClock() : 0.0f;
}

// The plain routines use one a_ for the whole run, which holds only while "Pitch" is not
// streaming.
void ug_filter_1pole::InstallRoutine() {
  const bool modulated = GetPlug(PN_PITCH)->State() == ST_RUN;
  if (low_pass_)
    SetProcessRoutine(modulated ? &ug_filter_1pole::LowPassModulatedRoutine
                                : &ug_filter_1pole::LowPassRoutine);
  else
    SetProcessRoutine(modulated ? &ug_filter_1pole::HighPassModulatedRoutine
                                : &ug_filter_1pole::HighPassRoutine);
}

void ug_filter_1pole::OnPlugStateChange(int64_t time, connector* c, state_type /*state*/) {
  const UPlug* p = c->input;
  // The scale matters as much as the pitch: 0.5 is 440 Hz per octave but 5000 Hz per kHz.
  if (p == GetPlug(PN_PITCH) || p == GetPlug(PN_FREQ_SCALE))
    SetPitch(GetPlug(PN_PITCH)->GetSampleAtClock());
  if (p == GetPlug(PN_SIGNAL)) {
    if (time == start_time_) PresetState();
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), ST_RUN);
  }
  // This also replaces SettledRoutine, so a settled filter starts computing again.
  InstallRoutine();
  // settled_ starts true, so the first change starts the check cycle. While it is false a check is
  // already scheduled, and a second call would leave two chains running.
  if (settled_) {
    settled_ = false;
    CheckSettled();
  }
}

void ug_filter_1pole::CheckSettled() {
  if (!std::isfinite(y_)) y_ = 0.0f;
  if (settled_) return;
  if (GetPlug(PN_SIGNAL)->State() != ST_RUN) {
    const float x = GetPlug(PN_SIGNAL)->GetSampleAtClock();
    // g is the state one more step would give; if it equals y_, rounding has stopped the approach
    // even when the gap is above 1e-6.
    const float g = (y_ - x) * a_ + x;
    if (g == y_ || std::fabs(x - y_) < 1e-6f) {
      // Taking the input's exact value removes the remaining gap from the constant output.
      y_ = x;
      settled_ = true;
      ResetSleepCountdown();
      SetProcessRoutine(&ug_filter_1pole::SettledRoutine);
      return;
    }
  }
  // Rescheduled for a streaming input too, so that a check is pending when the input becomes
  // static.
  ScheduleCall(ClockAfter(SampleRate()), &ug_filter_1pole::CheckSettled);
}

void ug_filter_1pole::LowPassRoutine(int offset, int count) {
  const float* in = signal_ + offset;
  float* out = output_ + offset;
  const float a = a_;
  float y = y_;
  for (int i = 0; i < count; ++i) {
    const float x = filter_util::FiniteOrZero(in[i]);
    // With a = 0.9, y = 0 and a steady x = 1, the state goes 0.1, 0.19, 0.271.
    y = filter_util::DenormalGuard(x + a * (y - x));
    out[i] = y;
  }
  y_ = filter_util::FiniteOrZero(y);
}

void ug_filter_1pole::HighPassRoutine(int offset, int count) {
  const float* in = signal_ + offset;
  float* out = output_ + offset;
  const float a = a_;
  float y = y_;
  for (int i = 0; i < count; ++i) {
    const float x = filter_util::FiniteOrZero(in[i]);
    y = filter_util::DenormalGuard(x + a * (y - x));
    // For the same step from 0 to 1 the output falls 0.9, 0.81, 0.729 towards 0.
    out[i] = x - y;
  }
  y_ = filter_util::FiniteOrZero(y);
}

template <bool kLowPass>
void ug_filter_1pole::ModulatedRun(int offset, int count) {
  const float* in = signal_ + offset;
  const float* pitch = pitch_ + offset;
  float* out = output_ + offset;
  // Coefficient with the members in locals: the table under 1 V/octave.
  const ULookup* t = freq_scale_ == 1 ? nullptr : table_;
  float y = y_;
  for (int i = 0; i < count; ++i) {
    const float v = pitch[i];
    const float a = t && !(v < 0.0f) ? t->GetInterpolated(std::min(v, 1.0f)) : Coefficient(v);
    const float x = filter_util::FiniteOrZero(in[i]);
    y = filter_util::DenormalGuard(x + a * (y - x));
    out[i] = kLowPass ? y : x - y;
  }
  y_ = filter_util::FiniteOrZero(y);
  // Leaves a_ at the latest pitch for CheckSettled, which can run between modulated runs; count
  // must be at least 1.
  a_ = Coefficient(pitch[count - 1]);
}

void ug_filter_1pole::LowPassModulatedRoutine(int offset, int count) {
  ModulatedRun<true>(offset, count);
}

void ug_filter_1pole::HighPassModulatedRoutine(int offset, int count) {
  ModulatedRun<false>(offset, count);
}

void ug_filter_1pole::SettledRoutine(int offset, int count) {
  std::fill(output_ + offset, output_ + offset + count, low_pass_ ? y_ : 0.0f);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
    // The stop is stamped just after this run, whose samples still belong to the running output.
    GetPlug(PN_OUTPUT)->TransmitState(SampleClock() + count, ST_STOP);
  }
}
