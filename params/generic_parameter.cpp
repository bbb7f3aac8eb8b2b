/*
 * Supplies a parameter's default behaviour on top of the text value that a derived class stores:
 * conversion to and from 0..1, display text and the choice of editor. The conversions branch on
 * GetDataType and go through GetValueText and SetValueText, with enum types looked up in the list
 * text. Candidate arrays hold values apart from the parameter until ApplyToParameter writes one
 * back as text. They share one random state per thread with Randomise.
 */
#include "params/generic_parameter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "engine/conversion.h"
#include "engine/enum_list.h"

namespace {
// Installed once by the GUI layer; read by every instance's GUI thread.
std::atomic<ParameterEditorFactory*> g_editor_factory{nullptr};

// Turns a position into an entry index, capped at the last entry: count 4 and position 4.0 give 3.
// An empty list gives -1, which EnumEntryAt rejects.
int64_t EnumIndexFor(int64_t count, double position) {
  if (count <= 0) return -1;
  int64_t index = position > 0.0 ? static_cast<int64_t>(std::floor(position)) : 0;
  if (index >= count) index = count - 1;
  return index;
}
}  // namespace

void SetParameterEditorFactory(ParameterEditorFactory* factory) {
  // The release store pairs with the acquire load below, so a thread that sees the pointer also
  // sees the factory fully built.
  g_editor_factory.store(factory, std::memory_order_release);
}
ParameterEditorFactory* GetParameterEditorFactory() {
  return g_editor_factory.load(std::memory_order_acquire);
}

int64_t EnumEntryCount(std::string_view list) {
  EnumListCursor c(list);
  if (c.IsRange()) {
    // Counted in 64 bits, since a range over all int32 values has more entries than an int32
    // holds. Low -3 and high 4 give 8; a reversed range gives 0.
    const int64_t n = static_cast<int64_t>(c.GetRangeHigh()) - c.GetRangeLow() + 1;
    return n > 0 ? n : 0;
  }
  int64_t n = 0;
  for (c.First(); !c.IsDone(); c.Next()) ++n;
  return n;
}

bool EnumEntryAt(std::string_view list, int64_t index, int32_t& value, std::string& name) {
  if (index < 0) return false;
  EnumListCursor c(list);
  if (c.IsRange()) {
    if (index >= EnumEntryCount(list)) return false;
    // The bounds test above keeps the sum within the range, so the cast loses nothing: low -3 and
    // index 2 give -1.
    value = static_cast<int32_t>(c.GetRangeLow() + index);
    name = IntToString(value);
    return true;
  }
  for (c.First(); !c.IsDone(); c.Next()) {
    if (c.GetIndex() == index) {
      value = c.GetValue();
      name = std::string(c.GetName());
      return true;
    }
  }
  return false;
}

// ---- Random15 ------------------------------------------------------------

namespace {
thread_local uint32_t g_random_state = 0x12345678u;
}

// Affects the calling thread only. Zero is replaced because xorshift maps 0 to 0 and would then
// return 0 forever.
void SeedRandom15(uint32_t seed) { g_random_state = seed ? seed : 0x12345678u; }

int Random15() {
  // xorshift32; the top 15 bits.
  uint32_t x = g_random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  g_random_state = x;
  return static_cast<int>(x >> 17);
}

// ---- generic_parameter ---------------------------------------------------

generic_parameter::~generic_parameter() {
  // The derived part is already destroyed here, so a listener may use the pointer to identify the
  // parameter but must not call pure virtuals such as GetName.
  Notify(notify::kGoingAway, nullptr);
  ClearListeners();
}

CVisualOb* generic_parameter::CreateEditControl() {
  const EditControlPlan plan = DescribeEditControl(*this);
  ParameterEditorFactory* factory = GetParameterEditorFactory();
  if (plan.kind == EditControlPlan::kNone || factory == nullptr) return nullptr;
  return factory->CreateEditControl(this, plan);
}

float generic_parameter::GetNormalised() {
  switch (GetDataType()) {
    case datatype::kEnum:
      // The text holds the entry's value, not its index, so the list is needed to place it within
      // 0..1.
      return EnumValueToNormalised(GetEnumList().view(), StringToInt(GetValueText().view(), 10));
    case datatype::kDouble:
      return static_cast<float>(StringToDouble(GetValueText().view()) * 0.1);
    case datatype::kBool:
      return GetValueText() == "1" ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

void generic_parameter::SetNormalised(float x) {
  x = ClampNormalised(x);
  switch (GetDataType()) {
    case datatype::kEnum: {
      const CString list = GetEnumList();
      const int64_t count = EnumEntryCount(list.view());
      // The small deduction keeps x = 1 inside the list: with 4 entries, 3.99999 floors to index
      // 3. An x of 0.6 gives about 2.4, so index 2.
      const int64_t index = EnumIndexFor(count, (static_cast<double>(count) - 0.00001) * x);
      int32_t value = 0;
      std::string name;
      // With an empty list the index is -1, the lookup fails and the value stays as it was.
      if (EnumEntryAt(list.view(), index, value, name)) SetValueText(CString(IntToString(value)));
      break;
    }
    case datatype::kBool:
      SetValueText(x > 0.5f ? "1" : "0");
      break;
    default:
      break;
  }
}

CString generic_parameter::GetTextForNormalised(float x) {
  x = ClampNormalised(x);
  switch (GetDataType()) {
    case datatype::kEnum: {
      const CString list = GetEnumList();
      const int64_t count = EnumEntryCount(list.view());
      // Truncated; the last entry for x = 1.
      const int64_t index = EnumIndexFor(count, static_cast<double>(count) * x);
      int32_t value = 0;
      std::string name;
      if (EnumEntryAt(list.view(), index, value, name)) return CString(name);
      return CString();
    }
    case datatype::kBool:
      return x > 0.5f ? "true" : "false";
    default:
      return GetValueText();
  }
}

CString generic_parameter::GetDisplayText() {
  switch (GetDataType()) {
    case datatype::kEnum:
      return CString(EnumValueToText(GetEnumList().view(), StringToInt(GetValueText().view(), 10)));
    case datatype::kBool:
      return GetValueText() == "1" ? "true" : "false";
    default:
      return GetValueText();
  }
}

int generic_parameter::GetMin() { return EnumListMin(GetEnumList().view()); }
int generic_parameter::GetMax() { return EnumListMax(GetEnumList().view()); }

void generic_parameter::Randomise(gp_array* array) {
  // Arrays of other types keep their contents. For doubles both ends can occur: a draw of 0 gives
  // 0.0 and 32767 gives 10.0.
  if (array == nullptr || GetDataType() != datatype::kDouble) return;
  for (int i = 0; i < array->Count(); ++i) array->SetDouble(i, Random15() / 32767.0 * 10.0);
}

gp_array* generic_parameter::CreateGpArray(int count) {
  // The caller owns the array. It keeps a plain pointer to this parameter, which must therefore
  // outlive any Randomise or ApplyToParameter call on it.
  return new gp_array(this, count, GetDataType());
}

EditControlPlan DescribeEditControl(generic_parameter& p) {
  EditControlPlan plan;
  const int type = p.GetDataType();
  switch (type) {
    case datatype::kEnum: {
      const CString list = p.GetEnumList();
      if (list.Left(5).CompareNoCase("range") == 0) {
        plan.kind = EditControlPlan::kRangeEdit;
        return plan;
      }
      // The longest entry that a comma ends; the last entry does not count.
      int width = 0;
      std::string_view rest = list.view();
      // For "sine,triangle,saw" the commas end entries of 4 and 8 characters, so the width is 8.
      // The search stops once 13 is reached, as the clamp below allows no more than 12; a list
      // without commas gets 2.
      for (std::size_t comma = rest.find(','); comma != std::string_view::npos && width < 13;
           comma = rest.find(',')) {
        width = std::max(width, static_cast<int>(comma));
        rest.remove_prefix(comma + 1);
      }
      plan.kind = EditControlPlan::kCombo;
      plan.width = std::clamp(width, 2, 12);
      return plan;
    }
    case datatype::kBool:
      plan.kind = EditControlPlan::kToggle;
      return plan;
    case datatype::kHostFloat:
      plan.kind = EditControlPlan::kKnobWithReadout;
      return plan;
    case datatype::kText:
    case datatype::kDouble:
    case datatype::kAudio:
    case datatype::kFloat:
      if (p.IsEditable()) {
        plan.kind = p.IsFileName() ? EditControlPlan::kEditWithBrowse : EditControlPlan::kEdit;
        plan.width = 10;
      } else {
        plan.kind = EditControlPlan::kLabel;
      }
      return plan;
    default:  // 2 (MIDI) and unknown types
      return plan;
  }
}

// ---- gp_array ------------------------------------------------------------

gp_array::gp_array(generic_parameter* owner, int count, int data_type)
    : count_(count > 0 ? count : 0), data_type_(data_type), owner_(owner) {
  // Only the vector matching the data type is sized; the others stay empty. The accessors must
  // therefore test the type as well as the index before touching an element.
  const auto n = static_cast<std::size_t>(count_);
  switch (data_type_) {
    case datatype::kEnum:
      shorts_.assign(n, 0);
      break;
    case datatype::kText:
      texts_.assign(n, CString());
      break;
    case datatype::kDouble:
      doubles_.assign(n, 0.0);
      break;
    case datatype::kBool:
      bytes_.assign(n, 0);
      break;
    case datatype::kAudio:
      ints_.assign(n, 0);
      break;
    default:
      break;
  }
}

// Must list the same types as the constructor's switch, or callers would be told wrongly whether
// elements exist.
bool gp_array::HasStorage() const {
  switch (data_type_) {
    case datatype::kEnum:
    case datatype::kText:
    case datatype::kDouble:
    case datatype::kBool:
    case datatype::kAudio:
      return true;
    default:
      return false;
  }
}

void gp_array::SetDouble(int i, double v) {
  if (InRange(i) && data_type_ == datatype::kDouble) doubles_[static_cast<std::size_t>(i)] = v;
}

void gp_array::SetInt(int i, int v) {
  if (!InRange(i)) return;
  const auto k = static_cast<std::size_t>(i);
  switch (data_type_) {
    case datatype::kEnum:
      // Narrowed to the element type, so a value outside the range of a short does not come back
      // unchanged from GetInt.
      shorts_[k] = static_cast<short>(v);
      break;
    case datatype::kBool:
      bytes_[k] = static_cast<uint8_t>(v);
      break;
    case datatype::kAudio:
      ints_[k] = v;
      break;
    default:
      break;
  }
}

double gp_array::GetDouble(int i) const {
  return InRange(i) && data_type_ == datatype::kDouble ? doubles_[static_cast<std::size_t>(i)]
                                                       : 0.0;
}

// A result of 0 can be a stored zero, an index outside the array, or a type without integer
// elements.
int gp_array::GetInt(int i) const {
  if (!InRange(i)) return 0;
  const auto k = static_cast<std::size_t>(i);
  switch (data_type_) {
    case datatype::kEnum:
      return shorts_[k];
    case datatype::kBool:
      return bytes_[k];
    case datatype::kAudio:
      return ints_[k];
    default:
      return 0;
  }
}

void gp_array::Breed(int i, int a, int b) {
  if (!InRange(i) || !InRange(a) || !InRange(b)) return;
  const auto k = static_cast<std::size_t>(i);
  // Draws 16384..32767 choose a and 0..16383 choose b, exactly half each. The draw comes before
  // the type test, so it advances the random state even for types that copy nothing.
  const bool take_a = Random15() / 32767.0 > 0.5;
  const auto from = static_cast<std::size_t>(take_a ? a : b);
  if (data_type_ == datatype::kEnum) {
    shorts_[k] = shorts_[from];
  } else if (data_type_ == datatype::kDouble) {
    // A second draw sets the shift: 0 gives -0.0025 and 32767 gives +0.0025. Element i may itself
    // be a or b, since the source is read before the store.
    doubles_[k] = doubles_[from] + (Random15() / 32767.0 - 0.5) * 0.005;
  }
}

void gp_array::ApplyToParameter(int i) {
  if (!InRange(i) || owner_ == nullptr) return;
  CString text;
  if (data_type_ == datatype::kEnum) {
    text.Format("%d", GetInt(i));
  } else if (data_type_ == datatype::kDouble) {
    // "%f" writes six decimals, so 2.5 becomes "2.500000" and finer digits are dropped.
    text.Format("%f", GetDouble(i));
  } else {
    return;
  }
  owner_->SetValueText(text);
}

// ---- HasParameters -------------------------------------------------------

generic_parameter* HasParameters::FindParameter(const CString& name, bool uses_patch_memory) {
  // The iterator is destroyed on return, so the parameters it yields must not be owned by it.
  std::unique_ptr<ParameterIterator> it = CreateParameterIterator();
  if (!it) return nullptr;
  for (it->First(); !it->IsDone(); it->Next()) {
    generic_parameter* p = it->CurrentItem();
    if (p && p->GetName().str() == name.str() && p->UsesPatchMemory() == uses_patch_memory)
      return p;
  }
  return nullptr;
}
