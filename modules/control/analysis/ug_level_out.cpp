// Level followers: ballistics, periodic checks and the two report targets.
#include "modules/control/analysis/ug_level_out.h"

#include <cmath>
#include <numbers>

namespace {
constexpr float kReportStep = 1e-8f;  // smaller moves are not reported
constexpr float kNeverReported = -1000.0f;
// The values index the rows of Modes(), and ug_volts_to_float::Report relies on the volts modes
// coming after HEADROOM.
enum Response { VU = 0, PPM, PEAK, HEADROOM, DC_FAST, DC_AVERAGE, RMS };
}  // namespace

ug_level_follower::ug_level_follower() { SetFlag(UGF_DISPLAY | UGF_NO_PROPAGATION); }

// Stores the routine without installing it; after a "Response" change, the next Check that
// reschedules itself puts it in place.
void ug_level_follower::ConfigureMode() {
  const std::span<const mode_row> modes = Modes();
  // Other values: the coefficients of "DC (Fast)", the routine of mode 0.
  mode_row row{0.0, 0.03, FOLLOW_RMS};
  if (response_ >= 0 && static_cast<size_t>(response_) < modes.size())
    row = modes[static_cast<size_t>(response_)];
  const double rate = SampleRate();
  auto c = [rate](double seconds) {
    // The share of the distance that remains after one sample: 0.1 s at 48 kHz gives exp(-1 /
    // 4800) = 0.99979. A time of 0 is handled apart, as it would divide by zero, and gives a jump.
    return seconds > 0.0 ? static_cast<float>(std::exp(-1.0 / (seconds * rate))) : 0.0f;
  };
  attack_ = c(row.attack_seconds);
  release_ = c(row.release_seconds);
  switch (row.follower) {
    case FOLLOW_NONE:
      follower_routine_ = &ug_base::EmptyRoutine;
      break;
    case FOLLOW_PEAK:
      follower_routine_ = static_cast<process_func>(&ug_level_follower::PeakRoutine);
      break;
    case FOLLOW_RMS:
      follower_routine_ = static_cast<process_func>(&ug_level_follower::RmsRoutine);
      break;
    case FOLLOW_AVERAGE:
      follower_routine_ = static_cast<process_func>(&ug_level_follower::AverageRoutine);
      break;
  }
}

void ug_level_follower::ComputeInterval() {
  // At 48 kHz and 10 Hz this is 48000 / 10.03, cut to 4785 samples. The 0.03 keeps a rate of 0
  // from dividing by zero, and the minimum of 1 makes each Check fall later than the one before.
  update_interval_ = static_cast<int>(SampleRate() / (update_rate_ + 0.03));
  if (update_interval_ < 1) update_interval_ = 1;
}

int ug_level_follower::Open() {
  const int result = ug_base::Open();
  ConfigureMode();
  ComputeInterval();
  reported_.store(kNeverReported, std::memory_order_release);
  ScheduleCall(0, &ug_level_follower::Check);
  check_scheduled_ = true;
  // One-pole low-pass at 100 Hz for the squared input, about 0.987 at 48 kHz.
  rms_coefficient_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 100.0 / SampleRate()));
  SetProcessRoutine(follower_routine_);
  return result;
}

void ug_level_follower::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  Wake();
  if (c->input == ResponsePlug()) {
    ConfigureMode();
  } else if (c->input == RatePlug()) {
    ComputeInterval();
  } else if (c->input == InputPlug() && state > ST_STOP) {
    SetProcessRoutine(follower_routine_);
    // The flag keeps a second chain of Checks from starting beside a running one; clearing stop_
    // below calls off a pending sleep.
    if (!check_scheduled_) {
      ScheduleCall(SampleClock() + update_interval_, &ug_level_follower::Check);
      check_scheduled_ = true;
    }
    stop_ = false;
  }
}

namespace {
// Rounds tiny remainders to zero: 1e-30 + 1e-18 is just 1e-18 in a float. Decaying states thus do
// not linger as slow denormals. Needs strict evaluation order; regrouped, the expression is merely
// x.
inline float Flush(float x) { return (x + 1e-18f) - 1e-18f; }
}  // namespace

void ug_level_follower::PeakRoutine(int start, int count) {
  float s = state_;
  for (int i = start; i < start + count; ++i) {
    const float a = std::fabs(input_[i]);
    float d = s - a;
    // d is the distance of the old state from the new input, negative when rising. With attack_ 0
    // a step from 0.2 to 0.5 lands on 0.5 at once; a fall keeps the fraction release_ of the
    // distance.
    d *= d < 0.0f ? attack_ : release_;
    s = Flush(a + d);
  }
  state_ = s;
}

void ug_level_follower::RmsRoutine(int start, int count) {
  float s = state_;
  float ms = mean_square_;
  for (int i = start; i < start + count; ++i) {
    const float x2 = input_[i] * input_[i];
    // Two stages: the mean square is smoothed first, then its root goes through the same attack
    // and release as in PeakRoutine.
    ms = Flush(x2 + rms_coefficient_ * (ms - x2));
    const float r = std::sqrt(ms);
    float d = s - r;
    d *= d < 0.0f ? attack_ : release_;
    s = Flush(r + d);
  }
  state_ = s;
  mean_square_ = ms;
}

void ug_level_follower::AverageRoutine(int start, int count) {
  float s = state_;
  // Keeps the sign of the input, and uses release_ for rise and fall alike.
  for (int i = start; i < start + count; ++i) s = Flush(input_[i] + (s - input_[i]) * release_);
  state_ = s;
}

void ug_level_follower::Check() {
  float level = state_;
  // No follower runs in this mode, so state_ is not kept up to date and the current sample is read
  // instead.
  if (response_ == DC_FAST) level = InputPlug()->GetSampleAtClock();
  if (response_ == HEADROOM && HeadroomFromOne()) level = 1.0f - state_;
  if (std::fabs(ReportedLevel() - level) >= kReportStep) {
    reported_.store(level, std::memory_order_release);
    stop_ = false;
    Report(level);
  }
  // Sleep takes two Checks: the last line sets stop_ once the input is not streaming, and the next
  // Check sleeps only if the level has not moved. A reported move clears stop_, so a decaying
  // level is followed until it settles.
  if (stop_) {
    check_scheduled_ = false;
    SetProcessRoutine(&ug_base::SleepRoutine);
  } else {
    SetProcessRoutine(follower_routine_);
    ScheduleCall(SampleClock() + update_interval_, &ug_level_follower::Check);
  }
  if (InputPlug()->State() != ST_RUN) stop_ = true;
}

void ug_param_float_out::DescribePlugs(InterfaceObjectArray& list) {
  // The order must match PlugIndex, through which InputPlug and its siblings find their plugs.
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Input signal", &input_);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", IO_HIDDEN, "", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", IO_HIDDEN, "", nullptr);
  list.emplace_back(&response_, 0, "Response", DR_PARAMETER, DT_ENUM, "4",
                    "VU,PPM,Peak,HeadRoom, DC (Fast), DC Average", 0, "", nullptr);
  list.emplace_back(&update_rate_, 0, "Update Rate", DR_PARAMETER, DT_ENUM, "10",
                    "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0, "", nullptr);
}

std::span<const ug_level_follower::mode_row> ug_param_float_out::Modes() const {
  // Static, so that the returned span outlives the call. The row number is the "Response" value.
  static constexpr mode_row kModes[] = {
      {0.1, 0.1, FOLLOW_RMS},   {0.017, 0.65, FOLLOW_RMS}, {0.0, 0.03, FOLLOW_PEAK},
      {0.0, 0.03, FOLLOW_PEAK}, {0.0, 0.03, FOLLOW_NONE},  {0.017, 0.65, FOLLOW_AVERAGE},
  };
  return kModes;
}

void ug_param_float_out::Report(float /*level*/) { RequestGuiUpdate(); }

void ug_volts_to_float::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Volts In", DR_IN, DT_FSAMPLE, "", "", IO_NO_VOICE, "", &input_);
  list.emplace_back(
      &response_, 0, "Response", DR_IN, DT_ENUM, "4",
      "dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0, "",
      nullptr);
  list.emplace_back(&update_rate_, 0, "Update Rate", DR_IN, DT_ENUM, "10",
                    "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0, "", nullptr);
  list.emplace_back(&output_, 0, "Float Out", DR_OUT, DT_FLOAT, "", "", 0, "", nullptr);
}

std::span<const ug_level_follower::mode_row> ug_volts_to_float::Modes() const {
  static constexpr mode_row kModes[] = {
      {0.1, 0.1, FOLLOW_RMS},   {0.017, 0.65, FOLLOW_RMS}, {0.0, 0.03, FOLLOW_PEAK},
      {0.0, 0.03, FOLLOW_PEAK}, {0.0, 0.03, FOLLOW_NONE},  {0.1, 0.1, FOLLOW_AVERAGE},
      {0.1, 0.1, FOLLOW_RMS},
  };
  return kModes;
}

void ug_volts_to_float::BindPlugVariable(int plug_index, UPlug* plug) {
  switch (plug_index) {
    case PN_IN:
      plug->SetBufferMember(&input_);
      break;
    case PN_RESPONSE:
      plug->SetValuePtr(&response_);
      break;
    case PN_RATE:
      plug->SetValuePtr(&update_rate_);
      break;
    case PN_OUT:
      plug->SetValuePtr(&output_);
      break;
    default:
      break;
  }
}

void ug_volts_to_float::Report(float level) {
  if (response_ > HEADROOM) {
    output_ = level * 10.0f;  // volts
  } else {
    // A level of 1.0 gives 10 dB and 0.5 about 3.98. The fixed -150 is also what 1e-8 yields, so
    // the curve has no jump there.
    output_ = level < 1e-8f ? -160.0f + 10.0f : 20.0f * std::log10(level) + 10.0f;
    // HeadroomFromOne() is false for this class, so level is still the peak, and 0.5 comes out as
    // -3.98.
    if (response_ == HEADROOM) output_ = -output_;
  }
  GetPlug(PN_OUT)->TransmitState(SampleClock(), ST_STATIC);
}
