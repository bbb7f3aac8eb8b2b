// Document halves of the patch-parameter modules. Each owns one patch
// parameter in the patch memory that serves it (its container's, or the
// nearest outer one's): the parameter keeps the value of one plug per
// program, is exported to the host under the text of the "Name" pin and
// reaches the DSP half through the parameter's messages.
//
//   ui_param_float_in2   "PatchMemFloatIn"      parameter on "Value" (float);
//                        "Min Value".."Max Value" is its range, and
//                        "Animation Position" is the value as 0..1
//   ui_param_enum_in2    "PatchMemListIn2"      parameter on "Value" (list),
//                        the list taken from the input "List Out" feeds
//   ui_param_enum_in_B   "PatchMemListIn_B"     the same without a DSP half
//   ui_param_text_in     "Patch Mem - Text in"  parameter on "Value" (text);
//                        releasing "File Dialog" asks for a file
//   ui_param_float_out2  "PatchMemFloatOut"     parameter on "Value", set by
//                        the DSP half's hidden "P"
//   ui_param_float_out_b "PatchMemFloatOutB"    parameter on "V", shown on
//                        "Value Out"
//
// Their GUI pins are CPlugFeature4 plugs; BindFeaturePlug hands them the
// module's variables (the plugs own them, the module keeps their
// addresses). The "Name" plug gets a relay that the module attaches to the
// parameter's name variable at Init, so both always show the same text.
// GUI thread only.
#pragma once

#include "document/ug.h"

class ui_param_module : public CUG {
 public:
  ui_param_module() = default;
  ui_param_module(Module_Info* type, int name_pin, int parameter_pin);

  // CUG::Init, then the parameter of the parameter pin's plug (found in the
  // patch memory, or made) and the name relay on its name: a loaded
  // module's "Name" text names the parameter when it is not empty.
  void Init(bool loaded) override;
  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  // The user deletes the module: its parameter leaves the patch memory
  // first (it would keep the address of a plug that is gone).
  void Delete() override;

  PatchParameter_base* GetParameter() const { return parameter_; }
  CPlug2* ParameterPlug();

 protected:
  // A module variable for a pin, given to the plug, started from the
  // plug's stored value text.
  template <class V>
  V* BindVariable(CPlug2* plug, V* variable);
  // Called after the parameter is bound.
  virtual void OnParameterBound() {}

  // The value, position, minimum and maximum pins of a float module with a
  // range, in that order, and the members that keep their variables.
  using FloatVariable = variable_addin<float, MetaData_float>;
  struct FloatRangePin {
    int pin;
    FloatVariable** variable;
  };
  // Binds `plug` when it is one of the four range pins (the maximum starts
  // at 10), else as this class binds its own pins.
  void BindFloatRangePlug(int pin_index, CPlug2* plug, const FloatRangePin (&pins)[4]);

  int name_pin_ = 0;
  int parameter_pin_ = 1;
  PatchParameter_base* parameter_ = nullptr;
  control_relay<CString, MetaData_filename>* name_relay_ = nullptr;
};

// The position p of v between lo and hi: (v - lo) / (hi - lo), not below 0
// when lo < hi, else not above 1; lo == hi gives 0.
float ValuePosition(float v, float lo, float hi);

class ui_param_float_in2 : public ui_param_module {
  DECLARE_SERIAL(ui_param_float_in2)
 public:
  enum Pin { PIN_NAME = 0, PIN_VALUE, PIN_POSITION, PIN_MIN, PIN_MAX, PIN_VALUE_OUT };
  ui_param_float_in2() : ui_param_module(nullptr, PIN_NAME, PIN_VALUE) {}
  explicit ui_param_float_in2(Module_Info* type) : ui_param_module(type, PIN_NAME, PIN_VALUE) {}

  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;

  variable_addin<float, MetaData_float>* Value() const { return value_; }
  variable_addin<float, MetaData_float>* Position() const { return position_; }
  variable_addin<float, MetaData_float>* Minimum() const { return min_; }
  variable_addin<float, MetaData_float>* Maximum() const { return max_; }

 protected:
  void OnParameterBound() override;

 private:
  void ApplyRange();

  variable_addin<float, MetaData_float>* value_ = nullptr;
  variable_addin<float, MetaData_float>* position_ = nullptr;
  variable_addin<float, MetaData_float>* min_ = nullptr;
  variable_addin<float, MetaData_float>* max_ = nullptr;
  bool updating_ = false;
};

class ui_param_enum_in2 : public ui_param_module {
  DECLARE_SERIAL(ui_param_enum_in2)
 public:
  enum Pin { PIN_NAME = 0, PIN_VALUE, PIN_LIST_OUT };
  ui_param_enum_in2() : ui_param_module(nullptr, PIN_NAME, PIN_VALUE) {}
  explicit ui_param_enum_in2(Module_Info* type) : ui_param_module(type, PIN_NAME, PIN_VALUE) {}

  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  // 27: the list of "List Out" changed; 47: take the plug's value.
  int AnswerPlugQuery(CPlug2* plug, CPlug2* asking, int code) override;

  variable_addin<short, MetaData_enum>* Value() const { return value_; }

 protected:
  void OnParameterBound() override;

 private:
  variable_addin<short, MetaData_enum>* value_ = nullptr;
  bool loaded_ = false;
};

// Without a DSP half, its value reaches the list input wired to "List Out"
// on the GUI side: the plug's control follows the value, and a change of
// that input comes back as the value.
class ui_param_enum_in_B : public ui_param_enum_in2 {
  DECLARE_SERIAL(ui_param_enum_in_B)
 public:
  ui_param_enum_in_B() = default;
  explicit ui_param_enum_in_B(Module_Info* type) : ui_param_enum_in2(type) {}

  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;
  control_addin<short, MetaData_enum>* ListOut() const { return list_out_; }

 private:
  control_addin<short, MetaData_enum>* list_out_ = nullptr;  // owned by its plug
};

class ui_param_text_in : public ui_param_module {
  DECLARE_SERIAL(ui_param_text_in)
 public:
  enum Pin { PIN_VALUE = 0, PIN_TEXT_OUT, PIN_FILE_DIALOG, PIN_NAME };
  ui_param_text_in() : ui_param_module(nullptr, PIN_NAME, PIN_VALUE) {}
  explicit ui_param_text_in(Module_Info* type) : ui_param_module(type, PIN_NAME, PIN_VALUE) {}

  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;

  variable_addin<CString, MetaData_filename>* Value() const { return value_; }

 private:
  variable_addin<CString, MetaData_filename>* value_ = nullptr;
  bool file_dialog_ = false;
};

class ui_param_float_out2 : public ui_param_module {
  DECLARE_SERIAL(ui_param_float_out2)
 public:
  enum Pin { PIN_NAME = 0, PIN_VALUE, PIN_P, PIN_VALUE_IN, PIN_POSITION, PIN_MIN, PIN_MAX };
  ui_param_float_out2() : ui_param_module(nullptr, PIN_NAME, PIN_VALUE) {}
  explicit ui_param_float_out2(Module_Info* type) : ui_param_module(type, PIN_NAME, PIN_VALUE) {}

  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;

  variable_addin<float, MetaData_float>* Value() const { return value_; }
  variable_addin<float, MetaData_float>* Position() const { return position_; }

 protected:
  void OnParameterBound() override;

 private:
  variable_addin<float, MetaData_float>* value_ = nullptr;
  variable_addin<float, MetaData_float>* position_ = nullptr;
  variable_addin<float, MetaData_float>* min_ = nullptr;
  variable_addin<float, MetaData_float>* max_ = nullptr;
};

class ui_param_float_out_b : public ui_param_module {
  DECLARE_SERIAL(ui_param_float_out_b)
 public:
  enum Pin { PIN_NAME = 0, PIN_VALUE_OUT, PIN_P, PIN_VALUE_IN, PIN_V };
  ui_param_float_out_b() : ui_param_module(nullptr, PIN_NAME, PIN_V) {}
  explicit ui_param_float_out_b(Module_Info* type) : ui_param_module(type, PIN_NAME, PIN_V) {}

  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;

 private:
  variable_addin<float, MetaData_float>* v_ = nullptr;
  control_addin<float, MetaData_float>* value_out_ = nullptr;
};
