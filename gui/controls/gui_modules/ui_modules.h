// GUI-side modules: document modules without a DSP object that compute on
// the GUI thread between widget modules, patch-parameter modules and each
// other. Inputs are variables the module owns (a wire from another
// module's output writes them); outputs are controls attached to the
// variable at the other end of the wire. A change travels both ways: a
// module answers a change of its input (forward) and of the variable
// behind its output (backward). Every variable notifies only when its
// value changes, which ends echo chains; a module that could echo its own
// writes keeps a guard flag. GUI thread only.
//
//   CUG_ui                   the base: declared features become plugs
//   ui_bitmap_frame          "Image to Frame"
//   ui_bool_splitter         "Bool Splitter"
//   ui_bools_to_enum         "Bools to List"
//   ui_enum_to_bools         "List To Bools"
//   ui_float_to_bool         "Float To Bool"
//   ui_int_to_list           "Int to List"
//   ui_text_to_float         "Text To Float"
//   ui_animation_scaler_db   "UiAnimationScaleDb" (registered pins)
//   ui_float_scaler          "UiFloatScaler" (registered pins)
//   ui_incrementor           "Increment"
//   ui_incrementor2          "Increment2"
//   ui_spring                "Spring"
//   ui_system_command        "System Command2"
#pragma once

#include "document/ug.h"

class CUG_ui : public CUG {
  DECLARE_SERIAL(CUG_ui)
 public:
  CUG_ui() = default;
  explicit CUG_ui(Module_Info* type) : CUG(type) {}

  // New: a plug per declared feature; loaded: list plugs take their list
  // again.
  void Init(bool loaded) override;
  void OnFeaturesChanged() override;

 protected:
  // A plug added at run time (spares, per-entry inputs): it makes its own
  // holder (a control for an output, a variable for an input).
  CPlug2* AddRuntimePlug(const CString& name, int pin_index, int direction, int data_type,
                         int plug_flags);
  // Plugs after the first, in list order.
  std::vector<CPlug2*> RuntimePlugs();
};

template <class T, class M>
using ui_in = variable_addin<T, M>;
template <class T, class M>
using ui_out = control_addin<T, M>;

class ui_bitmap_frame : public CUG_ui {
  DECLARE_SERIAL(ui_bitmap_frame)
 public:
  ui_bitmap_frame() = default;
  explicit ui_bitmap_frame(Module_Info* type) : CUG_ui(type) {}
  ~ui_bitmap_frame() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_in<float, MetaData_float> position_{this};
  ui_in<int, MetaData_none> frame_count_{this};
  ui_out<int, MetaData_none> frame_number_{this};
};

class ui_bool_splitter : public CUG_ui {
  DECLARE_SERIAL(ui_bool_splitter)
 public:
  ui_bool_splitter() = default;
  explicit ui_bool_splitter(Module_Info* type) : CUG_ui(type) {}
  ~ui_bool_splitter() override;
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_in<bool, MetaData_none> in_{this};
};

class ui_bools_to_enum : public CUG_ui {
  DECLARE_SERIAL(ui_bools_to_enum)
 public:
  ui_bools_to_enum() = default;
  explicit ui_bools_to_enum(Module_Info* type) : CUG_ui(type) {}
  ~ui_bools_to_enum() override;
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_out<short, MetaData_enum> value_{this};

 private:
  void UpdateInputs();
  bool loading_ = false;
};

class ui_enum_to_bools : public CUG_ui {
  DECLARE_SERIAL(ui_enum_to_bools)
 public:
  ui_enum_to_bools() = default;
  explicit ui_enum_to_bools(Module_Info* type) : CUG_ui(type) {}
  ~ui_enum_to_bools() override;
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;
  void RemovePlug(CPlug2* plug) override;

  ui_in<short, MetaData_enum> list_{this};

 private:
  void Select();
  generic_control* selected_ = nullptr;
};

class ui_float_to_bool : public CUG_ui {
  DECLARE_SERIAL(ui_float_to_bool)
 public:
  ui_float_to_bool() = default;
  explicit ui_float_to_bool(Module_Info* type) : CUG_ui(type) {}
  ~ui_float_to_bool() override;
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_in<float, MetaData_float> in_{this};
  ui_out<bool, MetaData_none> out_{this};
};

class ui_int_to_list : public CUG_ui {
  DECLARE_SERIAL(ui_int_to_list)
 public:
  ui_int_to_list() = default;
  explicit ui_int_to_list(Module_Info* type) : CUG_ui(type) {}
  ~ui_int_to_list() override;
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_in<int, MetaData_none> in_{this};
  ui_out<short, MetaData_enum> out_{this};

 private:
  void Forward();
};

class ui_text_to_float : public CUG_ui {
  DECLARE_SERIAL(ui_text_to_float)
 public:
  ui_text_to_float();
  explicit ui_text_to_float(Module_Info* type);
  ~ui_text_to_float() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_out<float, MetaData_float> value_{this};
  ui_in<CString, MetaData_filename> text_{this};
  ui_in<short, MetaData_enum> decimals_{this, -1};

 private:
  void Backward();
  bool updating_ = false;
};

class ui_animation_scaler_db : public CUG {
  DECLARE_SERIAL(ui_animation_scaler_db)
 public:
  ui_animation_scaler_db() = default;
  explicit ui_animation_scaler_db(Module_Info* type) : CUG(type) {}
  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnControlValueChanged(generic_control* control) override;
  // The animation position of a level in dB (three straight pieces).
  static float PositionOfDb(float db);

  ui_in<float, MetaData_float>* position_ = nullptr;  // owned by its plug
  ui_out<float, MetaData_float>* db_ = nullptr;       // owned by its plug
};

class ui_float_scaler : public CUG {
  DECLARE_SERIAL(ui_float_scaler)
 public:
  ui_float_scaler() = default;
  explicit ui_float_scaler(Module_Info* type) : CUG(type) {}
  void Init(bool loaded) override;
  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnControlValueChanged(generic_control* control) override;

  // Owned by their plugs.
  ui_in<float, MetaData_float>* in_ = nullptr;
  ui_in<float, MetaData_float>* multiply_ = nullptr;
  ui_in<float, MetaData_float>* add_ = nullptr;
  ui_out<float, MetaData_float>* out_ = nullptr;

 private:
  void Forward();
};

// The stepping rule of "Increment" and "Increment2".
void StepListValue(control_addin<short, MetaData_enum>& value, bool up, bool wrap);

class ui_incrementor : public CUG_ui {
  DECLARE_SERIAL(ui_incrementor)
 public:
  ui_incrementor() = default;
  explicit ui_incrementor(Module_Info* type) : CUG_ui(type) {}
  ~ui_incrementor() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_out<short, MetaData_enum> value_{this};
  ui_out<bool, MetaData_none> increment_{this};
  ui_out<bool, MetaData_none> decrement_{this};
  variable<bool, MetaData_none> wrap_;
};

class ui_incrementor2 : public CUG_ui {
  DECLARE_SERIAL(ui_incrementor2)
 public:
  ui_incrementor2() = default;
  explicit ui_incrementor2(Module_Info* type) : CUG_ui(type) {}
  ~ui_incrementor2() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;

  ui_out<short, MetaData_enum> value_{this};
  ui_in<bool, MetaData_none> increment_{this};
  ui_in<bool, MetaData_none> decrement_{this};
  variable<bool, MetaData_none> wrap_;
};

class ui_spring : public CUG_ui {
  DECLARE_SERIAL(ui_spring)
 public:
  ui_spring() = default;
  explicit ui_spring(Module_Info* type) : CUG_ui(type) {}
  ~ui_spring() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  ui_out<float, MetaData_float> value_{this};
  ui_out<bool, MetaData_none> mouse_down_{this};
  variable<float, MetaData_float> reset_value_;
};

class ui_system_command : public CUG_ui {
  DECLARE_SERIAL(ui_system_command)
 public:
  static constexpr const char* kCommands = ",edit,explore,find,open,print,properties";

  ui_system_command();
  explicit ui_system_command(Module_Info* type);
  ~ui_system_command() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;

  ui_in<bool, MetaData_none> trigger_{this};
  ui_in<short, MetaData_enum> command_{this};
  ui_in<CString, MetaData_filename> filename_{this};
  // The verb asked for last ("" for the default action).
  const std::string& LastVerb() const { return last_verb_; }

 private:
  std::string last_verb_;
};
