/*
 * Walks a feature's control list to detach, notify or refresh its controls, reading the list
 * afresh at each step because calls made on a control may change it.
 */
#include "params/features.h"

#include <algorithm>

void generic_feature::RemoveControl(generic_control* c) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

void generic_feature::DetachAll() {
  while (!controls_.empty()) {
    generic_control* c = controls_.front();
    controls_.erase(controls_.begin());
    c->Detach();
  }
}

// Index loops: a control may detach itself (or delete a converter) while
// it is told.
void generic_variable::NotifyControls() {
  for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->OnValueChanged();
}

void generic_variable::RefreshControls() {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    generic_control* c = controls_[i];
    c->OnAttached();
    // OnAttached may have taken c out of the list, so the slot is compared again before c is used.
    if (i < controls_.size() && controls_[i] == c) c->OnValueChanged();
  }
}

bool generic_control::Attach(generic_feature* feature) {
  feature->AddControl(this);
  return true;
}

MetaData_filename* control_converter_text_float::GetMetaData() {
  static MetaData_filename shared;  // shared, empty; freed when the library unloads
  return &shared;
}

void control_converter_text_float::RemoveControl(generic_control* c) {
  variable_base<CString, MetaData_filename>::RemoveControl(c);
  // Must stay the last statement, as the object is gone afterwards. DetachAll erases entries
  // directly, so the destructor does not come back here.
  if (variable_base<CString, MetaData_filename>::Controls().empty()) delete this;
}
