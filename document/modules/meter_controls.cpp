// Meter controls: the display value copied from the DSP half.
#include "document/modules/meter_controls.h"

#include <cmath>

#include "document/plug.h"
#include "engine/conversion.h"
#include "modules/control/analysis/meter_display.h"

// Takes the reading of the DSP half on a refresh, passes it through the class's Convert and keeps
// the result in display_value_. The same number is then stored as the text of patch 0 and the
// change is reported, so text and value agree.
IMPLEMENT_SERIAL(Ctl_LED, CControl, 1)
IMPLEMENT_SERIAL(Ctl_PeakMeter, CControl, 1)
IMPLEMENT_SERIAL(Ctl_VoltMeter, CControl, 1)

Ctl_Meter::Ctl_Meter() {
  patch_count_ = 1;
  SetValueType(ControlValueType::kDouble);
}

Ctl_Meter::Ctl_Meter(Module_Info* type) : CControl(type) {
  patch_count_ = 1;
  SetValueType(ControlValueType::kDouble);
}

void Ctl_Meter::Refresh() {
  const auto* source = dynamic_cast<const MeterDisplaySource*>(dsp_);
  if (source == nullptr) return;
  display_value_ = Convert(source->GetDisplayValue());
  StorePatchValueText(0, CString(FloatToString(display_value_)));
  OnPatchValueChanged(true);
}

float Ctl_Meter::GetNormalised() {
  if (GetValueType() != ControlValueType::kDouble) return CControl::GetNormalised();
  // Returned as Convert left it, without limiting to 0..1.
  return display_value_;
}

float Ctl_VoltMeter::Convert(float twin_value) {
  CPlug2* mode = FindPlug(CString("Mode"));
  const bool rms = mode != nullptr && StringToInt(mode->GetValueText().view()) == 1;
  // In RMS mode a mean square of 0.25 gives a root of 0.5 and a reading of 5. fmax turns a
  // negative value or NaN into 0 before the root.
  const float reading = rms ? std::sqrt(std::fmax(twin_value, 0.0f)) : twin_value;
  return reading * 10.0f;
}

CString Ctl_VoltMeter::GetReadoutText(int /*patch*/) {
  const float v = display_value_;
  const char* format = v < 1.0f ? "%.3f" : v < 100.0f ? "%.2f" : "%.1f";
  CString text;
  text.Format(format, static_cast<double>(v));
  return text;
}
