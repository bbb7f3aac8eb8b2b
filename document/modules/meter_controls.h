// Panel controls that show what their DSP half measures:
//   Ctl_LED        "LED Indicator": a lamp, the twin's value x 0.01;
//   Ctl_PeakMeter  "Peak Meter": a bar graph, the twin's value x 0.01;
//   Ctl_VoltMeter  "Volt Meter": a read-out in volts (AC RMS mode: the
//                  square root of the twin's mean square).
// The twin publishes its value through MeterDisplaySource and asks for a
// refresh; Refresh copies it here. The value is not kept per program and
// never goes back to the DSP half. GUI thread only.
#pragma once

#include "document/control.h"

class Ctl_Meter : public CControl {
 public:
  Ctl_Meter();
  explicit Ctl_Meter(Module_Info* type);

  void SendValueToDSP() override {}
  bool IsOutput() override { return true; }
  // Reads the twin's display value (nothing without a twin).
  void Refresh() override;
  float GetNormalised() override;
  float GetDisplayValue() const { return display_value_; }

 protected:
  // The shown value of a twin value.
  virtual float Convert(float twin_value) { return twin_value * 0.01f; }

  float display_value_ = 0.0f;
};

class Ctl_LED : public Ctl_Meter {
  DECLARE_SERIAL(Ctl_LED)
 public:
  Ctl_LED() = default;
  explicit Ctl_LED(Module_Info* type) : Ctl_Meter(type) {}
  bool IsHostAutomatable() override { return false; }
  bool IsMidiControllable() override { return false; }
};

class Ctl_PeakMeter : public Ctl_Meter {
  DECLARE_SERIAL(Ctl_PeakMeter)
 public:
  Ctl_PeakMeter() = default;
  explicit Ctl_PeakMeter(Module_Info* type) : Ctl_Meter(type) {}
  bool IsHostAutomatable() override { return true; }
  bool IsMidiControllable() override { return true; }
};

class Ctl_VoltMeter : public Ctl_Meter {
  DECLARE_SERIAL(Ctl_VoltMeter)
 public:
  Ctl_VoltMeter() = default;
  explicit Ctl_VoltMeter(Module_Info* type) : Ctl_Meter(type) {}
  bool IsHostAutomatable() override { return true; }
  bool IsMidiControllable() override { return true; }
  float GetNormalised() override { return CControl::GetNormalised(); }
  // "%.3f" below 1 (negative values too), "%.2f" below 100, else "%.1f".
  CString GetReadoutText(int patch) override;

 protected:
  float Convert(float twin_value) override;
};
