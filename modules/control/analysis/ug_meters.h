// Meter modules, DSP side: "LED Indicator" lights when its input exceeds a
// threshold, "Peak Meter" shows the positive peak (decibel-like or linear)
// with a falling display, "Volt Meter" an averaged DC or mean-square value.
// A display tick publishes the displayed value when it changed and asks for
// a GUI refresh; the panel control reads Displayed() when the GUI thread
// handles the refresh. The value is one float written whole (atomic), so no
// lock is needed. Audio thread, except Displayed() (any thread).
#pragma once

#include <atomic>

#include "engine/ug_base.h"
#include "modules/control/analysis/meter_display.h"

// The value a meter shows, read by its panel control.
class meter_display : public MeterDisplaySource {
 public:
  float Displayed() const { return displayed_.load(std::memory_order_acquire); }
  float GetDisplayValue() const override { return Displayed(); }

 protected:
  void Publish(float v) { displayed_.store(v, std::memory_order_release); }
  std::atomic<float> displayed_{0.0f};
};

class ug_led : public ug_base, public meter_display {
 public:
  enum Mode : int16_t { MODE_LED = 0, MODE_PEAK = 1 };

  ug_led();
  ug_base* Create() override { return new ug_led(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void ThresholdScanRoutine(int start, int count);
  void PeakScanRoutine(int start, int count);
  void LedTick();
  void PeakTick();

  int TickPeriod() const { return tick_period_; }

 protected:
  int16_t mode_ = MODE_LED;
  int16_t response_ = 0;  // peak meter: 0 "Decibel", 1 "Linear"
  float* in_buffer_ = nullptr;
  bool stop_pending_ = false;
  bool timer_running_ = false;
  float level_ = 0.0f;
  process_func scan_routine_ = nullptr;
  member_func tick_function_ = nullptr;
  int tick_period_ = 0;
  float* threshold_ = nullptr;
  int16_t appearance_ = 0;
  midi_input midi_in_;
  midi_output midi_out_;
};

class ug_peak_meter : public ug_led {
 public:
  ug_peak_meter() { mode_ = MODE_PEAK; }
  ug_base* Create() override { return new ug_peak_meter(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_volt_meter : public ug_base, public meter_display {
 public:
  enum Mode : int16_t { MODE_DC = 0, MODE_AC_RMS = 1 };
  enum PlugIndex { PN_IN = 0, PN_MODE, PN_RATE };

  ug_volt_meter();
  ug_base* Create() override { return new ug_volt_meter(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void DcRoutine(int start, int count);
  void RmsRoutine(int start, int count);
  void VoltTick();
  float Average() const { return average_; }

 private:
  void SelectRoutine();
  int TickPeriod();

  int16_t mode_ = MODE_DC;
  int16_t update_rate_ = 0;
  bool stop_pending_ = false;
  bool timer_running_ = false;
  float average_ = 0.0f;
  float* in_buffer_ = nullptr;
  midi_input midi_in_;
  midi_output midi_out_;
};
