// Meter modules: scan routines, display ticks and the published value.
#include "modules/control/analysis/ug_meters.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLedTicksPerSecond = 6;
constexpr float kLit = 100.0f;
constexpr float kNotPublished = -1.0f;  // the first tick always publishes
constexpr float kPeakFloor = -100.0f;
constexpr float kPeakFallPerTick = -20.0f;
constexpr float kAverageLength = 1000.0f;  // samples of the volt meter's running mean
}  // namespace

ug_led::ug_led() { SetFlag(UGF_NO_PROPAGATION | UGF_DISPLAY); }

void ug_led::DescribePlugs(InterfaceObjectArray& list) {
  // The signal must stay plug 0: the ticks and OnPlugStateChange ask GetPlug(0) for its state.
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Input signal", &in_buffer_);
  list.emplace_back(nullptr, 0, "Threshold", DR_IN, DT_FSAMPLE, "3.333", "100, 0, 10, 0",
                    IO_NO_VOICE, "Voltage where light switches on", &threshold_);
  list.emplace_back(&appearance_, 0, "Appearance", DR_PARAMETER, DT_ENUM, "0", "LED", 0,
                    "Not currently Used", nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", IO_HIDDEN, "", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", IO_HIDDEN, "", nullptr);
}

void ug_peak_meter::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Input signal", &in_buffer_);
  list.emplace_back(&response_, 0, "Response", DR_IN, DT_ENUM, "0", "Decibel, Linear", 0, "",
                    nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", IO_HIDDEN, "", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", IO_HIDDEN, "", nullptr);
}

int ug_led::Open() {
  const int result = ug_base::Open();
  // The chosen pair is stored, not just installed, because the scan is switched off and on again
  // and the tick reschedules itself. PeakScanRoutine reads no threshold, so its pointer is
  // dropped.
  if (mode_ == MODE_LED) {
    scan_routine_ = static_cast<process_func>(&ug_led::ThresholdScanRoutine);
    tick_function_ = static_cast<member_func>(&ug_led::LedTick);
  } else {
    threshold_ = nullptr;
    scan_routine_ = static_cast<process_func>(&ug_led::PeakScanRoutine);
    tick_function_ = static_cast<member_func>(&ug_led::PeakTick);
  }
  SetProcessRoutine(scan_routine_);
  tick_period_ = static_cast<int>(SampleRate()) / kLedTicksPerSecond;
  Publish(kNotPublished);
  ScheduleCall(0, tick_function_);
  timer_running_ = true;
  return result;
}

void ug_led::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  Wake();
  if (c->input != GetPlug(0) || state == ST_STOP) return;
  SetProcessRoutine(scan_routine_);
  // Keeps to one chain of ticks. After a pause level_ is cleared, so that the maximum of the last
  // period before it is not shown again.
  if (!timer_running_) {
    level_ = 0.0f;
    timer_running_ = true;
    ScheduleCall(SampleClock() + tick_period_, tick_function_);
  }
  stop_pending_ = false;
}

void ug_led::ThresholdScanRoutine(int start, int count) {
  for (int i = start; i < start + count; ++i) {
    if (in_buffer_[i] > threshold_[i]) {
      // Lit at once; no more scanning in this tick period.
      SetProcessRoutine(&ug_base::EmptyRoutine);
      level_ = kLit;
      // Only the change from dark to lit is published here; LedTick handles the way back.
      if (Displayed() != kLit) {
        Publish(kLit);
        RequestGuiUpdate();
      }
      return;
    }
  }
}

// Darkens the LED after a whole period without a hit. The tick that ends a period with a hit finds
// 100 already shown, clears level_ and restarts the scan; if nothing exceeds the threshold by the
// next tick, that one publishes 0.
void ug_led::LedTick() {
  if (Displayed() != level_) {
    Publish(level_);
    RequestGuiUpdate();
  }
  if (stop_pending_) {
    timer_running_ = false;
    SetProcessRoutine(&ug_base::SleepRoutine);
  } else {
    SetProcessRoutine(scan_routine_);
    level_ = 0.0f;
    ScheduleCall(SampleClock() + tick_period_, tick_function_);
  }
  // Set after the test above, so one more period is scanned before sleep: a steady input above the
  // threshold leaves the LED lit, a quiet one leaves it dark.
  if (GetPlug(0)->State() != ST_RUN) stop_pending_ = true;
}

void ug_led::PeakScanRoutine(int start, int count) {
  float level = level_;
  // A signed maximum: negative excursions do not raise it.
  for (int i = start; i < start + count; ++i) level = std::max(level, in_buffer_[i]);
  level_ = level;
}

void ug_led::PeakTick() {
  float target;
  // Linear shows a sample of 0.5 as 50. In decibels a factor of ten is worth 22.5, so 0.05 reads
  // 67.5; silence is held at 1e-12, which would read -180 and is limited to -100.
  if (response_ == 1) {
    target = level_ * 100.0f;
  } else {
    // A peak of 5 V reads 90, 10 V about 96.8.
    target = std::max(22.5f * std::log10(std::max(2.0f * level_, 1e-12f)) + 90.0f, kPeakFloor);
  }
  // The display rises at once and falls by at most 20 per tick.
  const float step = std::max(target - Displayed(), kPeakFallPerTick);
  // Falling from 90 to a target of -100, successive ticks show 70, 50 and so on to -90, then -100.
  if (step != 0.0f) {
    Publish(Displayed() + step);
    RequestGuiUpdate();
  }
  const float x = GetPlug(0)->GetSampleAtClock();
  // Ticks go on while the current sample differs from the maximum, the display is moving or the
  // input streams. Otherwise the chain ends, and OnPlugStateChange starts it again.
  if (x != level_ || step != 0.0f || GetPlug(0)->State() == ST_RUN) {
    ScheduleCall(SampleClock() + tick_period_, tick_function_);
    level_ = x;  // the next period's maximum starts from the current sample
  } else {
    timer_running_ = false;
  }
}

ug_volt_meter::ug_volt_meter() { SetFlag(UGF_NO_PROPAGATION | UGF_DISPLAY); }

void ug_volt_meter::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Input signal", &in_buffer_);
  list.emplace_back(&mode_, 0, "Mode", DR_PARAMETER, DT_ENUM, "0", "DC,AC RMS", 0,
                    "Choose between DC Average Voltage, or AC RMS Voltage Readout", nullptr);
  // The default of 0 is not one of the listed values; TickPeriod replaces it with 2.
  list.emplace_back(&update_rate_, 0, "Update Rate", DR_PARAMETER, DT_ENUM, "0",
                    "Regular=2, Fast=5", 0, "Chooses how often the display is updated", nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", IO_HIDDEN, "", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", IO_HIDDEN, "", nullptr);
}

void ug_volt_meter::SelectRoutine() {
  if (mode_ == MODE_AC_RMS)
    SetProcessRoutine(&ug_volt_meter::RmsRoutine);
  else
    SetProcessRoutine(&ug_volt_meter::DcRoutine);
}

int ug_volt_meter::TickPeriod() {
  // Stored back in the member, and needed before the division below, which a rate of 0 would
  // break. At 48 kHz "Regular" gives 24000 samples and "Fast" 9600.
  if (update_rate_ <= 0) update_rate_ = 2;  // "Regular"
  return static_cast<int>(SampleRate()) / update_rate_;
}

int ug_volt_meter::Open() {
  const int result = ug_base::Open();
  SelectRoutine();
  Publish(kNotPublished);
  ScheduleCall(0, &ug_volt_meter::VoltTick);
  timer_running_ = true;
  return result;
}

void ug_volt_meter::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  Wake();
  // A mode change swaps the routine and leaves the ticks as they are; they are restarted by the
  // other plugs, for states other than ST_STOP.
  if (c->input == GetPlug(PN_MODE)) {
    SelectRoutine();
    return;
  }
  if (state == ST_STOP) return;
  SelectRoutine();
  if (!timer_running_) {
    timer_running_ = true;
    ScheduleCall(SampleClock() + TickPeriod(), &ug_volt_meter::VoltTick);
  }
  stop_pending_ = false;
}

// A running mean over about 1000 samples.
void ug_volt_meter::DcRoutine(int start, int count) {
  float s = 0.0f;
  for (int i = start; i < start + count; ++i) s += in_buffer_[i];
  // The block's sum stands for count of the 1000 samples: starting from 0, 96 samples of 0.5 give
  // 48 / 1000 = 0.048. The old mean weighs 1000 - count, so the formula presumes blocks of at most
  // 1000 samples.
  average_ = (s + (kAverageLength - static_cast<float>(count)) * average_) / kAverageLength;
}

// Here average_ is the mean square: a steady 0.5 settles near 0.25. VoltTick publishes it as it
// is, with no root taken.
void ug_volt_meter::RmsRoutine(int start, int count) {
  float s = 0.0f;
  for (int i = start; i < start + count; ++i) s += in_buffer_[i] * in_buffer_[i];
  average_ = (s + (kAverageLength - static_cast<float>(count)) * average_) / kAverageLength;
}

void ug_volt_meter::VoltTick() {
  const int period = TickPeriod();
  bool changed = false;
  if (Displayed() != average_) {
    Publish(average_);
    RequestGuiUpdate();
    changed = true;
  }
  // Sleeps only on a tick that found the mean unchanged, so the display follows it until it
  // settles after the input stops streaming.
  if (stop_pending_ && !changed) {
    timer_running_ = false;
    SetProcessRoutine(&ug_base::SleepRoutine);
  } else {
    SelectRoutine();
    ScheduleCall(SampleClock() + period, &ug_volt_meter::VoltTick);
  }
  // Set last, so that the mean gets at least one more period before the module sleeps.
  if (GetPlug(PN_IN)->State() != ST_RUN) stop_pending_ = true;
}
