// Monostable, random, sample-and-hold and peak follower.
#include "modules/control/utility/ug_utility.h"

#include <algorithm>
#include <cmath>

#include "engine/conversion.h"
#include "modules/control/math_logic/ug_logic.h"
#include "modules/shared/rand15.h"

namespace {
constexpr float kLogicHigh = 0.5f;  // 5 V
}  // namespace

void ug_monostable::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT, "",
                    &in_buffer_);
  list.emplace_back(nullptr, 0, "Pulse Length", DR_IN, DT_FSAMPLE, "0.1", "",
                    IO_AUDIO_INPUT_DEFAULT, "10 Volt = 1 Second", nullptr);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_buffer_);
}

// A streaming input is scanned for edges by PulseRoutine; a static one brings a single new value,
// tested at once. An event on the length input just wakes the module, since the length is read
// when a pulse starts.
void ug_monostable::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  Wake();
  if (c->input != GetPlug(PN_IN)) return;
  input_state_ = state;
  if (state == ST_RUN)
    SetProcessRoutine(&ug_monostable::PulseRoutine);
  else
    CheckTrigger(GetPlug(PN_IN)->GetSampleAtClock());
}

void ug_monostable::CheckTrigger(float x) {
  if (!SchmittTrigger(x, level_)) return;
  // The level has flipped by now even if the edge is refused, so a rise during a pulse is used up:
  // the input must fall and rise again after the pulse to start another.
  if (!level_ || output_value_ != 0.0f) return;  // falling edge, or a pulse runs
  output_value_ = kLogicHigh;
  SetProcessRoutine(&ug_monostable::PulseRoutine);
  ResetSleepCountdown();
  const int64_t now = SampleClock();
  GetPlug(PN_OUT)->TransmitState(now, ST_STATIC);
  // 1.0 (10 V) is one second; at least one sample.
  const double length =
      std::max(static_cast<double>(GetPlug(PN_LENGTH)->GetSampleAtClock()) * SampleRate(), 1.0);
  // A length of 0.1 (1 V) at 44100 Hz gives 4410 samples. The cap at 1e15 keeps the cast and the
  // sum within int64_t for huge voltages.
  pulse_end_ = now + static_cast<int64_t>(std::min(length, 1e15));
  // The pulse must end on time while the module sleeps.
  if (length > SubBlockSize()) ScheduleCall(pulse_end_, &ug_monostable::EndPulse);
}

void ug_monostable::EndPulse() {
  // The scheduled call still comes when PulseRoutine has ended the pulse first. If a new pulse has
  // started by then, its pulse_end_ lies later, so the old call leaves it alone.
  if (pulse_end_ < 0 || SampleClock() < pulse_end_) return;  // ended by the routine already
  output_value_ = 0.0f;
  pulse_end_ = -1;
  SetProcessRoutine(&ug_monostable::PulseRoutine);
  ResetSleepCountdown();
  GetPlug(PN_OUT)->TransmitState(SampleClock(), ST_STATIC);
}

// Splits the run at pulse ends and input crossings and fills each stretch with one value. With
// count 64 and a pulse ending 40 samples in, 40 samples get 0.5, EndPulse() drops the value, and
// without a crossing the next pass writes 24 zeros.
void ug_monostable::PulseRoutine(int start, int count) {
  const int64_t run_start = SampleClock();
  int done = 0;
  while (done < count) {
    int span = count - done;
    if (pulse_end_ >= 0)
      span = static_cast<int>(std::min<int64_t>(span, pulse_end_ - (run_start + done)));
    const int n = ScanToCrossing(in_buffer_ + start + done, span, level_);
    std::fill(out_buffer_ + start + done, out_buffer_ + start + done + n, output_value_);
    done += n;
    if (input_state_ < ST_RUN) CountDownToSleep(n);
    if (pulse_end_ >= 0 && run_start + done >= pulse_end_) {
      // Ends here even at the end of the run, so a countdown that ran out
      // cannot leave the pulse high.
      SetSampleClock(run_start + done);
      EndPulse();
    } else if (done < count) {
      // CheckTrigger() takes the pulse start from SampleClock(), so the clock must stand on the
      // crossing sample first.
      SetSampleClock(run_start + done);
      CheckTrigger(in_buffer_[start + done]);  // the crossing sample: the level flips
    }
  }
  // The loop moved the clock to its events; the caller gets it back at the start of the run.
  SetSampleClock(run_start);
}

void ug_random::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&trigger_, 0, "Trigger in", DR_IN, DT_BOOL, "1", "", IO_AUDIO_INPUT_DEFAULT, "",
                    nullptr);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
}

int ug_random::Open() {
  const int result = ug_base::Open();
  output_.SetPlug(GetPlug(1));
  // The process-wide generator (lock-free, unlike the C library's rand()).
  SeedProcessRand15FromClockOnce();
  return result;
}

void ug_random::Resume() {
  ug_base::Resume();
  output_.ResetStaticCountdown();
}

// A state change that leaves the trigger true draws a value; one that leaves it false keeps the
// last. Dividing by kMax brings the draw to the signal scale, where 1.0 is 10 V.
void ug_random::OnPlugStateChange(int64_t /*time*/, connector* /*c*/, state_type /*state*/) {
  if (!trigger_) return;
  const float value = static_cast<float>(ProcessRand15()) / static_cast<float>(Rand15::kMax);
  output_.SetValue(SampleClock(), value, 1);
  Wake();
  SetProcessRoutine(&ug_random::OutputRoutine);
}

void ug_random::OutputRoutine(int start, int count) {
  bool can_sleep = true;
  output_.Process(start, count, can_sleep);
  if (can_sleep) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_sample_hold::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Audio", DR_IN, DT_FSAMPLE, "8", "", IO_NO_VOICE, "", &audio_);
  list.emplace_back(nullptr, 0, "Hold", DR_IN, DT_FSAMPLE, "8", "", IO_AUDIO_INPUT_DEFAULT,
                    "Freezes input signal on leading edge", &hold_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_buffer_);
}

int ug_sample_hold::Open() {
  const int result = ug_base::Open();
  SetProcessRoutine(&ug_sample_hold::HoldRoutine);
  return result;
}

// The output can change only when the hold signal rises, so it takes over the hold input's state;
// events on the audio input are not passed on.
void ug_sample_hold::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  if (c->input == GetPlug(PN_HOLD)) GetPlug(PN_OUT)->TransmitState(time, state);
}

// A capture needs two steps: a hold sample at or below 0 arms, and the next one above 0 takes the
// audio. Hold samples 1, 0, 0.2, 0.5 from an unarmed start capture just at 0.2. The armed flag
// outlives the run, so an edge between two runs is still seen.
void ug_sample_hold::HoldRoutine(int start, int count) {
  bool armed = armed_;
  float held = held_value_;
  for (int i = start; i < start + count; ++i) {
    if (!armed) {
      armed = hold_[i] <= 0.0f;
    } else if (hold_[i] > 0.0f) {
      held = audio_[i];
      armed = false;
    }
    out_buffer_[i] = held;
  }
  armed_ = armed;
  held_value_ = held;
}

void ug_peak_det::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT,
                    "Input signal", &in_buffer_);
  list.emplace_back(nullptr, 0, "Attack", DR_IN, DT_FSAMPLE, "8", "", IO_AUDIO_INPUT_DEFAULT,
                    "Rate at which current_level rises to track input level", &attack_);
  list.emplace_back(nullptr, 0, "Decay", DR_IN, DT_FSAMPLE, "7", "", IO_AUDIO_INPUT_DEFAULT,
                    "Rate at which current_level falls to track input level", &decay_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "0", "", 0,
                    "current_level Signal", &out_buffer_);
}

int ug_peak_det::Open() {
  const int result = ug_base::Open();
  SetProcessRoutine(&ug_peak_det::StoredCoefficientRoutine);
  GetPlug(PN_OUT)->TransmitState(SampleClock(), ST_RUN);
  return result;
}

// The result is the share of the distance to the input that is kept per sample: a rate of 0.8 (8
// V) at 44100 Hz gives exp(-100 / 35280), about 0.9972. The floor prevents a division by zero and,
// for negative rates, a factor above 1 that would drive the level away from the input.
float ug_peak_det::Coefficient(float rate) const {
  // Time constant rate * sample rate / 100 samples: 1 ms per volt.
  return static_cast<float>(std::exp(-100.0 / (SampleRate() * std::max(rate, 0.001f))));
}

void ug_peak_det::OnPlugStateChange(int64_t /*time*/, connector* c, state_type /*state*/) {
  if (c->input == GetPlug(PN_ATTACK))
    attack_coef_ = Coefficient(GetPlug(PN_ATTACK)->GetSampleAtClock());
  if (c->input == GetPlug(PN_DECAY))
    decay_coef_ = Coefficient(GetPlug(PN_DECAY)->GetSampleAtClock());
  if (GetPlug(PN_ATTACK)->State() == ST_RUN || GetPlug(PN_DECAY)->State() == ST_RUN) {
    SetProcessRoutine(&ug_peak_det::ComputedCoefficientRoutine);
  } else {
    SetProcessRoutine(&ug_peak_det::StoredCoefficientRoutine);
    ResetSleepCountdown();
  }
}

namespace {
inline float Follow(float level, float x, float attack, float decay) {
  // From level 0 with input 1 and attack 0.9, the first sample gives 1 + (0 - 1) * 0.9 = 0.1 and
  // the next 0.19. A coefficient of 0 jumps straight to the input.
  level = x + (level - x) * (x > level ? attack : decay);
  return (level + 1e-18f) - 1e-18f;  // flushes tiny values to zero
}
}  // namespace

void ug_peak_det::StoredCoefficientRoutine(int start, int count) {
  float level = current_level_;
  const float a = attack_coef_;
  const float d = decay_coef_;
  for (int i = start; i < start + count; ++i) {
    level = Follow(level, std::fabs(in_buffer_[i]), a, d);
    out_buffer_[i] = level;
  }
  current_level_ = level;
}

void ug_peak_det::ComputedCoefficientRoutine(int start, int count) {
  float level = current_level_;
  for (int i = start; i < start + count; ++i) {
    attack_coef_ = Coefficient(attack_[i]);
    decay_coef_ = Coefficient(decay_[i]);
    level = Follow(level, std::fabs(in_buffer_[i]), attack_coef_, decay_coef_);
    out_buffer_[i] = level;
  }
  current_level_ = level;
}
