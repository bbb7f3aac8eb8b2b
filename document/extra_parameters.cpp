// Container extra parameters and accessor parameters.
#include "document/extra_parameters.h"

#include "document/container.h"
#include "engine/conversion.h"

namespace {
// Null until SetSkinCatalog is called. Only the pointer is kept, so the catalog has to outlive the
// skin lookups here or be withdrawn by passing null.
SkinCatalog* g_skins = nullptr;
}

void SetSkinCatalog(SkinCatalog* catalog) { g_skins = catalog; }

// Asks the catalog afresh on each call, so a position holds only while the catalog stays the same.
// A missing catalog gives one name, but a catalog with a count of 0 gives an empty list; GetMax is
// then -1 for the skin, and SkinNameByIndex still answers "default".
std::vector<CString> LoadedSkinNames() {
  std::vector<CString> names;
  if (g_skins == nullptr) {
    names.emplace_back("default");
    return names;
  }
  const int n = g_skins->Count();
  for (int i = 0; i < n; ++i) names.push_back(g_skins->NameAt(i));
  return names;
}

CString SkinNameByIndex(int index) {
  const std::vector<CString> names = LoadedSkinNames();
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return CString("default");
  return names[static_cast<size_t>(index)];
}

// parameter_cug_xtra

CString parameter_cug_xtra::GetName() {
  switch (index_) {
    case kSkin:
      return CString("Skin");
    case kProgram:
      return CString("Program");
    case kProgramName:
      return CString("Program Name");
    default:
      return CString("error");
  }
}

CString parameter_cug_xtra::GetValueText() {
  CString text;
  switch (index_) {
    case kSkin: {
      const std::vector<CString> names = LoadedSkinNames();
      // A skin name missing from the list keeps position 0, so it reads the same as the first
      // skin.
      int position = 0;
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].str() == container_->GetSkinName().str()) {
          position = static_cast<int>(i);
          break;
        }
      }
      text.Format("%d", position);
      return text;
    }
    case kProgram:
      // Only the low 16 bits count, taken as signed: a patch number of 65535 shows as "-1".
      text.Format("%d", static_cast<int>(static_cast<int16_t>(container_->GetCurrentPatch())));
      return text;
    case kProgramName:
      return container_->GetCurrentProgramName();
    default:
      return CString("error");
  }
}

void parameter_cug_xtra::SetValueText(const CString& text) {
  switch (index_) {
    case kSkin:
      // The text is a list position, the form GetValueText gives, and not a skin name.
      container_->SetSkinName(SkinNameByIndex(static_cast<int>(StringToInt(text.view()))));
      break;
    case kProgram:
      container_->SetProgram(static_cast<int>(StringToInt(text.view())));
      break;
    case kProgramName:
      container_->SetCurrentProgramName(text);
      break;
    default:
      break;
  }
}

CString parameter_cug_xtra::GetEnumList() {
  CString list;
  if (index_ == kSkin) {
    const std::vector<CString> names = LoadedSkinNames();
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) list += ",";
      list += names[i];
    }
  } else if (index_ == kProgramName) {
    // The first entry carries "=0" and the rest no number, so it_enum_list counts on from it:
    // programs A, B and C give "A=0,B,C" with values 0, 1 and 2. Program 0 is listed even when the
    // shown count is 0.
    list = container_->GetProgramName(0) + CString("=0");
    const int count = container_->GetShownProgramCount();
    for (int i = 1; i < count; ++i) list += CString(",") + container_->GetProgramName(i);
  }
  return list;
}

int parameter_cug_xtra::GetMax() {
  switch (index_) {
    case kSkin:
      return static_cast<int>(LoadedSkinNames().size()) - 1;
    case kProgram:
    case kProgramName:
      return container_->GetShownProgramCount() - 1;
    default:
      return 0;
  }
}

// parameter_cug_xtra2

parameter_cug_xtra2::parameter_cug_xtra2(const CString& name, FloatGetter get, FloatSetter set)
    : float_set_(std::move(set)), float_get_(std::move(get)), name_(name) {}

parameter_cug_xtra2::parameter_cug_xtra2(const CString& name, IntGetter get, IntSetter set,
                                         const CString& enum_list)
    : int_set_(std::move(set)), int_get_(std::move(get)), name_(name), enum_list_(enum_list) {}

parameter_cug_xtra2::parameter_cug_xtra2(const CString& name, IntGetter get, IntSetter set,
                                         TextGetter enum_list_getter)
    : int_set_(std::move(set)),
      int_get_(std::move(get)),
      list_getter_(std::move(enum_list_getter)),
      name_(name) {}

parameter_cug_xtra2::parameter_cug_xtra2(const CString& name, TextGetter get, TextSetter set,
                                         bool file_name, const CString& extension)
    : text_set_(std::move(set)),
      text_get_(std::move(get)),
      name_(name),
      file_name_(file_name),
      extension_(extension) {}

// A list getter makes this an enum without being called, so an owner whose list is empty at the
// moment still reports kEnum.
int parameter_cug_xtra2::GetDataType() {
  return (enum_list_.IsEmpty() && !list_getter_) ? datatype::kText : datatype::kEnum;
}

CString parameter_cug_xtra2::GetValueText() {
  if (float_get_) return CString(FloatToString(float_get_()));
  if (text_get_) return text_get_();
  if (int_get_) return CString(IntToString(int_get_()));
  return CString();
}

// A float or text parameter is recognised by its getter, so a missing setter drops the new value;
// an int parameter is recognised by its setter. The notification follows in every case, even when
// nothing was stored.
void parameter_cug_xtra2::SetValueText(const CString& text) {
  if (float_get_) {
    if (float_set_) float_set_(static_cast<float>(StringToDouble(text.view())));
  } else if (text_get_) {
    if (text_set_) text_set_(text);
  } else if (int_set_) {
    int_set_(static_cast<int>(StringToInt(text.view())));
  }
  NotifyValueChanged();
}
