// The plug subclasses: records, container-plug pairing and resolution,
// feature plugs and controlled plugs.
#include "document/plug_family.h"

#include "document/container.h"
#include "document/line.h"
#include "document/ug.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "registry/module_info.h"

// Gives plugs their record layout, direction, data type and the variable or control that stands
// behind their value. Container plugs work in pairs across a container's edge: OnConnected makes
// the pair on the first wire, and later questions about flags, lists and variables go through
// ResolvePlug, which follows partners and wires to a plug of another class. Feature plugs look
// first to the feature their owner describes and otherwise to a binding of their own. Serialize
// has to fill type, direction and texts before Init(true), because the bindings are chosen from
// those fields.
IMPLEMENT_SERIAL(CPlugNameable, CPlug2, 1)
IMPLEMENT_SERIAL(CPlugIO2, CPlugNameable, 1)
IMPLEMENT_SERIAL(CPlugFeature, CPlug2, 1)
IMPLEMENT_SERIAL(CPlugFeature2, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugFeature3, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugFeature4, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugControled, CPlugNameable, 1)
IMPLEMENT_SERIAL(CPlugGui, CPlug2, 1)

void CPlugNameable::Serialize(CArchive& ar) {
  CPlug2::Serialize(ar);
  ar.Transfer(name_);
}

void CPlugNameable::Rename(const CString& name) {
  // An unchanged name ends here, so nobody is notified and the document is not marked modified.
  if (name == name_) return;
  name_ = name;
  NotifySafe(notify::kTitleChanged, &name_);
  if (owner_ != nullptr) {
    owner_->OnPlugsChanged(this);
    owner_->SetModifiedFlag();
  }
}

// Container plugs.

CPlugIO2::CPlugIO2(CUG* owner, int pin_index, const CString& name)
    : CPlugNameable(owner, pin_index, CString(), name),
      direction_(DR_CONTAINER_IO),
      data_type_(DT_FSAMPLE) {}

CPlugIO2::~CPlugIO2() {
  // Clears the back pointer only if the partner still points here; a partner that has since been
  // paired with another plug keeps that pairing.
  if (partner_ != nullptr && partner_->partner_ == this) partner_->partner_ = nullptr;
  partner_ = nullptr;
}

void CPlugIO2::Serialize(CArchive& ar) {
  CPlugNameable::Serialize(ar);
  ar.TransferAs<WORD>(direction_);
  loaded_partner_ = ar.TransferRef<CPlugIO2>(partner_);
  // Only a load leaves a reference waiting to be linked; after a store the field is cleared so
  // that the plug does not look freshly loaded.
  if (ar.IsStoring()) loaded_partner_ = nullptr;
  // Records up to version 94961 hold no data type, so the member keeps its earlier value, which is
  // -1 for a default-constructed plug.
  if (GetDocumentVersion() > 94961) ar.TransferAs<WORD>(data_type_);
}

namespace {

// A relay (a variable that forwards to the variable its control part is
// attached to) by data type; null for other types.
std::unique_ptr<generic_feature> MakeRelay(int data_type, bool with_bool, bool with_int) {
  // The two flags exist because the callers differ: container plugs allow a bool relay but no int
  // relay, CPlugFeature3 the reverse.
  switch (data_type) {
    case DT_ENUM:
      return std::make_unique<control_relay<short, MetaData_enum>>();
    case DT_TEXT:
      return std::make_unique<control_relay<CString, MetaData_filename>>();
    case datatype::kBool:
      if (with_bool) return std::make_unique<control_relay<bool, MetaData_none>>();
      return nullptr;
    case DT_FLOAT:
      return std::make_unique<control_relay<float, MetaData_float>>();
    case datatype::kInt:
      if (with_int) return std::make_unique<control_relay<int, MetaData_none>>();
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

void CPlugIO2::Init(bool loaded) {
  // Asks the base class on purpose. This class's own GetBoundVariable may answer with the variable
  // of a plug further along the chain, which would hide that this plug has no relay yet.
  if (loaded && IsGuiPlug() && direction_ == DR_IN && CPlug2::GetBoundVariable() == nullptr)
    SetBoundVariable(MakeRelay(data_type_, true, false));
  CPlug2::Init(loaded);
}

generic_feature* CPlugIO2::GetBoundVariable() {
  if (!IsGuiPlug()) return nullptr;
  CPlug2* resolved = ResolvePlug();
  // ResolvePlug returns this plug when the chain leads nowhere. Calling the virtual method on that
  // result would recurse without end, so such a plug falls back to its own relay in the base
  // class.
  if (resolved != nullptr && resolved != this && DYNAMIC_DOWNCAST(CPlugIO2, resolved) == nullptr)
    return resolved->GetBoundVariable();
  return CPlug2::GetBoundVariable();
}

generic_control* CPlugIO2::GetBoundControl() {
  // OnConnected gives partners opposite directions, so an output's question ends at the partner's
  // input side. An unpaired output has no control.
  if (direction_ == DR_OUT) return partner_ != nullptr ? partner_->GetBoundControl() : nullptr;
  return dynamic_cast<generic_control*>(GetBoundVariable());
}

CContainer* CPlugIO2::GetOuterContainer() {
  if (owner_ == nullptr) return nullptr;
  // An owner with type flag 4 sits inside the container and answers with the one around it. Any
  // other owner must be a container itself, or the result is null.
  if (owner_->GetTypeFlags() & 4) return owner_->GetContainer();
  return DYNAMIC_DOWNCAST(CContainer, owner_);
}

// Searches the chain both ways. In pass 0 a plug of direction 0 crosses to its partner and any
// other plug follows its first wire; pass 1 does the same for direction 1. For a plug of direction
// 0, pass 0 therefore goes partner, partner's wire, next plug, while pass 1 starts along its own
// wire.
CPlug2* CPlugIO2::ResolvePlug() {
  // Counted over both passes, so a ring that never comes back to this plug ends after 1000 steps
  // in total.
  int steps = 0;
  for (int pass = 0; pass < 2; ++pass) {
    CPlug2* current = this;
    while (steps < kMaxResolveSteps) {
      ++steps;
      CPlug2* next = nullptr;
      if (current->GetDirection() == pass) {
        next = current->GetPartner();
      } else if (current->WireCount() > 0) {
        next = current->Wires().front()->OtherEnd(current);
      }
      // Stops at the end of the chain, on return to the start, and before a container plug that
      // has no direction yet. The last plug reached stays in current.
      if (next == nullptr || next == this || next->GetDirection() == DR_CONTAINER_IO) break;
      current = next;
    }
    if (DYNAMIC_DOWNCAST(CPlugIO2, current) == nullptr) return current;
  }
  // Neither way led out of the container plugs. Callers recognise this by testing whether the
  // result is a CPlugIO2.
  return this;
}

int CPlugIO2::GetFlags() {
  // A container plug is user-named, auto-duplicating and bare on the DSP
  // side; one that reaches no module accepts any list too.
  constexpr int kContainerPlugFlags = PF_USER_NAMED | PF_AUTO_DUPLICATE | PF_CONTAINER_PLUG;
  CPlug2* resolved = ResolvePlug();
  if (DYNAMIC_DOWNCAST(CPlugIO2, resolved) != nullptr) return kContainerPlugFlags | PF_ANY_LIST;
  return (resolved->GetFlags() & ~PF_GUI_WITH_DSP) | kContainerPlugFlags;
}

CString CPlugIO2::GetEnumList() {
  CPlug2* resolved = ResolvePlug();
  // Lists are taken from inputs only. An output feature plug answers by asking the plug connected
  // to it, which may be this one, and the two would call each other without end.
  if (DYNAMIC_DOWNCAST(CPlugIO2, resolved) == nullptr && resolved->GetDirection() == DR_IN)
    return resolved->GetEnumList();
  return CString();
}

CString CPlugIO2::GetFileExtension() {
  CPlug2* resolved = ResolvePlug();
  if (DYNAMIC_DOWNCAST(CPlugIO2, resolved) == nullptr) return resolved->GetFileExtension();
  return CString();
}

int CPlugIO2::QueryUpstream(CPlug2* asking, int code) {
  // An input passes the question on by the base class's rules; any other direction continues on
  // the partner's side of the edge, and without a partner the answer is 0.
  if (direction_ == DR_IN) return CPlug2::QueryUpstream(asking, code);
  return partner_ != nullptr ? partner_->QueryUpstream(asking, code) : 0;
}

// The first wire decides what an unassigned plug becomes. It finds a counterpart on the other side
// of the edge, and both take their type from the plug at the wire's far end. Plugs that already
// have a partner skip this and get only the base handling.
void CPlugIO2::OnConnected(CLine2* wire) {
  bool paired = false;
  if (partner_ == nullptr && owner_ != nullptr) {
    CPlug2* other = wire->OtherEnd(this);
    CUG* opposite = nullptr;
    if (owner_->GetTypeFlags() & 4) {
      opposite = owner_->GetContainer();
    } else if (CContainer* c = DYNAMIC_DOWNCAST(CContainer, owner_)) {
      // Wiring to a container from outside can create its I/O module here, since the partner has
      // to live on that module.
      opposite = c->GetOrCreateIOModule();
    }
    CPlugIO2* partner =
        opposite != nullptr ? DYNAMIC_DOWNCAST(CPlugIO2, opposite->FindIOFeaturePlug()) : nullptr;
    if (partner != nullptr && partner != this && other != nullptr) {
      partner_ = partner;
      partner->partner_ = this;
      data_type_ = partner->data_type_ = other->GetDataType();
      // This plug takes the direction that fits the wire, and the partner the opposite. Wired to
      // an output, it becomes an input and its partner an output that carries the signal onward.
      if (other->GetDirection() != DR_IN) {
        direction_ = DR_IN;
        partner->direction_ = DR_OUT;
      } else {
        direction_ = DR_OUT;
        partner->direction_ = DR_IN;
        // The partner is now the input on the far side, so it takes over the value of the input
        // that this pair leads to.
        partner->AssignValueText(other->GetValueText());
      }
      Rename(other->GetName());
      paired = true;
    }
  }
  // Runs after the pairing, so the base class already sees the final direction and data type.
  CPlug2::OnConnected(wire);
  // CPlugNameable::Rename does not pass a name on to the partner, so the pair is brought to the
  // same name here.
  if (paired && partner_ != nullptr) partner_->Rename(GetName());
}

// Feature plugs.

CPlugFeature::CPlugFeature(CUG* owner, int feature_index, int pin_index, const CString& value_text,
                           const CString& name, int direction, int data_type,
                           const CString& extra_text)
    : CPlug2(owner, pin_index, value_text),
      feature_index_(feature_index),
      name_(name),
      direction_(direction),
      data_type_(data_type),
      extra_text_(extra_text) {}

void CPlugFeature::Serialize(CArchive& ar) {
  CPlug2::Serialize(ar);
  ar.Transfer(direction_).Transfer(data_type_).Transfer(feature_index_);
  ar.Transfer(name_).Transfer(extra_text_);
  // Records before version 95162 carry no feature flags; a default-constructed plug then keeps 0.
  if (GetDocumentVersion() >= 95162) ar.Transfer(feature_flags_);
}

void CPlugFeature::Init(bool loaded) {
  CPlug2::Init(loaded);
  // The owner's variable is not part of this record, so the loaded text is written into it here.
  if (loaded) PushToFeatureVariable();
}

int CPlugFeature::GetFlags() {
  // A plug with a pin takes its flags from the pin description alone; feature_flags_ and the file
  // name test count only for plugs without one.
  if (pin_index_ >= 0) return static_cast<int>(GetPinDescription().GetFlags());
  int flags = feature_flags_ | PF_GUI;
  if (data_type_ == DT_TEXT && !extra_text_.IsEmpty()) flags |= PF_FILE_NAME;
  return flags;
}

CPlug2* CPlugFeature::CreateSpare() {
  // The spare has neither feature nor pin index, so it is tied to no feature of the owner. Its
  // extra text is the list as GetEnumList returns it, with automatic text already resolved.
  auto* spare = new CPlugFeature(owner_, -1, -1, GetValueText(), CString("Spare"), direction_,
                                 data_type_, GetEnumList());
  spare->feature_flags_ = feature_flags_;
  return spare;
}

void CPlugFeature::Rename(const CString& name) {
  // Also ends the exchange between partners: each passes a new name to the other, and the second
  // call finds the name already set.
  if (name == name_) return;
  name_ = name;
  NotifySafe(notify::kTitleChanged, &name_);
  if (owner_ != nullptr) {
    owner_->OnPlugsChanged(this);
    owner_->SetModifiedFlag();
  }
  if (CPlug2* partner = GetPartner()) partner->Rename(name);
}

CString CPlugFeature::GetEnumList() {
  // An output has no list of its own and shows that of the plug it is connected to, or none when
  // unwired.
  if (direction_ == DR_OUT) {
    CPlug2* other = GetConnectedPlug();
    return other ? other->GetEnumList() : CString();
  }
  // The automatic list takes precedence over the extra text, whatever the data type.
  if ((GetFlags() & PF_GUI_AUTO_LIST) && owner_ != nullptr)
    return owner_->ResolveAutoText(CString("{AUTO}"));
  if (data_type_ == DT_ENUM && owner_ != nullptr) return owner_->ResolveAutoText(extra_text_);
  return CString();
}

void CPlugFeature::SetValueText(const CString& text) {
  AssignValueText(text);
  // With a wire attached the new text is stored and announced, but the owner's variable is left as
  // it is.
  if (WireCount() == 0) PushToFeatureVariable();
  NotifyValueChanged();
}

namespace {

// info is filled only when this returns true, so callers must not read it otherwise.
bool OwnerFeature(CUG* owner, int index, feature_info& info) {
  return owner != nullptr && index >= 0 && owner->GetFeatureInfo(index, info);
}

}  // namespace

generic_feature* CPlugFeature::GetBoundVariable() {
  feature_info info;
  // A feature the owner describes wins over the plug's own binding, even if its variable is null.
  if (!OwnerFeature(owner_, feature_index_, info)) return CPlug2::GetBoundVariable();
  return info.variable;
}

generic_control* CPlugFeature::GetBoundControl() {
  feature_info info;
  if (!OwnerFeature(owner_, feature_index_, info)) return nullptr;
  return info.control;
}

void CPlugFeature::PushToFeatureVariable(bool quiet) {
  // Without a feature index there is no owner variable to write to, and a binding of the plug's
  // own is not touched.
  if (feature_index_ < 0) return;
  if (generic_feature* v = GetBoundVariable()) SetFeatureValueText(v, value_text_, quiet);
}

void CPlugFeature3::Serialize(CArchive& ar) {
  CPlugFeature::Serialize(ar);
  ar.Transfer(relay_);
}

void CPlugFeature3::Init(bool loaded) {
  if (loaded) CreateBinding();
  CPlugFeature::Init(loaded);
}

generic_control* CPlugFeature3::GetBoundControl() {
  // Without a feature the control is the plug's own binding, provided it is a relay; a plain
  // variable fails the cast and gives null.
  if (feature_index_ >= 0) return CPlugFeature::GetBoundControl();
  return dynamic_cast<generic_control*>(CPlug2::GetBoundVariable());
}

void CPlugFeature3::CreateBinding() {
  // Looks only at the plug's own binding; a variable that the owner describes for the feature does
  // not count as one here.
  if (CPlug2::GetBoundVariable() != nullptr) return;
  if (relay_) {
    SetBoundVariable(MakeRelay(data_type_, false, true));
    return;
  }
  std::unique_ptr<generic_feature> v;
  switch (data_type_) {
    case DT_ENUM: {
      auto e = std::make_unique<variable<short, MetaData_enum>>();
      e->list = extra_text_.str();
      v = std::move(e);
      break;
    }
    case DT_TEXT: {
      auto t = std::make_unique<variable<CString, MetaData_filename>>();
      t->extension = extra_text_.str();
      v = std::move(t);
      break;
    }
    case datatype::kBool:
      v = std::make_unique<variable<bool, MetaData_none>>();
      break;
    case DT_FLOAT:
      v = std::make_unique<variable<float, MetaData_float>>();
      break;
    case datatype::kInt:
      v = std::make_unique<variable<int, MetaData_none>>();
      break;
    default:
      return;
  }
  // The value goes in quietly before the variable is bound, so it never shows a default in place
  // of the plug's text.
  SetFeatureValueText(v.get(), value_text_, true);
  SetBoundVariable(std::move(v));
}

CPlug2* CPlugFeature4::CreateSpare() {
  // Unlike the CPlugFeature version, this keeps the pin index, so the spare has the same pin flags
  // and CreateBinding can offer that pin to the owner.
  auto* spare = new CPlugFeature4(owner_, -1, pin_index_, GetValueText(), CString("Spare"),
                                  direction_, data_type_, extra_text_);
  spare->feature_flags_ = feature_flags_;
  spare->CreateBinding();
  return spare;
}

CPlugFeature4::~CPlugFeature4() {
  // The control leaves the variable it follows before it goes.
  Unbind();
}

generic_control* CPlugFeature4::GetBoundControl() {
  if (feature_index_ >= 0) return CPlugFeature::GetBoundControl();
  return control_.get();
}

void CPlugFeature4::Init(bool loaded) {
  // Runs for new plugs as well as loaded ones, while CPlugFeature3 binds in Init only after a
  // load.
  CreateBinding();
  CPlugFeature::Init(loaded);
}

namespace {

// Fills exactly one of the two results: control for an output, variable for an input. meta may be
// null for types without a list or extension.
template <class T, class M>
void MakeBinding(bool output, has_features* host, std::unique_ptr<generic_feature>& variable,
                 std::unique_ptr<generic_control>& control, void (*meta)(M&, const CString&),
                 const CString& extra) {
  if (output) {
    control = std::make_unique<control_addin<T, M>>(host);
    return;
  }
  auto v = std::make_unique<variable_addin<T, M>>(host);
  if (meta) meta(*v, extra);
  variable = std::move(v);
}

}  // namespace

void CPlugFeature4::CreateBinding() {
  // The owner goes first. If it has set a variable or control, the next line leaves that in place
  // and made_binding_ stays false.
  if (owner_ != nullptr) owner_->BindFeaturePlug(pin_index_, this);
  if (GetBoundVariable() != nullptr || GetBoundControl() != nullptr) return;
  const bool output = direction_ == DR_OUT;
  std::unique_ptr<generic_feature> variable;
  std::unique_ptr<generic_control> control;
  switch (data_type_) {
    case DT_ENUM:
      MakeBinding<short, MetaData_enum>(
          output, owner_, variable, control,
          [](MetaData_enum& m, const CString& t) { m.list = t.str(); }, extra_text_);
      break;
    case DT_TEXT:
      MakeBinding<CString, MetaData_filename>(
          output, owner_, variable, control,
          [](MetaData_filename& m, const CString& t) { m.extension = t.str(); }, extra_text_);
      break;
    case datatype::kBool:
      MakeBinding<bool, MetaData_none>(output, owner_, variable, control, nullptr, extra_text_);
      break;
    case DT_FLOAT:
      MakeBinding<float, MetaData_float>(output, owner_, variable, control, nullptr, extra_text_);
      break;
    case datatype::kInt:
      MakeBinding<int, MetaData_none>(output, owner_, variable, control, nullptr, extra_text_);
      break;
    default:
      return;
  }
  // Reached only when the plug built its own binding; an unknown data type has returned before
  // this.
  made_binding_ = true;
  // A new variable starts with the plug's value, so the plug reads the same.
  if (variable) {
    SetFeatureValueText(variable.get(), value_text_, true);
    SetBoundVariable(std::move(variable));
  }
  control_ = std::move(control);
}

// Controlled plugs.

void CPlugControled::Serialize(CArchive& ar) {
  CPlugNameable::Serialize(ar);
  ar.Transfer(direction_).Transfer(data_type_).Transfer(extra_text_);
}

int CPlugControled::GetFlags() {
  // The hidden flag of the pin is dropped, so the pin description cannot hide such a plug in the
  // structure view.
  int flags = static_cast<int>(GetPinDescription().GetFlags()) & ~PF_HIDDEN_IN_STRUCTURE;
  if (data_type_ == DT_TEXT && !extra_text_.IsEmpty()) flags |= PF_FILE_NAME;
  if (direction_ == DR_OUT) flags |= PF_VALUE_OUTPUT;
  return flags;
}

void CPlugControled::Init(bool loaded) {
  if (loaded) CreateBinding();
  CPlugNameable::Init(loaded);
}

void CPlugControled::CreateBinding() {
  if (CPlug2::GetBoundVariable() != nullptr) return;
  const bool output = direction_ == DR_OUT;
  if (data_type_ == DT_TEXT) {
    if (output)
      SetBoundVariable(std::make_unique<variable<CString, MetaData_filename>>(value_text_));
    else
      SetBoundVariable(std::make_unique<control_relay<CString, MetaData_filename>>());
  } else if (data_type_ == DT_FSAMPLE || data_type_ == DT_FLOAT) {
    if (output) {
      auto v = std::make_unique<variable_float_normalised_plug>(this);
      // Set quietly because a notifying change would call SetNormalised and write the value
      // straight back into the plug's text.
      v->SetValueQuiet(static_cast<float>(StringToDouble(value_text_.view())));
      SetBoundVariable(std::move(v));
    } else
      SetBoundVariable(std::make_unique<control_relay<float, MetaData_float>>());
  }
}

void CPlugControled::SetNormalised(float value) {
  // Undoes the factor 0.1 of variable_float_normalised_plug: a variable value of 5 arrives as 0.5
  // and is stored as the text for 5. With any other data type, DT_FLOAT included, the call does
  // nothing.
  if (data_type_ == DT_FSAMPLE) SetValueText(CString(FloatToString(value * 10.0)));
}
