// DSP halves of the patch-parameter modules. Each passes its input plug
// straight to its output plug through one shared variable: a value put on
// the input (by the container's patch parameter, a program change, host
// automation or a wire) is already in the output's variable when the
// module hears of it, so the module only announces ST_STATIC on the output
// at its sample clock and goes back to sleep.
//
//   ug_param_float_in2  ("PatchMemFloatIn")      "Value" -> "Value Out"
//   ug_param_enum_in2   ("PatchMemListIn2")      "Value" -> "List Out"
//   ug_param_text_in    ("Patch Mem - Text in")  "Value" -> "Text Out"
//   ug_param_float_out2 ("PatchMemFloatOut", "PatchMemFloatOutB")
//                                                "Value In" -> hidden "P"
//
// The float and enum modules are registered from pin tables: the document
// build makes their DSP plugs from the table and binds them here
// (BindPlugVariable). They also describe the same DSP plugs, so that voice
// clones, which are built from descriptors, share their variable the same
// way. The text module describes its plugs itself.
// Audio thread, except building.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ug_base.h"

// Shared shape: a value of type T bound to one input and one output plug.
template <class T, int32_t kDataType>
class ug_param_pass_through : public ug_base {
 public:
  static constexpr int32_t kValueType = kDataType;

  // Binds the plug to the shared value when it is a plug of the value's
  // type (the two DSP plugs of the module); other plugs keep their own.
  void BindPlugVariable(int plug_index, UPlug* plug) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  const T& Value() const { return value_; }
  // The plug that announces each new value.
  UPlug* OutputPlug() const { return output_; }

 protected:
  T value_{};
  UPlug* output_ = nullptr;
};

class ug_param_float_in2 : public ug_param_pass_through<float, DT_FLOAT> {
 public:
  enum PlugIndex { PN_VALUE = 0, PN_VALUE_OUT = 1 };
  ug_base* Create() override { return new ug_param_float_in2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
};

class ug_param_enum_in2 : public ug_param_pass_through<int16_t, DT_ENUM> {
 public:
  enum PlugIndex { PN_VALUE = 0, PN_LIST_OUT = 1 };
  ug_param_enum_in2();
  ug_base* Create() override { return new ug_param_enum_in2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_param_text_in : public ug_param_pass_through<std::string, DT_TEXT> {
 public:
  enum PlugIndex { PN_VALUE = 0, PN_TEXT_OUT = 1, PN_FILE_DIALOG = 2, PN_NAME = 3 };
  ug_param_text_in();
  ug_base* Create() override { return new ug_param_text_in(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

 private:
  bool file_dialog_ = false;  // a GUI-side pin; nothing here reads it
};

// DSP plug 0 is the hidden output "P" that the patch parameter is bound to
// (the container's watcher reports it), DSP plug 1 the input "Value In".
class ug_param_float_out2 : public ug_param_pass_through<float, DT_FLOAT> {
 public:
  enum PlugIndex { PN_P = 0, PN_VALUE_IN = 1 };
  ug_base* Create() override { return new ug_param_float_out2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
};
