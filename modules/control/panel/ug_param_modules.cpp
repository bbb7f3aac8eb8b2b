// Patch-parameter pass-through modules.
#include "modules/control/panel/ug_param_modules.h"

namespace {
constexpr uint32_t kGuiPlug = IO_GUI_PLUG;
constexpr uint32_t kParameterIn = IO_PARAMETER | IO_GUI_PLUG;  // set from a patch parameter
constexpr uint32_t kParameterOut = IO_PARAMETER2 | 0x100;      // hidden, reports to one
}  // namespace

template <class T, int32_t kDataType>
void ug_param_pass_through<T, kDataType>::BindPlugVariable(int, UPlug* plug) {
  if (plug == nullptr || plug->DataType() != kDataType) return;
  plug->SetValuePtr(&value_);
  plug->SetBufferMember(nullptr);
  if (plug->Direction() == DR_OUT) output_ = plug;
}

template <class T, int32_t kDataType>
void ug_param_pass_through<T, kDataType>::OnPlugStateChange(int64_t, connector*, state_type) {
  // Plugs made from descriptors (voice clones) were not bound one by one.
  if (output_ == nullptr) {
    for (UPlug* p : plugs_)
      if (p->Direction() == DR_OUT && p->DataType() == kDataType) output_ = p;
  }
  // The new value already sits in the shared variable.
  if (output_ != nullptr) output_->TransmitState(SampleClock(), ST_STATIC);
}

template class ug_param_pass_through<float, DT_FLOAT>;
template class ug_param_pass_through<int16_t, DT_ENUM>;
template class ug_param_pass_through<std::string, DT_TEXT>;

// The float and enum descriptors serve plugs made from them (voice clones);
// the document build takes the registered pins and binds them above.

// ---- float in

void ug_param_float_in2::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&value_, 0, "Value", DR_IN, DT_FLOAT, "", "", kParameterIn, "", nullptr);
  list.emplace_back(&value_, 0, "Value Out", DR_OUT, DT_FLOAT, "", "", 0, "", nullptr);
}

int ug_param_float_in2::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

// ---- enum in

ug_param_enum_in2::ug_param_enum_in2() { SetProcessRoutine(&ug_base::SleepRoutine); }

void ug_param_enum_in2::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&value_, 0, "Value", DR_IN, DT_ENUM, "", "", kParameterIn, "", nullptr);
  list.emplace_back(&value_, 0, "List Out", DR_OUT, DT_ENUM, "", "", 0, "", nullptr);
}

// ---- text in

ug_param_text_in::ug_param_text_in() { SetProcessRoutine(&ug_base::SleepRoutine); }

void ug_param_text_in::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&value_, 0, "Value", DR_IN, DT_TEXT, "", "", kParameterIn, "", nullptr);
  list.emplace_back(&value_, 0, "Text Out", DR_OUT, DT_TEXT, "", "", 0, "", nullptr);
  list.emplace_back(&file_dialog_, 0, "File Dialog", DR_IN, DT_BOOL, "", "", kGuiPlug, "", nullptr);
  list.emplace_back(nullptr, 0, "Name", DR_IN, DT_TEXT, "", "", kGuiPlug, "", nullptr);
}

// ---- float out

void ug_param_float_out2::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&value_, 0, "P", DR_OUT, DT_FLOAT, "", "", kParameterOut, "", nullptr);
  list.emplace_back(&value_, 0, "Value In", DR_IN, DT_FLOAT, "", "", 0, "", nullptr);
}

int ug_param_float_out2::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}
