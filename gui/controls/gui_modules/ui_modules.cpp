// GUI-side modules: their features and both directions of each rule.
#include "gui/controls/gui_modules/ui_modules.h"

#include <cmath>
#include <string>

#include "document/container.h"
#include "document/document_services.h"
#include "document/plug_family.h"
#include "engine/conversion.h"
#include "params/feature_rows.h"
#include "params/generic_parameter.h"
#include "platform/win/message_sink.h"
#include "platform/win/process_start.h"

// The name and schema number given here identify the class in a serialized archive, so changing
// either affects saved documents. The two scalers derive from CUG directly: they get their values
// through BindFeaturePlug by pin index, not from feature rows as the CUG_ui modules do.
IMPLEMENT_SERIAL(CUG_ui, CUG, 1)
IMPLEMENT_SERIAL(ui_bitmap_frame, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_bool_splitter, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_bools_to_enum, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_enum_to_bools, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_float_to_bool, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_int_to_list, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_text_to_float, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_animation_scaler_db, CUG, 1)
IMPLEMENT_SERIAL(ui_float_scaler, CUG, 1)
IMPLEMENT_SERIAL(ui_incrementor, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_incrementor2, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_spring, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_system_command, CUG_ui, 1)

namespace {

constexpr int kAutoListFlags = PF_GUI_AUTO_LIST;                // 2048
constexpr int kSpareFlags = PF_USER_NAMED | PF_AUTO_DUPLICATE;  // 12
constexpr const char* kDecimalPlaces = "<auto>=-1,0,1,2,3,4,5,6,7,8,9,10";

struct list_entry {
  int32_t value;
  std::string name;
};

// Turns a list's text into value and name pairs in list order. Entries that cannot be read are
// left out, so an index into the result counts readable entries only. An empty result is possible
// and callers must allow for it.
std::vector<list_entry> Entries(const std::string& list) {
  std::vector<list_entry> out;
  const int64_t count = EnumEntryCount(list);
  for (int64_t i = 0; i < count; ++i) {
    list_entry e{0, {}};
    if (EnumEntryAt(list, i, e.value, e.name)) out.push_back(std::move(e));
  }
  return out;
}

// Gives null when the plug has no bound variable or one of another type, so callers test the
// result before use.
template <class T, class M>
variable_base<T, M>* BoundVariableOf(CPlug2* plug) {
  return dynamic_cast<variable_base<T, M>*>(plug->GetBoundVariable());
}

template <class T, class M>
control_std<T, M>* BoundControlOf(CPlug2* plug) {
  return dynamic_cast<control_std<T, M>*>(plug->GetBoundControl());
}

// Bounds how deep one change may travel through GUI-side modules. A cycle
// whose values keep changing (two scalers adding to each other) would
// otherwise recurse until the stack ends; past the limit the change stops
// where it is. Chains of real patches are far shorter.
class propagation_guard {
 public:
  static constexpr int kMaxDepth = 64;
  propagation_guard() { ++depth_; }
  ~propagation_guard() { --depth_; }
  propagation_guard(const propagation_guard&) = delete;
  propagation_guard& operator=(const propagation_guard&) = delete;
  // The guard counts itself, so 64 nested changes run and the 65th is dropped.
  bool Exceeded() const { return depth_ > kMaxDepth; }

 private:
  // Shared by all modules on a thread, since a cycle usually runs through several of them; one
  // thread's nesting does not count against another's.
  static thread_local int depth_;
};

thread_local int propagation_guard::depth_ = 0;

// Must be the first statement of a void handler: the guard has to live until the handler returns,
// so that changes made inside it are counted as nested.
#define MV_GUARD_PROPAGATION() \
  propagation_guard guard_;    \
  if (guard_.Exceeded()) return

}  // namespace

// ---- CUG_ui

void CUG_ui::Init(bool loaded) {
  CUG::Init(loaded);
  if (!loaded)
    CreateFeaturePlugs();
  else
    RefreshEnumPlugs();
}

void CUG_ui::OnFeaturesChanged() {
  CUG::OnFeaturesChanged();
  // Existing feature plugs keep their holders; new features get plugs.
  int highest = -1;
  for (CPlug2* p : Plugs())
    if (auto* f = DYNAMIC_DOWNCAST(CPlugFeature, p))
      highest = std::max(highest, f->GetFeatureIndex());
  it_features it(this);
  for (it.First(); !it.IsDone(); it.Next()) {
    // Compares with the highest index only, so new features must be appended after the existing
    // ones; one inserted in the middle would get no plug here.
    if (it.Index() <= highest) continue;
    const feature_info& f = it.CurrentItem();
    auto* plug = new CPlugFeature(this, it.Index(), -1, CString("0"), f.name,
                                  f.control ? DR_OUT : DR_IN, f.data_type, f.extra_text);
    plug->SetFeatureFlags(f.extra);
    AddPlug(plug);
  }
}

// The binding is made before the plug is returned, so a caller can set the bound value at once, as
// UpdateInputs does. The new plug goes to the end of the module's list.
CPlug2* CUG_ui::AddRuntimePlug(const CString& name, int /*pin_index*/, int direction, int data_type,
                               int plug_flags) {
  // Pin index -1: the plug's flags are its own, not a registered pin's.
  auto* plug = new CPlugFeature4(this, -1, -1, CString("0"), name, direction, data_type, CString());
  plug->SetFeatureFlags(plug_flags);
  plug->CreateBinding();
  AddPlug(plug);
  return plug;
}

// Skips plug 0, so it suits modules with exactly one feature row. The result is a copy, which lets
// callers add and remove plugs while they walk it.
std::vector<CPlug2*> CUG_ui::RuntimePlugs() {
  if (Plugs().size() <= 1) return {};
  return std::vector<CPlug2*>(Plugs().begin() + 1, Plugs().end());
}

// ---- Image to Frame

ui_bitmap_frame::~ui_bitmap_frame() = default;

bool ui_bitmap_frame::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Animation Position", datatype::kFloat, "", FeatureVariable<&ui_bitmap_frame::position_>},
      {"Frame Count", datatype::kInt, "", FeatureVariable<&ui_bitmap_frame::frame_count_>},
      {"Frame Number", datatype::kInt, "", FeatureControl<&ui_bitmap_frame::frame_number_>, 1},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void ui_bitmap_frame::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable != &position_) return;
  const float frames = static_cast<float>(frame_count_.Value() - 1);
  frame_number_.SetValue(static_cast<int>(position_.Value() * frames + 0.5f));
}

// The reverse of OnFeatureChange: frame 5 of 11 gives position 5 / 10 = 0.5. The other features
// are inputs and need no way back.
void ui_bitmap_frame::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control != &frame_number_) return;
  const int count = frame_count_.Value();
  // One frame: divide by 1; none: by -1.
  const float divisor = count == 1 ? 1.0f : static_cast<float>(count - 1);
  position_.SetValue(static_cast<float>(frame_number_.GetValue()) / divisor);
}

// ---- Bool Splitter

ui_bool_splitter::~ui_bool_splitter() = default;

void ui_bool_splitter::Init(bool loaded) {
  CUG_ui::Init(loaded);
  // A new module starts with one spare output; a loaded one brings its outputs with it.
  if (!loaded) AddRuntimePlug(CString("Spare"), 1, DR_OUT, datatype::kBool, kSpareFlags);
}

bool ui_bool_splitter::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"In", datatype::kBool, "", FeatureVariable<&ui_bool_splitter::in_>, 0, kAutoListFlags},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// Copies the input to each output added at run time; plugs bound to anything but a bool are passed
// over.
void ui_bool_splitter::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable != &in_) return;
  for (CPlug2* p : RuntimePlugs())
    if (auto* c = BoundControlOf<bool, MetaData_none>(p)) c->SetValue(in_.Value());
}

// Finds the output that changed and takes its value as the input's. The other outputs are not
// written here; they follow through OnFeatureChange when the input's change is reported.
void ui_bool_splitter::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  for (CPlug2* p : RuntimePlugs()) {
    if (p->GetBoundControl() != control) continue;
    if (auto* c = BoundControlOf<bool, MetaData_none>(p)) in_.SetValue(c->GetValue());
    return;
  }
}

// ---- Bools to List

ui_bools_to_enum::~ui_bools_to_enum() = default;

void ui_bools_to_enum::Serialize(CArchive& ar) {
  CUG_ui::Serialize(ar);
  // Set from reading the archive until Init ends. In that time a change of the value must not
  // reach UpdateInputs, which would rename, add or remove inputs while the module is still being
  // restored.
  if (ar.IsLoading()) loading_ = true;
}

void ui_bools_to_enum::Init(bool loaded) {
  CUG_ui::Init(loaded);
  loading_ = false;
}

bool ui_bools_to_enum::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Value", datatype::kEnum, "", FeatureControl<&ui_bools_to_enum::value_>, 1},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void ui_bools_to_enum::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control == &value_) {
    if (!loading_) UpdateInputs();
    return;
  }
}

// Makes the inputs match the list, one per entry in list order, and sets the input whose entry has
// the current value. It reuses existing inputs first, adds the missing ones, then removes the
// surplus, so wires on inputs that stay are kept.
void ui_bools_to_enum::UpdateInputs() {
  const std::vector<list_entry> entries = Entries(value_.Var()->GetMetaData()->GetEnumList().str());
  const int v = value_.GetValue();
  std::vector<CPlug2*> plugs = RuntimePlugs();
  size_t i = 0;
  for (; i < plugs.size() && i < entries.size(); ++i) {
    auto* b = BoundVariableOf<bool, MetaData_none>(plugs[i]);
    // An input of another type ends the update early, before anything is added or removed.
    if (b == nullptr) return;
    plugs[i]->Rename(CString(entries[i].name));
    b->SetValue(entries[i].value == v);
  }
  // Continues where the first loop stopped, so this runs only when the list is longer than the
  // number of inputs.
  for (; i < entries.size(); ++i) {
    CPlug2* plug = AddRuntimePlug(CString(entries[i].name), static_cast<int>(PlugCount()), DR_IN,
                                  datatype::kBool, 0);
    if (auto* b = BoundVariableOf<bool, MetaData_none>(plug)) b->SetValue(entries[i].value == v);
  }
  // Unwired inputs past the list go, from the last backwards.
  for (size_t k = plugs.size(); k > entries.size(); --k) {
    CPlug2* p = plugs[k - 1];
    // Stops at the first wired input from the end, so unwired ones before it stay too. Removing
    // one from the middle would shift the inputs after it to other entries.
    if (p->WireCount() > 0) break;
    RemovePlug(p);
  }
  if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
}

void ui_bools_to_enum::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  const std::vector<list_entry> entries = Entries(value_.Var()->GetMetaData()->GetEnumList().str());
  std::vector<CPlug2*> plugs = RuntimePlugs();
  for (size_t i = 0; i < plugs.size() && i < entries.size(); ++i) {
    plugs[i]->Rename(CString(entries[i].name));
    if (plugs[i]->GetBoundVariable() != variable) continue;
    auto* b = BoundVariableOf<bool, MetaData_none>(plugs[i]);
    // Only an input that is on selects its entry; switching one off leaves the value alone. The
    // comparison avoids setting the value it already has, as happens when UpdateInputs itself
    // switches the input on.
    if (b != nullptr && b->GetValue() && entries[i].value != value_.GetValue())
      value_.SetValue(static_cast<short>(entries[i].value));
    return;
  }
}

// ---- List To Bools

ui_enum_to_bools::~ui_enum_to_bools() = default;

void ui_enum_to_bools::Init(bool loaded) {
  CUG_ui::Init(loaded);
  if (!loaded)
    AddRuntimePlug(CString("Spare"), 1, DR_OUT, datatype::kBool, kSpareFlags);
  else
    Select();
}

bool ui_enum_to_bools::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"List", datatype::kEnum, "", FeatureVariable<&ui_enum_to_bools::list_>, 0, kAutoListFlags},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// Switches on the output for the current list value and switches off the one before it. The list
// value is used as a position among the outputs: value 2 means plug 3, since plug 0 is the list
// itself.
void ui_enum_to_bools::Select() {
  CPlug2* plug = GetPlug(list_.Value() + 1);
  // A value with no matching output, or one that lands on the unused spare, changes nothing, and
  // the previous output stays on.
  if (plug == nullptr || list_.Value() < 0 || !plug->IsGuiPlug() || plug->IsUnusedSpare()) return;
  auto* c = BoundControlOf<bool, MetaData_none>(plug);
  if (c == nullptr) return;
  c->SetValue(true);
  // Selecting the same output again must not switch it off, hence the comparison.
  if (selected_ != nullptr && selected_ != c)
    if (auto* previous = dynamic_cast<control_std<bool, MetaData_none>*>(selected_))
      previous->SetValue(false);
  selected_ = c;
}

void ui_enum_to_bools::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable == &list_) Select();
}

// An output switched on from outside selects its own position in the list, counted from 0 after
// the list plug. Switching one off selects nothing.
void ui_enum_to_bools::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  std::vector<CPlug2*> plugs = RuntimePlugs();
  for (size_t i = 0; i < plugs.size(); ++i) {
    if (plugs[i]->GetBoundControl() != control) continue;
    auto* c = BoundControlOf<bool, MetaData_none>(plugs[i]);
    if (c != nullptr && c->GetValue()) list_.SetValue(static_cast<short>(i));
    return;
  }
}

void ui_enum_to_bools::RemovePlug(CPlug2* plug) {
  // The pointer is dropped before the plug goes, since the plug's control goes with it and Select
  // would otherwise write to a deleted object.
  if (plug != nullptr && plug->GetBoundControl() == selected_) selected_ = nullptr;
  CUG_ui::RemovePlug(plug);
  // Removing an output shifts the positions of those behind it, so the selection starts again at
  // the first.
  list_.SetValue(0);
}

// ---- Float To Bool

ui_float_to_bool::~ui_float_to_bool() = default;

void ui_float_to_bool::Init(bool loaded) {
  CUG_ui::Init(loaded);
  // The output is derived from the stored input after loading, so both agree before the first
  // change.
  if (loaded) out_.SetValue(in_.Value() > 0.0f);
}

bool ui_float_to_bool::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"In", datatype::kFloat, "", FeatureVariable<&ui_float_to_bool::in_>},
      {"Out", datatype::kBool, "", FeatureControl<&ui_float_to_bool::out_>, 1},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void ui_float_to_bool::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable == &in_) out_.SetValue(in_.Value() > 0.0f);
}

// The way back has only two values: on gives 10 and off gives 0, whatever the input was before. An
// input of 3 gives on, but setting the output to on writes 10.
void ui_float_to_bool::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control == &out_) in_.SetValue(out_.GetValue() ? 10.0f : 0.0f);
}

// ---- Int to List

ui_int_to_list::~ui_int_to_list() = default;

void ui_int_to_list::Init(bool loaded) {
  CUG_ui::Init(loaded);
  if (loaded) Forward();
}

bool ui_int_to_list::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"In", datatype::kInt, "", FeatureVariable<&ui_int_to_list::in_>},
      {"Out", datatype::kEnum, "", FeatureControl<&ui_int_to_list::out_>, 1},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// The output holds the position in the list, not the entry's value: with entry values 0, 5, 10 an
// input of 5 gives 1. With duplicate values the first one counts, and an input that matches no
// entry leaves the output unchanged.
void ui_int_to_list::Forward() {
  const std::vector<list_entry> entries = Entries(out_.Var()->GetMetaData()->GetEnumList().str());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value != in_.Value()) continue;
    out_.SetValue(static_cast<short>(i));
    return;
  }
}

void ui_int_to_list::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable == &in_) Forward();
}

void ui_int_to_list::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control != &out_) return;
  const std::vector<list_entry> entries = Entries(out_.Var()->GetMetaData()->GetEnumList().str());
  const int position = out_.GetValue();
  // Turns the position back into the entry's value, so position 2 of the values 0, 5, 10 gives 10.
  // A position outside the list is ignored.
  if (position >= 0 && static_cast<size_t>(position) < entries.size())
    in_.SetValue(entries[static_cast<size_t>(position)].value);
}

// ---- Text To Float

ui_text_to_float::ui_text_to_float() { decimals_.SetEnumList(CString(kDecimalPlaces)); }

ui_text_to_float::ui_text_to_float(Module_Info* type) : CUG_ui(type) {
  decimals_.SetEnumList(CString(kDecimalPlaces));
}

ui_text_to_float::~ui_text_to_float() = default;

bool ui_text_to_float::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Value", datatype::kFloat, "", FeatureControl<&ui_text_to_float::value_>, 1},
      {"Text", datatype::kText, "", FeatureVariable<&ui_text_to_float::text_>},
      {"Decimal Places", datatype::kEnum, kDecimalPlaces,
       FeatureVariable<&ui_text_to_float::decimals_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// Writes the value as text with the chosen number of decimals. updating_ is set meanwhile so that
// OnFeatureChange does not parse this text again: 1.2345 shown with two decimals as 1.23 would
// otherwise turn the value itself into 1.23.
void ui_text_to_float::Backward() {
  updating_ = true;
  text_.SetValue(CString(FormatFloat(value_.GetValue(), decimals_.Value())));
  updating_ = false;
}

void ui_text_to_float::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable == &text_) {
    if (!updating_) value_.SetValue(static_cast<float>(StringToDouble(text_.Value().view())));
  } else if (variable == &decimals_) {
    // A new number of decimals only formats the text anew; the value keeps its full precision.
    Backward();
  }
}

void ui_text_to_float::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control == &value_) Backward();
}

// ---- UiAnimationScaleDb

float ui_animation_scaler_db::PositionOfDb(float db) {
  if (db >= -3.0f) return (db + 3.0f) * 0.1f + 0.4f;
  if (db >= -8.75f) return (db + 7.0f) * 0.05f + 0.2f;
  const float p = (db + 20.0f) * 0.01f;
  return p < 0.0f ? 0.0f : p;
}

// The plug owns the object through the unique_ptr, while the module keeps a plain pointer to it,
// valid only as long as the plug keeps its binding. The stored text is applied before the object
// is handed over.
void ui_animation_scaler_db::BindFeaturePlug(int pin_index, CPlug2* plug) {
  auto* feature_plug = DYNAMIC_DOWNCAST(CPlugFeature4, plug);
  if (pin_index == 0) {
    position_ = new ui_in<float, MetaData_float>(this);
    SetFeatureValueText(position_, plug->GetStoredValueText(), true);
    plug->SetBoundVariable(std::unique_ptr<generic_feature>(position_));
  } else if (pin_index == 1 && feature_plug != nullptr) {
    db_ = new ui_out<float, MetaData_float>(this);
    feature_plug->SetBoundControl(std::unique_ptr<generic_control>(db_));
  }
}

// Works from the dB output back to the position only; this module has no forward rule here. Both
// pins must be bound before anything is written.
void ui_animation_scaler_db::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control == db_ && db_ != nullptr && position_ != nullptr)
    position_->SetValue(PositionOfDb(db_->GetValue()));
}

// ---- UiFloatScaler

void ui_float_scaler::Init(bool loaded) {
  CUG::Init(loaded);
  // Set after the base class's Init and only for a new module, so that a factor stored in a
  // document is kept.
  if (!loaded && multiply_ != nullptr) multiply_->SetValue(0.1f);
}

void ui_float_scaler::BindFeaturePlug(int pin_index, CPlug2* plug) {
  // Takes the member by reference, so that one routine can create the input, fill it from the
  // plug's stored text and remember it for any of the three input pins.
  auto bind = [&](ui_in<float, MetaData_float>*& member) {
    member = new ui_in<float, MetaData_float>(this);
    SetFeatureValueText(member, plug->GetStoredValueText(), true);
    plug->SetBoundVariable(std::unique_ptr<generic_feature>(member));
  };
  switch (pin_index) {
    case 0:
      bind(in_);
      break;
    case 1:
      bind(multiply_);
      break;
    case 2:
      bind(add_);
      break;
    case 3:
      if (auto* feature_plug = DYNAMIC_DOWNCAST(CPlugFeature4, plug)) {
        out_ = new ui_out<float, MetaData_float>(this);
        feature_plug->SetBoundControl(std::unique_ptr<generic_control>(out_));
      }
      break;
    default:
      break;
  }
}

// The pins are bound one after another, so a change may come before all four exist; nothing is
// computed until then. Example: 5 * 0.1 + 2 = 2.5.
void ui_float_scaler::Forward() {
  if (in_ && multiply_ && add_ && out_)
    out_->SetValue(in_->Value() * multiply_->Value() + add_->Value());
}

void ui_float_scaler::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable == &TitleVariable()) {
    CUG::OnFeatureChange(variable);
    Forward();
  } else if (variable == in_ || variable == multiply_ || variable == add_) {
    Forward();
  }
}

void ui_float_scaler::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  if (control != out_ || out_ == nullptr || !in_ || !multiply_ || !add_) return;
  // The inverse of Forward: (2.5 - 2) / 0.1 = 5. A factor of 0 has no inverse, so the input then
  // keeps its value.
  if (multiply_->Value() != 0.0f)
    in_->SetValue((out_->GetValue() - add_->Value()) / multiply_->Value());
}

// ---- stepping

void StepListValue(control_addin<short, MetaData_enum>& value, bool up, bool wrap) {
  const std::vector<list_entry> entries = Entries(value.Var()->GetMetaData()->GetEnumList().str());
  if (entries.empty()) return;
  const int v = value.GetValue();
  const int first = entries.front().value;
  const int last = entries.back().value;
  // These stand when the value is not in the list: a step up then goes to the first entry and a
  // step down to the last, with or without wrap.
  int next = first, previous = last;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value != v) continue;
    next = i + 1 < entries.size() ? entries[i + 1].value : v;
    previous = i > 0 ? entries[i - 1].value : v;
    break;
  }
  if (up)
    value.SetValue(static_cast<short>(v == last && wrap ? first : next));
  else if (v != first)
    value.SetValue(static_cast<short>(previous));
  else
    value.SetValue(static_cast<short>(wrap ? last : first));
}

ui_incrementor::~ui_incrementor() = default;

// The two buttons are controls here, so their changes arrive in OnControlValueChanged;
// ui_incrementor2 has them as variables and handles them in OnFeatureChange.
bool ui_incrementor::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Value", datatype::kEnum, "", FeatureControl<&ui_incrementor::value_>, 1},
      {"Increment", datatype::kBool, "", FeatureControl<&ui_incrementor::increment_>, 1},
      {"Decrement", datatype::kBool, "", FeatureControl<&ui_incrementor::decrement_>, 1},
      {"Wrap", datatype::kBool, "", FeatureVariable<&ui_incrementor::wrap_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void ui_incrementor::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  // A button's release (its value falling) steps once.
  if (control == &increment_ && !increment_.GetValue())
    StepListValue(value_, true, wrap_.Value());
  else if (control == &decrement_ && !decrement_.GetValue())
    StepListValue(value_, false, wrap_.Value());
}

ui_incrementor2::~ui_incrementor2() = default;

bool ui_incrementor2::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Value", datatype::kEnum, "", FeatureControl<&ui_incrementor2::value_>, 1},
      {"Increment", datatype::kBool, "", FeatureVariable<&ui_incrementor2::increment_>},
      {"Decrement", datatype::kBool, "", FeatureVariable<&ui_incrementor2::decrement_>},
      {"Wrap", datatype::kBool, "", FeatureVariable<&ui_incrementor2::wrap_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// As in ui_incrementor, the falling edge steps. A press, or a change of the wrap setting, goes to
// the base class instead.
void ui_incrementor2::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable == &increment_ && !increment_.Value())
    StepListValue(value_, true, wrap_.Value());
  else if (variable == &decrement_ && !decrement_.Value())
    StepListValue(value_, false, wrap_.Value());
  else
    CUG_ui::OnFeatureChange(variable);
}

// ---- Spring

ui_spring::~ui_spring() = default;

bool ui_spring::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Normalised Value", datatype::kFloat, "", FeatureControl<&ui_spring::value_>, 1},
      {"Mouse Down", datatype::kBool, "", FeatureControl<&ui_spring::mouse_down_>, 1},
      {"Reset Value", datatype::kFloat, "", FeatureVariable<&ui_spring::reset_value_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void ui_spring::OnControlValueChanged(generic_control* control) {
  MV_GUARD_PROPAGATION();
  // The reset is applied when the mouse button is released; while it is down the value moves
  // freely.
  if (control == &mouse_down_ && !mouse_down_.GetValue()) value_.SetValue(reset_value_.Value());
}

// ---- System Command2

ui_system_command::ui_system_command() { command_.SetEnumList(CString(kCommands)); }

ui_system_command::ui_system_command(Module_Info* type) : CUG_ui(type) {
  command_.SetEnumList(CString(kCommands));
}

ui_system_command::~ui_system_command() = default;

bool ui_system_command::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Trigger", datatype::kBool, "", FeatureVariable<&ui_system_command::trigger_>},
      {"Command", datatype::kEnum, kCommands, FeatureVariable<&ui_system_command::command_>},
      {"Filename", datatype::kText, "", FeatureVariable<&ui_system_command::filename_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// Runs the command when the trigger falls, so one press and release opens the file once. The
// rising trigger and changes of the other inputs go to the base class and open nothing.
void ui_system_command::OnFeatureChange(generic_variable* variable) {
  MV_GUARD_PROPAGATION();
  if (variable != &trigger_ || trigger_.Value()) {
    CUG_ui::OnFeatureChange(variable);
    return;
  }
  CString path = filename_.Value();
  // Without a document the file name is used as entered.
  if (DocumentServices* doc = GetDocument()) path = doc->MakeFullPath(path, CString());
  // Cleared first, so a command value that is not in the list leaves an empty verb rather than the
  // one from the previous run.
  last_verb_.clear();
  for (const list_entry& e : Entries(kCommands))
    if (e.value == command_.Value()) last_verb_ = e.name;
  // The desktop handler has one action per file type: every verb opens
  // the file with it (the empty verb asks for exactly that).
  std::string error;
  if (!OpenWithDesktopHandler(path.str(), &error)) ShowUserMessage(error);
}
