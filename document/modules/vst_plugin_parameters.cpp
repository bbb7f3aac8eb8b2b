// Hosted plug-in parameters: the values live in the hosted plug-in.
#include "document/modules/vst_plugin_parameters.h"

#include <cstdio>

#include "document/modules/vst_plugin.h"
#include "engine/conversion.h"

namespace {

// Returns null when there is no module or no plug-in is loaded. Callers test for that, so reads
// fall back to 0 and writes to the plug-in are dropped.
AEffect* LoadedEffect(Ctl_VST_Plugin* module) {
  return module != nullptr && module->Wrapper().IsLoaded() ? module->Wrapper().Effect() : nullptr;
}

}  // namespace

bool parameter_vst::IsHostAutomatable() { return module_->Wrapper().CanBeAutomated(index_); }

void parameter_vst::SetMidiControllerId(int id) {
  // The id is stored before the update so that a map rebuilt from the bindings already sees the
  // new assignment.
  binding_.controller.store(id);
  module_->UpdateAutomationMap();
}

float parameter_vst::GetNormalised() {
  AEffect* e = LoadedEffect(module_);
  return e != nullptr ? e->getParameter(e, index_) : 0.0f;
}

void parameter_vst::SetNormalised(float x) {
  if (AEffect* e = LoadedEffect(module_)) e->setParameter(e, index_, x);
  // Sent even when no plug-in took the value.
  NotifyValueChanged();
}

CString parameter_vst::GetUnitLabel() { return CString(module_->Wrapper().GetParamLabel(index_)); }

CString parameter_vst::GetValueText() {
  char text[64];
  // Six decimals of the raw value, so 0.5 gives "0.500000". Even the largest float needs fewer
  // than 64 characters.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(GetNormalised()));
  return CString(text);
}

CString parameter_vst::GetDisplayText() {
  return CString(module_->Wrapper().GetParamDisplay(index_));
}

// Expects the plain number that GetValueText writes, not the plug-in's own display text.
void parameter_vst::SetValueText(const CString& text) {
  if (AEffect* e = LoadedEffect(module_))
    e->setParameter(e, index_, static_cast<float>(StringToDouble(text.view())));
}

CString parameter_vst::GetName() { return CString(module_->Wrapper().GetParamName(index_)); }

CString parameter_vst_xtra::GetValueText() {
  switch (index_) {
    case kProgram: {
      char text[16];
      std::snprintf(text, sizeof text, "%d", module_->GetCurrentProgram());
      return CString(text);
    }
    case kProgramName:
      return module_->GetCurrentProgramName();
    default:
      return CString();
  }
}

// Not the hosted parameter's display text: the program's own value.
CString parameter_vst_xtra::GetDisplayText() { return GetValueText(); }

void parameter_vst_xtra::SetValueText(const CString& text) {
  switch (index_) {
    case kProgram:
      // Parsed as base 10, so "12" selects program 12, counted from zero.
      module_->SelectProgram(static_cast<int>(StringToInt(text.view(), 10)));
      break;
    case kProgramName:
      module_->SetCurrentProgramName(text);
      break;
    default:
      break;
  }
}

CString parameter_vst_xtra::GetName() {
  switch (index_) {
    case kProgram:
      return "Program";
    case kProgramName:
      return "Program Name";
    default:
      return "???";
  }
}

int parameter_vst_xtra::GetDataType() {
  return index_ == kProgram ? datatype::kEnum : datatype::kText;
}

CString parameter_vst_xtra::GetEnumList() {
  return index_ == kProgramName ? HostedProgramNameList(module_->Wrapper()) : CString();
}

// Programs count from zero: 128 programs give 127, and a count of 0 gives -1.
int parameter_vst_xtra::GetMax() { return module_->Wrapper().GetNumPrograms() - 1; }

// Names "Lead", "Bass" and "Pad" give "Lead=0,Bass,Pad". With an empty first name the list starts
// at the comma: ",Bass,Pad". Without programs it is empty.
CString HostedProgramNameList(VST_Wrapper& wrapper) {
  const int count = wrapper.GetNumPrograms();
  if (count <= 0) return CString();
  std::string list = wrapper.GetCachedProgramName(0);
  if (!list.empty()) list += "=0";
  for (int i = 1; i < count; ++i) list += "," + wrapper.GetCachedProgramName(i);
  return CString(list);
}

// Skipping here too lets a walk start past leading null slots; if every slot is null, IsDone holds
// at once.
void it_parameter_vst::First() {
  index_ = 0;
  Skip();
}

void it_parameter_vst::Next() {
  ++index_;
  Skip();
}

// Stops at the next filled slot or at the array's end. The bound is tested first, so no slot past
// the end is read.
void it_parameter_vst::Skip() {
  while (index_ < array_->size() && (*array_)[index_] == nullptr) ++index_;
}
