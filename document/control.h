// CControl: the base of the panel controls. A control keeps its value once
// per program of its container (double, integer or text store) so that a
// program change recalls it, tells its observers when the shown value
// changes, and sends changed values to its DSP side. Program numbers,
// whether from the document, the host or the panel, are checked against
// the store before use. GUI thread only.
#pragma once

#include <vector>

#include "document/ug.h"

// What a control reads from its DSP side when the DSP side changed the
// value (the DSP control implements it).
class DspControlValue {
public:
  virtual ~DspControlValue() = default;
  virtual std::string GetControlValueText() const = 0;
};

class CControl : public CUG {
  DECLARE_SERIAL(CControl)
public:
  CControl();
  explicit CControl(Module_Info* type);
  ~CControl() override = default;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  void SetTitle(const CString& title) override;
  ug_base* BuildDSP() override;
  void OnPlugValueChanged(CPlug2* plug) override;
  void OnPlugConnected(CLine2* wire) override;
  void OnPlugDisconnected(CPlug2* plug) override;
  void OnProgramChange(int program) override;
  void Refresh() override;

  virtual void OnPatchValueChanged(bool push);
  virtual void SetPatchValueInt(int patch, int value);
  virtual void SetPatchValueText(int patch, const CString& text);
  virtual double GetPatchValue(int patch);
  virtual CString GetReadoutText(int patch);
  virtual void AdoptPlugRange(const double /*range*/[4]) {}
  virtual void AdoptPlugFileExtension(const CString& /*extension*/) {}
  virtual void RefreshValue() { OnPatchValueChanged(false); }
  virtual void SendValueToDSP();

  void SetValueType(int type);
  int GetValueType() const { return value_type_; }
  void SetPatchValue(int patch, double value);
  void SetAllPatchesText(const CString& text);
  void CopyPatchValue(int from, int first, int last);
  int GetPatchValueInt(int patch);
  void StorePatchValueText(int patch, const CString& text);
  int GetEffectivePatchCount();
  int GetCurrentPatch();
  int GetPatchCount() const { return patch_count_; }
  const CString& GetHint() const { return hint_; }
  void SetHint(const CString& hint) { hint_ = hint; }
  int GetExtraValue() const { return extra_value_; }

  // The parameter face: the current program's value.
  CString GetValueText() { return GetReadoutText(-1); }
  void SetValueText(const CString& text) { SetPatchValueText(-1, text); }
  bool UsesPatchMemory() { return GetEffectivePatchCount() > 1; }

protected:
  // The store index of a patch argument (-1 = current), or -1 when it is
  // outside the store.
  int StoreIndex(int patch);
  bool IsCurrent(int index) { return index == GetCurrentPatch(); }

  int patch_count_ = 128;
  CString hint_;
  int value_type_ = 3;
  std::vector<double> doubles_;
  std::vector<int> ints_;
  std::vector<CString> texts_;
  CRect panel_rect_{0, 0, 10, 10};
  int extra_value_ = 0;
  bool single_stored_value_ = false;
};
