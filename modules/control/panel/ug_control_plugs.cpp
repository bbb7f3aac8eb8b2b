// Control Plugs, DSP side: running averages of the audio inputs, periodic
// reports, text hand-over.
#include "modules/control/panel/ug_control_plugs.h"

#include <cmath>

#include "engine/uplug.h"

// Keeps a running average per audio input and compares it at intervals with the value last
// reported. Open collects the audio inputs and starts a chain in which each PeriodicCheck
// schedules the next. AverageRoutine updates the averages between checks. OnPlugStateChange hands
// text over at once and restarts the averaging, and the chain too if it had ended. The flags stop_
// and check_scheduled_ let the chain end when the inputs are static, without two chains ever
// running together.
ug_control_plugs::ug_control_plugs() { SetProcessRoutine(&ug_base::SleepRoutine); }

ug_control_plugs::~ug_control_plugs() {
  for (monitored_input* m : inputs_) delete m;
  inputs_.clear();
}

void ug_control_plugs::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "", DR_OUT, DT_FSAMPLE, "", "", IO_USER_NAMED | IO_BARE | IO_HIDDEN,
                    "", &unused_out_);
}

void ug_control_plugs::SetupPlugs() { AllocatePlugValues(); }

int ug_control_plugs::Open() {
  report_rate_ = 10;
  // Samples between checks: 44100 / 10 = 4410.
  check_interval_ = static_cast<int>(SampleRate()) / report_rate_;
  ug_base::Open();
  SetProcessRoutine(&ug_control_plugs::AverageRoutine);
  // Every audio input (the declared first plug is an output).
  for (int i = 0; i < PlugCount(); ++i) {
    UPlug* p = GetPlug(i);
    if (p->Direction() != DR_IN || p->DataType() != DT_FSAMPLE) continue;
    auto* m = new monitored_input;
    m->plug = p;
    m->plug_index = i;
    inputs_.push_back(m);
  }
  ScheduleCall(0, &ug_control_plugs::PeriodicCheck);
  // Marks the chain as running, so a plug change does not start a second one.
  check_scheduled_ = true;
  return 0;
}

void ug_control_plugs::AverageRoutine(int offset, int count) {
  for (monitored_input* m : inputs_) {
    const float* samples = m->plug->GetSamplePtr();
    float sum = 0.0f;
    if (samples != nullptr)
      for (int i = 0; i < count; ++i) sum += samples[offset + i];
    // Weights the block by its length against a window of 1000 samples. With a constant input of 1
    // and blocks of 100, the average goes 0, 0.1, 0.19 and so on. An input without a buffer counts
    // as silence and decays towards 0.
    m->average = (sum + static_cast<float>(1000 - count) * m->average) * 0.001f;
  }
}

void ug_control_plugs::PeriodicCheck() {
  bool any = false;
  for (monitored_input* m : inputs_) {
    if (std::fabs(m->reported - m->average) >= kReportThreshold) {
      m->reported = m->average;
      // Set after reported, with release order, so a reader that acquires the flag also sees the
      // new value.
      m->changed.store(true, std::memory_order_release);
      any = true;
    }
  }
  if (text_retry_) {
    // Cleared before the loop, because HandTextOver sets it again if the sink is still busy. The
    // flag does not say which text was refused, so every text input is offered again.
    text_retry_ = false;
    for (int i = 0; i < PlugCount(); ++i) {
      UPlug* p = GetPlug(i);
      if (p->Direction() == DR_IN && p->DataType() == DT_TEXT) HandTextOver(p);
    }
    any = true;
  }
  if (any) RequestGuiUpdate();
  // stop_ is tested here but set only at the end, so static inputs get one more interval of
  // averaging and a last report before the module sleeps.
  if (stop_) {
    check_scheduled_ = false;
    SetProcessRoutine(&ug_base::SleepRoutine);
  } else {
    SetProcessRoutine(&ug_control_plugs::AverageRoutine);
    ScheduleCall(SampleClock() + check_interval_, &ug_control_plugs::PeriodicCheck);
  }
  if (all_inputs_static_) stop_ = true;
}

void ug_control_plugs::HandTextOver(UPlug* plug) {
  const std::string* text = plug->TextValue();
  if (text_sink_ == nullptr || text == nullptr) return;
  // A busy document side takes the text at the next check.
  if (!text_sink_->QueueStringValue(plug->GetIndex(), *text)) text_retry_ = true;
}

void ug_control_plugs::OnPlugStateChange(int64_t /*time*/, connector* c, state_type /*state*/) {
  UPlug* plug = c != nullptr ? c->input : nullptr;
  // Audio plugs skip the hand-over, as their averages are reported by the periodic check; their
  // state still counts in UpdateActivity.
  if (plug != nullptr && plug->UG() == this && plug->DataType() != DT_FSAMPLE) {
    if (plug->DataType() == DT_TEXT) HandTextOver(plug);
    RequestGuiUpdate();
  }
  UpdateActivity();
}

void ug_control_plugs::UpdateActivity() {
  // Without audio inputs this stays true, and the chain ends at the second check from here.
  all_inputs_static_ = true;
  for (monitored_input* m : inputs_)
    if (m->plug->State() == ST_RUN) all_inputs_static_ = false;
  SetProcessRoutine(&ug_control_plugs::AverageRoutine);
  if (!check_scheduled_) {
    ScheduleCall(SampleClock() + check_interval_, &ug_control_plugs::PeriodicCheck);
    check_scheduled_ = true;
  }
  // Cancels a stop that an earlier check had prepared, so the full sequence runs again after this
  // change.
  stop_ = false;
}
