// Parameter table cells: the columns of a parameter's row as parameters.
#include "params/param_msg_map.h"

#include "engine/conversion.h"
#include "params/feature_rows.h"
#include "params/notifier.h"

// The controller list and number are read from the target first and the subscription comes last.
// Without a target the cell still exists, but its value and name read as empty and edits are
// dropped.
ParamMsgMap::ParamMsgMap(generic_parameter* target, int column)
    : target_(target), column_(column), style_(column == kController ? 4 : 0) {
  if (column_ == kController) {
    auto_id_.SetEnumList(CString(std::string(MidiControllerListText())));
    if (target_ != nullptr)
      auto_id_.SetValueQuiet(static_cast<short>(target_->GetMidiControllerId()));
  }
  if (target_ != nullptr) target_->AddListener(this);
}

ParamMsgMap::~ParamMsgMap() {
  // target_ is null here once OnNotify has seen the target go, so a target that left earlier is
  // not touched again.
  if (target_ != nullptr) target_->RemoveListener(this);
  auto_id_.DetachAll();
}

CString ParamMsgMap::GetValueText() {
  if (target_ == nullptr) return CString();
  switch (column_) {
    case kName:
      return target_->GetName();
    case kReadout:
      return target_->GetDisplayText();
    case kController:
      return CString(IntToString(target_->GetMidiControllerId()));
    case kNrpn:
      return CString(IntToString(target_->GetMidiNrpn()));
    default:
      return CString();
  }
}

void ParamMsgMap::SetValueText(const CString& text) {
  if (target_ == nullptr) return;
  switch (column_) {
    case kName:
      target_->SetName(text);
      break;
    case kController:
      target_->SetMidiControllerId(StringToInt(text.view()));
      break;
    case kNrpn: {
      // Outside the NRPN range nothing is stored.
      const int n = StringToInt(text.view());
      // The limit is what two 7-bit MIDI data bytes can carry, 127 * 128 + 127 = 16383; the text
      // "16384" leaves the old number in place.
      if (n >= 0 && n <= 16383) target_->SetMidiNrpn(n);
      break;
    }
    default:
      break;
  }
}

CString ParamMsgMap::GetName() { return target_ != nullptr ? target_->GetName() : CString(); }

CString ParamMsgMap::GetLabel() {
  switch (column_) {
    case kName:
      return CString("Parameter Name");
    case kReadout:
      return target_ != nullptr ? target_->GetLabel() : CString();
    case kController:
      return CString("Controller");
    case kNrpn:
      return CString("Non Registered Parameter Number");
    default:
      return CString();
  }
}

int ParamMsgMap::GetDataType() {
  return column_ == kController || column_ == kNrpn ? datatype::kEnum : datatype::kText;
}

CString ParamMsgMap::GetEnumList() {
  if (column_ == kController) return CString(std::string(MidiControllerListText()));
  if (column_ == kNrpn) return CString("range 0,16383");
  return CString();
}

bool ParamMsgMap::IsEditable() {
  switch (column_) {
    case kName:
      return target_ != nullptr && target_->IsMidiAutomatable();
    case kReadout:
      return false;
    default:
      return true;
  }
}

void ParamMsgMap::OnNotify(Notifier* from, int code, void* data) {
  if (from != target_) return;
  if (code == notify::kGoingAway || code == notify::kDeleted) {
    // A notifier that drains its list keeps sending to the head listener until that one has left,
    // so the cell unsubscribes before it forgets the pointer. The code is not passed on, since the
    // cell itself lives on.
    target_->RemoveListener(this);
    target_ = nullptr;
    return;
  }
  // Refreshed before the code is passed on, so a listener that reads auto_id_ in answer finds the
  // target's present number.
  if (column_ == kController && target_ != nullptr)
    auto_id_.SetValueQuiet(static_cast<short>(target_->GetMidiControllerId()));
  Notify(code, data);
}

bool ParamMsgMap::GetFeatureInfo(int index, feature_info& info) {
  // The list is the one in force: its entries follow the target.
  static const feature_row kRows[] = {
      {"AUTO_ID", datatype::kEnum, "", FeatureVariable<&ParamMsgMap::auto_id_>},
  };
  if (!FeatureFromRows(kRows, *this, index, info)) return false;
  // The static row is shared by the cells, so each cell puts in its own list text.
  info.extra_text = auto_id_.GetEnumList();
  return true;
}

void ParamMsgMap::OnFeatureChange(generic_variable* variable) {
  // The opposite way to OnNotify: a number set through the feature is written to the target, for
  // the controller column only.
  if (variable == &auto_id_ && target_ != nullptr && column_ == kController)
    target_->SetMidiControllerId(auto_id_.Value());
}
