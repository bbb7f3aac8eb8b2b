// CPlug2: record, value handling, connection rules and wire bookkeeping.
#include "document/plug.h"

#include <algorithm>

#include "document/container.h"
#include "document/document_services.h"
#include "document/line.h"
#include "document/ug.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "engine/enum_list.h"
#include "platform/win/message_sink.h"
#include "registry/module_info.h"

// Keeps a plug's stored text, its bound variable and its wire list in step as wires come and go
// and values change. A user connection runs from ConnectTo through CanConnect to the container's
// CreateWire, and OnConnected then records the wire, takes over a value, grows spare plugs and
// binds GUI plugs. Queries travel against the signal: inputs pass them along their wires until a
// plug of another direction hands them to its owner. Text changes go through AssignValueText,
// which updates the stored text and the variable before the owner hears of it. Wires read from a
// document stay apart from the live list until they are adopted.
IMPLEMENT_SERIAL(CPlug2, CObject, VERSIONABLE_SCHEMA | 2)

CPlug2::CPlug2(CUG* owner, int pin_index, const CString& value_text)
    : value_text_(value_text), pin_index_(static_cast<short>(pin_index)), owner_(owner) {}

CPlug2::~CPlug2() {
  // Virtual calls made from here on reach CPlug2's own versions, because the subclass part is
  // already destroyed. Only linked wires are touched; references still waiting in loaded_wires_
  // are left alone.
  DisconnectAll();
  // Listeners hear 8 from the parameter base; the variable goes first so
  // that controls attached to it are detached while the plug still exists.
  Notify(notify::kGoingAway, nullptr);
  ClearListeners();
  bound_.reset();
}

PatchModule* CPlug2::GetPatchModule() { return owner_; }

// The casts are tried one after another and the first matching variable type decides the format. A
// null feature fails every cast and gives the empty text.
CString FeatureValueText(generic_feature* feature) {
  if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(feature))
    return CString(FloatToString(v->GetValue()));
  if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(feature))
    return v->GetValue();
  CString text;
  if (auto* e = dynamic_cast<variable_base<short, MetaData_enum>*>(feature))
    text.Format("%d", e->GetValue());
  else if (auto* b = dynamic_cast<variable_base<bool, MetaData_none>*>(feature))
    text = b->GetValue() ? "1" : "0";
  else if (auto* i = dynamic_cast<variable_base<int, MetaData_none>*>(feature))
    text.Format("%d", i->GetValue());
  return text;
}

bool SetFeatureValueText(generic_feature* feature, const CString& text, bool quiet) {
  // The generic lambda lets each cast below share the choice between quiet and announced setting;
  // its constant true result means a matching variable was found, not that the value changed.
  auto set = [quiet](auto* v, auto value) {
    if (quiet)
      v->SetValueQuiet(value);
    else
      v->SetValue(value);
    return true;
  };
  if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(feature))
    return set(v, static_cast<float>(StringToDouble(text.view())));
  if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(feature))
    return set(v, text);
  if (auto* v = dynamic_cast<variable_base<short, MetaData_enum>*>(feature))
    return set(v, static_cast<short>(StringToInt(text.view())));
  if (auto* v = dynamic_cast<variable_base<bool, MetaData_none>*>(feature))
    return set(v, StringToInt(text.view()) != 0);
  if (auto* v = dynamic_cast<variable_base<int, MetaData_none>*>(feature))
    return set(v, static_cast<int>(StringToInt(text.view())));
  return false;
}

const InterfaceObject& CPlug2::EmptyPinDescription() {
  static const InterfaceObject empty;
  return empty;
}

// An index without an entry gives the shared empty description instead of null, so callers can
// chain calls on the result without a check. With 3 pins, indexes 0 to 2 are valid, while -1 and 3
// give the empty one.
const InterfaceObject& CPlug2::GetPinDescription() {
  if (owner_ == nullptr || owner_->GetModuleType() == nullptr || pin_index_ < 0)
    return EmptyPinDescription();
  const InterfaceObjectArray& pins = owner_->GetModuleType()->GetPins();
  if (static_cast<size_t>(pin_index_) >= pins.size()) return EmptyPinDescription();
  return pins[static_cast<size_t>(pin_index_)];
}

void CPlug2::Serialize(CArchive& ar) {
  ar.Transfer(pin_index_);
  ar.Transfer(value_text_);
  // Records up to version 35 end after the text, so reading a wire count from them would consume
  // bytes of whatever follows.
  if (GetDocumentVersion() > 35) {
    // The wires are children of the container, which owns them.
    const DWORD count = ar.TransferCount(wires_.size());
    // Storing writes the live wires_, but loading fills loaded_wires_. The two lists must stay
    // separate, since the live one is followed by the destructor.
    if (ar.IsStoring()) {
      for (CLine2* wire : wires_) ar.WriteObject(wire);
      return;
    }
    for (DWORD i = 0; i < count; ++i) {
      CObject* wire = ar.ReadObject(RUNTIME_CLASS(CLine2));
      // Null references are dropped, so the list may be shorter than the stored count.
      if (wire != nullptr) loaded_wires_.push_back(static_cast<CLine2*>(wire));
    }
  }
}

// Only a loaded plug is bound here, since its wires did not come through OnConnected; a new plug
// has no wires yet and is bound there when it gets one.
void CPlug2::Init(bool loaded) {
  if (loaded && IsGuiPlug()) BindToUpstream();
}

void CPlug2::BindToUpstream() {
  // Anything but an output takes this branch. An input's query goes along its wires, while a
  // parameter or container plug's query goes straight to its own owner, as QueryUpstream decides.
  if (GetDirection() != DR_OUT) {
    QueryUpstream(this, kQueryBind);
    return;
  }
  CPlug2* other = GetConnectedPlug();
  if (other == nullptr) return;
  generic_feature* variable = other->GetBoundVariable();
  generic_control* control = GetBoundControl();
  // A control that already follows a variable keeps it, so calling this again for a later wire
  // does not move it.
  if (variable != nullptr && control != nullptr && !control->IsAttached())
    control->Attach(variable);
}

void CPlug2::Unbind() {
  generic_control* control = GetBoundControl();
  if (control == nullptr) return;
  control->DetachFromFeature();
  control->Detach();
}

CPlug2* CPlug2::CreateSpare() {
  if (owner_ == nullptr) return nullptr;
  return owner_->CreatePlug(pin_index_, GetPinDescription());
}

// The range comes from the resolved plug, which a subclass may redirect; when nothing resolves,
// this plug's own pin is used.
void CPlug2::GetRange(double out[4]) {
  CPlug2* resolved = ResolvePlug();
  (resolved ? resolved : this)->GetPinDescription().GetRange(out);
}

CString CPlug2::GetValueText() {
  if (generic_feature* v = GetBoundVariable()) {
    // A relay that follows nothing yet has no value of its own.
    auto* relay = dynamic_cast<generic_control*>(v);
    if (relay == nullptr || relay->IsAttached()) return FeatureValueText(v);
  }
  return value_text_;
}

// Without a bound variable nothing happens and the stored text alone carries the value. The data
// type picks the branch, and the cast then guards against a variable of another kind.
void CPlug2::ApplyValueText(const CString& text) {
  generic_feature* v = GetBoundVariable();
  if (v == nullptr) return;
  const int type = GetDataType();
  if (type == DT_TEXT) {
    if (auto* t = dynamic_cast<variable_base<CString, MetaData_filename>*>(v)) t->SetValue(text);
  } else if (type == DT_FSAMPLE || type == DT_FLOAT) {
    if (auto* f = dynamic_cast<variable_base<float, MetaData_float>*>(v))
      f->SetValue(static_cast<float>(StringToDouble(text.view())));
  }
}

void CPlug2::AssignValueText(const CString& text) {
  // An equal text ends here, so it leaves no edit note, no owner call and no modified mark.
  if (text == value_text_) return;
  // The edit is noted while the old text is still in place; moving this below the assignment would
  // note it after the change.
  if (owner_ != nullptr) owner_->NoteEdit(CString("Change " + owner_->GetTitle().str()));
  value_text_ = text;
  ApplyValueText(text);
  if (owner_ != nullptr) {
    owner_->OnPlugValueChanged(this);
    owner_->SetModifiedFlag();
  }
}

// Listeners are notified even when the text is unchanged and AssignValueText returned early.
void CPlug2::SetValueText(const CString& text) {
  AssignValueText(text);
  NotifyValueChanged();
}

CString CPlug2::GetEnumList() {
  const int direction = GetDirection();
  if (direction == DR_IN || direction == DR_PARAMETER) {
    const CString list(GetPinDescription().GetEnumList());
    // The owner may replace the pin's list with one of its own; a plug without an owner shows the
    // pin's list as it stands.
    return owner_ ? owner_->ResolvePlugList(this, list) : list;
  }
  // An output shows the list of the input it feeds; a wire that joins two
  // outputs (a damaged document) gives none, instead of recursing for ever.
  if (CPlug2* other = GetConnectedPlug()) {
    const int other_direction = other->GetDirection();
    if (other_direction == DR_IN || other_direction == DR_PARAMETER) return other->GetEnumList();
  }
  return CString();
}

bool CPlug2::IsEditable() {
  if (hidden_ || IsUnusedSpare()) return false;
  if (GetDirection() == DR_OUT) return (GetFlags() & PF_VALUE_OUTPUT) != 0;
  return true;
}

bool CPlug2::CanConnect(CPlug2* other, CString& reason) {
  reason.Empty();
  if (other == nullptr || other == this) return false;
  const int my_dir = GetDirection(), other_dir = other->GetDirection();
  // Equal directions are refused before any other rule, which also covers two container plugs.
  if (my_dir == other_dir) {
    reason =
        "Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
    return false;
  }
  // A container plug on either end skips both the data type and the GUI check.
  if (my_dir != DR_CONTAINER_IO && other_dir != DR_CONTAINER_IO) {
    if (GetDataType() != other->GetDataType()) {
      reason =
          "Can't connect different plug types (eg you can't connect a voltage p_to a filename)";
      return false;
    }
    if (IsGuiPlug() != other->IsGuiPlug()) {
      reason = "Can't connect different plug types";
      return false;
    }
  }
  if (!CanTakeWire()) {
    reason = "This type of plug accepts only one output";
    return false;
  }
  if (!other->CanTakeWire()) {
    reason = "This type of plug accepts only one input";
    return false;
  }
  // An enum output that already feeds an input is tied to that input's list, which its GetEnumList
  // returns. A second input must have an equal list or carry PF_ANY_LIST; an unwired output
  // accepts any list.
  if (other_dir == DR_OUT && other->GetDataType() == DT_ENUM && other->WireCount() > 0 &&
      (GetFlags() & PF_ANY_LIST) == 0 &&
      !EnumListsEqual(other->GetEnumList().view(), GetEnumList().view())) {
    reason = "These plug's lists are not compatible";
    return false;
  }
  // The same rule with this plug as the output, so the result does not depend on which end the
  // user started from. The comparison uses the plug on the first wire.
  if (my_dir == DR_OUT && GetDataType() == DT_ENUM && WireCount() > 0 &&
      (other->GetFlags() & PF_ANY_LIST) == 0) {
    CPlug2* first = GetConnectedPlug();
    if (first != nullptr &&
        !EnumListsEqual(other->GetEnumList().view(), first->GetEnumList().view())) {
      reason = "These plug's lists are not compatible";
      return false;
    }
  }
  if (IsConnectedTo(other)) {
    reason = "These two plugs are already connected";
    return false;
  }
  return true;
}

// The engine is stopped only around the creation of the wire and restarted only if it was running
// before. A refusal returns before the edit note, so it leaves the document unmodified.
CLine2* CPlug2::ConnectTo(CPlug2* other) {
  CString reason;
  if (!CanConnect(other, reason)) {
    if (!reason.IsEmpty()) ShowUserMessage(reason.str());
    return nullptr;
  }
  if (owner_ == nullptr || owner_->GetContainer() == nullptr) return nullptr;
  DocumentServices* doc = owner_->GetDocument();
  const bool was_running = doc != nullptr && doc->IsSoundEngineRunning();
  owner_->NoteEdit(CString("Connect"));
  owner_->SetModifiedFlag();
  if (was_running) doc->StopSoundEngine();
  CLine2* wire = owner_->GetContainer()->CreateWire(this, other);
  if (was_running) doc->StartSoundEngine();
  return wire;
}

void CPlug2::OnConnected(CLine2* wire) {
  wires_.push_back(wire);
  if (owner_ != nullptr) owner_->OnPlugConnected(wire);
  // Taken after the push, so a size of 1 means this is the plug's first wire. The value and spare
  // steps below run for that wire only.
  const bool first = wires_.size() == 1;
  const int flags = GetFlags();
  // A value output takes the text of the input it now feeds, so connecting leaves that input's
  // value as it was.
  if ((flags & PF_VALUE_OUTPUT) && first && wire->GetTo() != nullptr && wire->GetTo() != this)
    AssignValueText(wire->GetTo()->GetValueText());
  if ((flags & PF_AUTO_DUPLICATE) && first) {
    bool make_spares = true;
    if (CPlug2* partner = GetPartner()) {
      // Partners form a pair that grows once. If A is wired first, B has 0 wires, so both get a
      // spare; when B is wired later, A already has 1 and no further pair is made.
      if (partner->WireCount() > 0) {
        make_spares = false;
      } else if (partner->GetOwner() != nullptr) {
        if (CPlug2* spare = partner->CreateSpare()) partner->GetOwner()->AddPlug(spare);
      }
    }
    if (make_spares) {
      if (flags & PF_USER_NAMED) {
        if (CPlug2* other = wire->OtherEnd(this)) Rename(other->GetName());
      }
      if (owner_ != nullptr) {
        if (CPlug2* spare = CreateSpare()) owner_->AddPlug(spare);
      }
    }
  }
  if (GetDataType() == DT_ENUM) QueryUpstream(this, kQueryRefreshList);
  if (IsGuiPlug()) BindToUpstream();
}

// An input forwards the query to the source of each incoming wire and returns 0 whatever they
// answer. The wire list is copied because an answer may change the connections during the loop.
int CPlug2::QueryUpstream(CPlug2* asking, int code) {
  if (GetDirection() != DR_IN) return owner_ ? owner_->AnswerPlugQuery(this, asking, code) : 0;
  const std::vector<CLine2*> wires = wires_;
  for (CLine2* wire : wires) {
    if (wire->GetTo() == this && wire->GetFrom() != nullptr)
      wire->GetFrom()->QueryUpstream(asking, code);
  }
  return 0;
}

void CPlug2::RemoveWire(CLine2* wire) {
  auto it = std::find(wires_.begin(), wires_.end(), wire);
  if (it != wires_.end()) wires_.erase(it);
}

void CPlug2::Disconnect(CLine2* wire) {
  if (IsGuiPlug() && GetDirection() != DR_IN) Unbind();
  // The query starts at the far end of this wire rather than at this plug, which would send it
  // along every wire and unbind sources that stay connected. It must precede RemoveWire only in
  // keeping the wire listed while the source answers.
  if (IsGuiPlug() && GetDirection() == DR_IN && wire->GetFrom() != nullptr &&
      wire->GetFrom() != this)
    wire->GetFrom()->QueryUpstream(this, kQueryUnbind);
  RemoveWire(wire);
}

void CPlug2::DisconnectAll() {
  while (!wires_.empty()) {
    CLine2* wire = wires_.front();
    wire->DetachPlug(this);
    // The entry is erased before Delete, so the loop no longer refers to the wire once it is
    // deleted.
    wires_.erase(wires_.begin());
    wire->Delete();
  }
}

// Works on a copy of the other plug's list and leaves its wires in place; each far end gains an
// additional wire to this plug.
void CPlug2::CopyConnectionsFrom(CPlug2* other) {
  if (owner_ == nullptr || owner_->GetContainer() == nullptr || other == nullptr) return;
  const std::vector<CLine2*> wires = other->Wires();
  for (CLine2* wire : wires) {
    CPlug2* far = wire->OtherEnd(other);
    if (far != nullptr) owner_->GetContainer()->CreateWire(this, far);
  }
}

CPlug2* CPlug2::GetConnectedPlug() {
  return wires_.empty() ? nullptr : wires_.front()->OtherEnd(this);
}

bool CPlug2::IsConnectedTo(CPlug2* plug) {
  return std::any_of(wires_.begin(), wires_.end(),
                     [&](CLine2* w) { return w->OtherEnd(this) == plug; });
}

// A far plug counts only if it has an owner that is not disabled, so the result can be lower than
// WireCount.
int CPlug2::CountLiveConnections() {
  int n = 0;
  for (CLine2* wire : wires_) {
    CPlug2* far = wire->OtherEnd(this);
    if (far != nullptr && far->GetOwner() != nullptr && !far->GetOwner()->IsDisabled()) ++n;
  }
  return n;
}

// For a paired plug both halves must be unwired: a wire on the partner alone already makes this
// one used.
bool CPlug2::IsUnusedSpare() {
  if ((GetFlags() & PF_AUTO_DUPLICATE) == 0 || !wires_.empty()) return false;
  CPlug2* partner = GetPartner();
  return partner == nullptr || partner->WireCount() == 0;
}

bool CPlug2::CanTakeWire() {
  if (wires_.empty()) return true;
  const int type = GetDataType();
  if (type == DT_MIDI || type == DT_FSAMPLE) return true;
  const bool gui = IsGuiPlug();
  const bool input = GetDirection() == DR_IN;
  // Reached only with a wire present and a type other than MIDI or FSAMPLE. The single-wire side
  // is the input for DSP plugs but the non-input for GUI plugs, so a wired GUI input still takes
  // more and a wired DT_FLOAT DSP input does not.
  return !((!gui && input) || (gui && !input));
}

bool CPlug2::SendsValueToDsp() {
  const int direction = GetDirection();
  if (direction == DR_IN || direction == DR_PARAMETER) {
    const int flags = GetFlags();
    if ((flags & PF_GUI_WITH_DSP) && (flags & PF_GUI)) return true;
    // An input wired only to disabled modules has 0 live connections and so sends its own value,
    // as if unwired.
    return CountLiveConnections() == 0;
  }
  if (direction == DR_OUT) return (GetFlags() & PF_VALUE_OUTPUT) != 0;
  return false;
}

bool CPlug2::IsShownInStructure() {
  // A wire outranks every hiding rule below, so no connected plug disappears and leaves its wire
  // without a visible end.
  if (!wires_.empty()) return true;
  const int flags = GetFlags();
  if (flags & PF_SPARE_PIN) {
    CContainer* c = owner_ ? DYNAMIC_DOWNCAST(CContainer, owner_) : nullptr;
    return c == nullptr || !c->SparePinsHidden();
  }
  if (GetDirection() == DR_PARAMETER || hidden_) return false;
  return (flags & (PF_HIDDEN_IN_STRUCTURE | PF_SHOWN_WHEN_WIRED)) == 0;
}

void CPlug2::SetPinPosition(int x, int y) {
  pin_position_ = CPoint(x, y);
  NotifyWires(notify::kRectChanged, nullptr);
}

void CPlug2::NotifyWires(int code, void* data) {
  const std::vector<CLine2*> wires = wires_;
  for (CLine2* wire : wires) wire->NotifySafe(code, data);
}

PlugColour CPlug2::GetDataTypeColour(int data_type, bool highlighted) {
  switch (data_type) {
    case 0:
      return highlighted ? PlugColour{0, 200, 0} : PlugColour{0, 100, 0};
    case 1:
      return highlighted ? PlugColour{200, 0, 0} : PlugColour{100, 0, 0};
    case 2:
      return highlighted ? PlugColour{200, 200, 0} : PlugColour{100, 100, 0};
    case 3:
      return highlighted ? PlugColour{0, 200, 200} : PlugColour{0, 100, 100};
    case 5:
      return highlighted ? PlugColour{0, 50, 255} : PlugColour{50, 0, 150};
    case 6:
      return highlighted ? PlugColour{0, 0, 0} : PlugColour{0, 80, 140};
    case 8:
      return highlighted ? PlugColour{0, 0, 0} : PlugColour{100, 100, 10};
    default:
      // Types without a case, such as 4 and 7, are black whether highlighted or not.
      return PlugColour{0, 0, 0};
  }
}
