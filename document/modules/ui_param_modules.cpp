// Document halves of the patch-parameter modules.
#include "document/modules/ui_param_modules.h"

#include <memory>

#include "document/document_services.h"
#include "document/plug.h"
#include "document/plug_family.h"
#include "engine/conversion.h"
#include "params/patch_manager.h"

// Binds the parameter modules' pins to variables, ties each module to its patch parameter and
// carries changes between the variables. BindFeaturePlug has to run first: it creates the
// variables that Init, through OnParameterBound, and the change handlers work on. Those handlers
// test their pointers for null, because a pin that was not bound leaves its member empty.
// Variables and controls belong to their plugs; the modules hold bare addresses.
IMPLEMENT_SERIAL(ui_param_float_in2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_enum_in2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_enum_in_B, CUG, 1)
IMPLEMENT_SERIAL(ui_param_text_in, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_out2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_out_b, CUG, 1)

float ValuePosition(float v, float lo, float hi) {
  // Equal ends would divide by zero below, so they give 0 for any v.
  if (lo == hi) return 0.0f;
  // The formula also serves a reversed range: with lo 10 and hi 0, v 7.5 gives -2.5 / -10 = 0.25.
  const float p = (v - lo) / (hi - lo);
  // Each case limits the end with the smaller number. With 0..10, v -5 gives -0.5 and returns 0,
  // while v 15 returns 1.5; with 10..0, v -5 gives 1.5 and returns 1.
  if (lo < hi) return p > 0.0f ? p : 0.0f;
  return p < 1.0f ? p : 1.0f;
}

// ---- common part

ui_param_module::ui_param_module(Module_Info* type, int name_pin, int parameter_pin)
    : CUG(type), name_pin_(name_pin), parameter_pin_(parameter_pin) {}

// The plug is found by pin index, not by its place in plugs_; null when the module has no such
// plug.
CPlug2* ui_param_module::ParameterPlug() {
  for (CPlug2* p : plugs_)
    if (p->GetPinIndex() == parameter_pin_) return p;
  return nullptr;
}

template <class V>
V* ui_param_module::BindVariable(CPlug2* plug, V* variable) {
  // The stored text is written while the variable is still unbound, so the plug receives one that
  // already holds its value. From the next line on the plug owns it, and the returned address is
  // valid only as long as the plug keeps it.
  SetFeatureValueText(variable, plug->GetStoredValueText(), true);
  plug->SetBoundVariable(std::unique_ptr<generic_feature>(variable));
  return variable;
}

void ui_param_module::BindFeaturePlug(int pin_index, CPlug2* plug) {
  if (pin_index != name_pin_) return;
  // The relay starts unattached, since parameter_ is not known until Init.
  name_relay_ = new control_relay<CString, MetaData_filename>();
  plug->SetBoundVariable(std::unique_ptr<generic_feature>(name_relay_));
}

void ui_param_module::BindFloatRangePlug(int pin_index, CPlug2* plug,
                                         const FloatRangePin (&pins)[4]) {
  // p must stay a reference: the address comparison below recognises the fourth entry, the
  // maximum, by its place in the array.
  for (const FloatRangePin& p : pins) {
    if (p.pin != pin_index) continue;
    *p.variable = BindVariable(
        plug, &p == &pins[3] ? new FloatVariable(this, 10.0f) : new FloatVariable(this));
    return;
  }
  // The qualified name bypasses virtual dispatch. A plain call would reach the derived override,
  // which calls this method again without end.
  ui_param_module::BindFeaturePlug(pin_index, plug);
}

void ui_param_module::Init(bool loaded) {
  CUG::Init(loaded);
  CPatchManager* manager = GetPatchManager();
  CPlug2* plug = ParameterPlug();
  if (manager == nullptr || plug == nullptr) return;
  parameter_ = manager->GetOrCreateParameter(plug, 0);
  if (parameter_ == nullptr) return;
  // An attached relay is left alone, so running Init again does not write the stored name over the
  // current one.
  if (name_relay_ != nullptr && !name_relay_->IsAttached()) {
    CString name;
    for (CPlug2* p : plugs_)
      if (p->GetPinIndex() == name_pin_) name = p->GetStoredValueText();
    name_relay_->Attach(&parameter_->NameVariable());
    // An empty stored text is not written, which leaves the parameter the name it already has.
    if (!name.IsEmpty()) name_relay_->SetValue(name);
  }
  OnParameterBound();
}

void ui_param_module::Delete() {
  // The parameter is removed while the plugs still exist, so this must stay ahead of CUG::Delete.
  if (CPatchManager* manager = GetPatchManager()) manager->RemoveParametersOf(this);
  parameter_ = nullptr;
  CUG::Delete();
}

// ---- PatchMemFloatIn

void ui_param_float_in2::BindFeaturePlug(int pin_index, CPlug2* plug) {
  BindFloatRangePlug(
      pin_index, plug,
      {{PIN_VALUE, &value_}, {PIN_POSITION, &position_}, {PIN_MIN, &min_}, {PIN_MAX, &max_}});
}

// Passes the two limits on as the value's metadata; runs once the parameter is bound and again
// after either limit changes.
void ui_param_float_in2::ApplyRange() {
  if (value_ == nullptr || min_ == nullptr || max_ == nullptr) return;
  value_->SetRange(min_->Value(), max_->Value());
  value_->OnMetaDataChanged();
}

void ui_param_float_in2::OnParameterBound() { ApplyRange(); }

void ui_param_float_in2::OnFeatureChange(generic_variable* variable) {
  CUG::OnFeatureChange(variable);
  if (updating_ || value_ == nullptr || position_ == nullptr || min_ == nullptr || max_ == nullptr)
    return;
  // SetValue below can lead back into this method; the flag makes the nested call return, so value
  // and position do not keep setting each other.
  updating_ = true;
  const float lo = min_->Value(), hi = max_->Value();
  // A moved limit keeps the position and recomputes the value: position 0.25 in 0..10 is 2.5, and
  // raising the maximum to 20 makes it 5.
  if (variable == position_ || variable == min_ || variable == max_) {
    value_->SetValue(lo + position_->Value() * (hi - lo));
  } else if (variable == value_) {
    position_->SetValue(ValuePosition(value_->Value(), lo, hi));
  }
  if (variable == min_ || variable == max_) ApplyRange();
  updating_ = false;
}

// ---- PatchMemListIn2, PatchMemListIn_B

void ui_param_enum_in2::BindFeaturePlug(int pin_index, CPlug2* plug) {
  if (pin_index == PIN_VALUE) {
    value_ = BindVariable(plug, new variable_addin<short, MetaData_enum>(this));
    return;
  }
  ui_param_module::BindFeaturePlug(pin_index, plug);
}

void ui_param_enum_in2::OnParameterBound() {
  if (value_ == nullptr) return;
  for (CPlug2* p : plugs_) {
    if (p->GetPinIndex() != PIN_LIST_OUT) continue;
    // An empty list is passed over, so the value keeps the list it has.
    const CString list = p->GetEnumList();
    if (!list.IsEmpty()) value_->SetEnumList(list);
  }
}

int ui_param_enum_in2::AnswerPlugQuery(CPlug2* plug, CPlug2* asking, int code) {
  if (value_ == nullptr || plug == nullptr ||
      (code != kQueryRefreshList && code != kQueryTakeValue))
    return CUG::AnswerPlugQuery(plug, asking, code);
  // The list goes in before the number, so that the number is set against the new list. Both codes
  // take the value; other codes go to CUG.
  if (code == kQueryRefreshList) value_->SetEnumList(plug->GetEnumList());
  value_->SetValue(static_cast<short>(StringToInt(plug->GetValueText().view(), 10)));
  return 0;
}

void ui_param_enum_in_B::BindFeaturePlug(int pin_index, CPlug2* plug) {
  auto* feature_plug = DYNAMIC_DOWNCAST(CPlugFeature4, plug);
  if (pin_index == PIN_LIST_OUT && feature_plug != nullptr) {
    list_out_ = new control_addin<short, MetaData_enum>(this);
    feature_plug->SetBoundControl(std::unique_ptr<generic_control>(list_out_));
    return;
  }
  ui_param_enum_in2::BindFeaturePlug(pin_index, plug);
}

void ui_param_enum_in_B::OnFeatureChange(generic_variable* variable) {
  ui_param_enum_in2::OnFeatureChange(variable);
  // Value() is the base class's variable; the control exists only if the "List Out" plug was a
  // CPlugFeature4.
  if (variable == Value() && list_out_ != nullptr) list_out_->SetValue(Value()->Value());
}

void ui_param_enum_in_B::OnControlValueChanged(generic_control* control) {
  // The wired input changed (a widget moved it, or the wire was just
  // made): the value follows.
  if (control == list_out_ && list_out_->IsAttached() && Value() != nullptr)
    Value()->SetValue(list_out_->GetValue());
}

// ---- Patch Mem - Text in

void ui_param_text_in::BindFeaturePlug(int pin_index, CPlug2* plug) {
  if (pin_index == PIN_VALUE) {
    value_ = BindVariable(plug, new variable_addin<CString, MetaData_filename>(this));
    return;
  }
  ui_param_module::BindFeaturePlug(pin_index, plug);
}

void ui_param_text_in::OnFeatureChange(generic_variable* variable) {
  CUG::OnFeatureChange(variable);
  CPlug2* button = nullptr;
  for (CPlug2* p : plugs_)
    if (p->GetPinIndex() == PIN_FILE_DIALOG) button = p;
  // The leading :: is needed because the argument named variable hides the class template. The
  // cast gives null when the button plug holds no bool variable.
  auto* pressed =
      button ? dynamic_cast<::variable<bool, MetaData_none>*>(button->GetBoundVariable()) : nullptr;
  if (pressed == nullptr || variable != pressed) return;
  const bool now = pressed->Value();
  // A button released: ask for a file of the extension the output feeds.
  if (file_dialog_ && !now && value_ != nullptr) {
    CString extension;
    for (CPlug2* p : plugs_)
      if (p->GetPinIndex() == PIN_TEXT_OUT)
        if (CPlug2* other = p->GetConnectedPlug()) extension = other->GetFileExtension();
    CString path = value_->Value();
    DocumentServices* doc = GetDocument();
    if (doc != nullptr && doc->PromptForFile(true, extension, path)) value_->SetValue(path);
  }
  // Remembers the button state for the next call: true then false is a release and opens the
  // dialog, while false after false does nothing.
  file_dialog_ = now;
}

// ---- PatchMemFloatOut

void ui_param_float_out2::BindFeaturePlug(int pin_index, CPlug2* plug) {
  BindFloatRangePlug(
      pin_index, plug,
      {{PIN_VALUE, &value_}, {PIN_POSITION, &position_}, {PIN_MIN, &min_}, {PIN_MAX, &max_}});
}

void ui_param_float_out2::OnParameterBound() {
  if (value_ == nullptr || min_ == nullptr || max_ == nullptr) return;
  value_->SetRange(min_->Value(), max_->Value());
  value_->OnMetaDataChanged();
}

// Needs no guard against re-entry, because a change of position_ is not among the cases that write
// position_.
void ui_param_float_out2::OnFeatureChange(generic_variable* variable) {
  CUG::OnFeatureChange(variable);
  if (value_ == nullptr || position_ == nullptr || min_ == nullptr || max_ == nullptr) return;
  if (variable == value_ || variable == min_ || variable == max_)
    position_->SetValue(ValuePosition(value_->Value(), min_->Value(), max_->Value()));
}

// ---- PatchMemFloatOutB

void ui_param_float_out_b::BindFeaturePlug(int pin_index, CPlug2* plug) {
  if (pin_index == PIN_V) {
    v_ = BindVariable(plug, new variable_addin<float, MetaData_float>(this));
    v_->SetRange(0.0f, 10.0f);
    return;
  }
  if (pin_index == PIN_VALUE_OUT) {
    if (auto* feature = dynamic_cast<CPlugFeature4*>(plug)) {
      auto control = std::make_unique<control_addin<float, MetaData_float>>(this);
      // The address is kept before the move hands the control to the plug.
      value_out_ = control.get();
      feature->SetBoundControl(std::move(control));
    }
    return;
  }
  ui_param_module::BindFeaturePlug(pin_index, plug);
}

void ui_param_float_out_b::OnFeatureChange(generic_variable* variable) {
  CUG::OnFeatureChange(variable);
  if (variable == v_ && v_ != nullptr && value_out_ != nullptr) value_out_->SetValue(v_->Value());
}
