// Document halves that show a value coming out of the DSP side:
//   ui_control2          a control with a "Long Name" text and feature
//                        plugs (documents may name it on its own);
//   ui_param_float_out   "Patch Parameter - Level Out": the level the DSP
//                        half publishes, in volts, dB or on a stretched VU
//                        scale, offered as features for panel widgets.
// The DSP half publishes its level through MeterDisplaySource and asks for
// a refresh. GUI thread only.
#pragma once

#include "document/control.h"

class ui_control2 : public CControl {
  DECLARE_SERIAL(ui_control2)
 public:
  ui_control2() = default;
  explicit ui_control2(Module_Info* type) : CControl(type) {}
  ~ui_control2() override;

  void Init(bool loaded) override;
  void OnFeaturesChanged() override;
  void OnPlugConnected(CLine2* wire) override;

  variable_addin<CString, MetaData_filename> long_name_{this};
};

class ui_param_float_out : public ui_control2 {
  DECLARE_SERIAL(ui_param_float_out)
 public:
  enum Scale { kVolts = 0, kDb = 1, kVuStretch = 2 };

  ui_param_float_out() {
    SetValueType(ControlValueType::kDouble);
    InitScaleList();
  }
  explicit ui_param_float_out(Module_Info* type) : ui_control2(type) {
    SetValueType(ControlValueType::kDouble);
    InitScaleList();
  }
  ~ui_param_float_out() override;

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  // Reads the level the DSP half published (nothing without one).
  void Refresh() override;
  float GetNormalised() override;
  // The position of `scaled` on the scale in use.
  float Position(float scaled);

  variable_addin<float, MetaData_float> unscaled_{this};
  variable_addin<float, MetaData_float> scaled_{this};
  variable_addin<float, MetaData_float> hi_{this, 10.0f};
  variable_addin<float, MetaData_float> lo_{this};
  variable_addin<short, MetaData_enum> scale_{this};

 private:
  void InitScaleList() { scale_.SetEnumList(CString("Volts,dB,VU Stretch (-20 to +3)")); }
  bool updating_ = false;
};
