// ug_control_plugs ("Control Plugs"): the DSP half of a module whose plugs
// the user adds. It keeps a running average of every audio input and, about
// ten times a second, marks the averages that moved and asks its document
// side for a GUI refresh; text inputs are handed to the document side as
// they change. After every audio input went static it reports once more
// and sleeps until a plug changes. Audio thread, except building; the
// monitored records are read by the GUI thread during the refresh it asked
// for (single 32-bit values and flags, no lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_base.h"

// What the document side offers for text inputs (audio thread; must not
// block or allocate). False when the text could not be taken now.
class ControlPlugsTextSink {
 public:
  virtual ~ControlPlugsTextSink() = default;
  virtual bool QueueStringValue(int plug_index, const std::string& text) = 0;
};

class ug_control_plugs : public ug_base {
 public:
  struct monitored_input {
    UPlug* plug = nullptr;
    float average = 0.0f;
    float reported = 0.0f;
    std::atomic<bool> changed{false};
    int plug_index = 0;
  };

  static constexpr float kReportThreshold = 0.00001f;

  ug_control_plugs();
  ~ug_control_plugs() override;
  ug_base* Create() override { return new ug_control_plugs(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void SetupPlugs() override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void AverageRoutine(int offset, int count);
  void PeriodicCheck();

  // Building only: where text inputs go (the document side).
  void SetTextSink(ControlPlugsTextSink* sink) { text_sink_ = sink; }
  std::vector<monitored_input*>& MonitoredInputs() { return inputs_; }
  int CheckInterval() const { return check_interval_; }

 private:
  void UpdateActivity();
  void HandTextOver(UPlug* plug);

  int16_t report_rate_ = 10;
  bool all_inputs_static_ = false;
  bool stop_ = false;
  bool check_scheduled_ = false;
  bool text_retry_ = false;
  int check_interval_ = 4410;
  float* unused_out_ = nullptr;
  std::vector<monitored_input*> inputs_;
  ControlPlugsTextSink* text_sink_ = nullptr;
};
