// Parameters of document objects that are not plugs. parameter_cug_xtra
// gives a container "Skin", "Program" and "Program Name" (the plug-in shell
// watches the plug-in container's "Program" to follow program changes made
// on the panel). parameter_cug_xtra2 turns a getter and a setter of a
// document object into a parameter (a module's "Title", a control's
// "Hint"). Neither keeps values per program, and neither is MIDI
// automatable. GUI thread only.
#pragma once

#include <functional>

#include "params/generic_parameter.h"

class CContainer;

// The loaded skins as the panel framework lists them. Without a catalog
// only the fallback skin "default" is known.
class SkinCatalog {
 public:
  virtual ~SkinCatalog() = default;
  virtual int Count() = 0;
  virtual CString NameAt(int index) = 0;
};
void SetSkinCatalog(SkinCatalog* catalog);
// The names of the loaded skins in list order.
std::vector<CString> LoadedSkinNames();
// The skin at a position, or "default" for a position outside the list.
CString SkinNameByIndex(int index);

class parameter_cug_xtra : public generic_parameter {
 public:
  static constexpr int kSkin = 0;
  static constexpr int kProgram = 1;
  static constexpr int kProgramName = 2;

  parameter_cug_xtra(CContainer* container, int index) : container_(container), index_(index) {}

  float GetNormalised() override { return 0.0f; }
  CString GetUnitLabel() override { return CString(); }
  CString GetLabel() override { return CString(); }
  bool UsesPatchMemory() override { return false; }
  bool IsMidiAutomatable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueText() override;
  void SetValueText(const CString& text) override;
  CString GetName() override;
  void SetName(const CString&) override {}
  int GetDataType() override { return index_ == kSkin ? datatype::kEnum : datatype::kText; }
  CString GetEnumList() override;
  int GetMax() override;
  CString GetFileExtension() override { return CString(); }
  bool IsFileName() override { return false; }

  int Index() const { return index_; }

 private:
  CContainer* container_;
  int index_;
};

class parameter_cug_xtra2 : public generic_parameter {
 public:
  using TextGetter = std::function<CString()>;
  using TextSetter = std::function<void(const CString&)>;
  using FloatGetter = std::function<double()>;
  using FloatSetter = std::function<void(float)>;
  using IntGetter = std::function<int()>;
  using IntSetter = std::function<void(int)>;

  // A float setting (data type 1).
  parameter_cug_xtra2(const CString& name, FloatGetter get, FloatSetter set);
  // An int setting with a list text (data type 0 with a list, else 1).
  parameter_cug_xtra2(const CString& name, IntGetter get, IntSetter set, const CString& enum_list);
  // An int setting whose list comes from the owner (data type 0).
  parameter_cug_xtra2(const CString& name, IntGetter get, IntSetter set,
                      TextGetter enum_list_getter);
  // A text setting (data type 1), a file name when flagged.
  parameter_cug_xtra2(const CString& name, TextGetter get, TextSetter set, bool file_name = false,
                      const CString& extension = CString());

  float GetNormalised() override { return 0.0f; }
  CString GetUnitLabel() override { return CString(); }
  CString GetLabel() override { return CString(); }
  bool UsesPatchMemory() override { return false; }
  bool IsMidiAutomatable() override { return false; }
  bool IsEditable() override { return true; }
  // The float as FloatToString, else the text, else the int in decimal.
  CString GetValueText() override;
  // Through the matching setter, then the value-changed notification.
  void SetValueText(const CString& text) override;
  CString GetName() override { return name_; }
  void SetName(const CString&) override {}
  int GetDataType() override;
  CString GetEnumList() override { return list_getter_ ? list_getter_() : enum_list_; }
  int GetMax() override { return 0; }
  CString GetFileExtension() override { return extension_; }
  bool IsFileName() override { return file_name_; }

 private:
  FloatSetter float_set_;
  FloatGetter float_get_;
  IntSetter int_set_;
  IntGetter int_get_;
  TextSetter text_set_;
  TextGetter text_get_;
  TextGetter list_getter_;
  CString name_;
  CString enum_list_;
  bool file_name_ = false;
  CString extension_;
};
