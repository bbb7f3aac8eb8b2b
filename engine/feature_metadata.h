// The metadata of a typed value: its enum list, float range or file
// extension, with the conversions to and from the normalised 0..1 form.
// The GUI side's variables (params/features.h) and the DSP twins of patch
// parameters both carry it; plain data, used by one thread at a time.
#pragma once

#include <string>

#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "platform/mfc/cstring.h"

class MetaData_none {
 public:
  virtual ~MetaData_none() = default;
  virtual void OnMetaDataChanged() {}
};

class MetaData_enum {
 public:
  virtual ~MetaData_enum() = default;
  CString GetEnumList() const { return CString(list); }
  // Nothing when the text equals the stored one byte-wise.
  void SetEnumList(const CString& text) {
    if (text.str() == list) return;
    list = text.str();
    OnMetaDataChanged();
  }
  virtual void OnMetaDataChanged() {}
  float ValueToNormalised(short v) const { return EnumValueToNormalised(list, v); }
  int ValueFromNormalised(float x) const { return EnumValueFromNormalised(list, x); }

  std::string list;  // the enum-list text (UTF-8)
};

class MetaData_float {
 public:
  virtual ~MetaData_float() = default;
  virtual void OnMetaDataChanged() {}
  // (v - lower) / (upper - lower), limited to 0..1; NaN gives 0.
  float Normalise(float v) const {
    const float x = (v - lower) / (upper - lower);
    if (x > 1.0f) return 1.0f;
    if (!(x >= 0.0f)) return 0.0f;
    return x;
  }
  float Denormalise(float x) const { return lower + (upper - lower) * x; }
  float GetUpper() const { return upper; }
  float GetLower() const { return lower; }
  // The owner calls OnMetaDataChanged itself after changing the range.
  void SetRange(float lo, float hi) {
    lower = lo;
    upper = hi;
  }

  float lower = 0.0f;
  float upper = 10.0f;
};

class MetaData_filename {
 public:
  virtual ~MetaData_filename() = default;
  virtual void OnMetaDataChanged() {}
  CString GetFileExtension() const { return CString(extension); }
  void SetFileExtension(const CString& ext) { extension = ext.str(); }

  std::string extension;
};
