// CControl: the base of the panel controls. A control keeps its value once
// per program of its container (double, integer or text store) so that a
// program change recalls it, tells its observers when the shown value
// changes, and sends changed values to its DSP side. Program numbers,
// whether from the document, the host or the panel, are checked against
// the store before use.
//
// A control is also a parameter (its value is that of the current
// program; its listeners hear 31, 32 and 33), a holder of per-program
// values for the host chunk, and the one that names its DSP half as the
// twin of its host parameter when an engine is built. Its observers as a
// document object (rectangles, selection, deletion) are a separate list.
// GUI thread only.
#pragma once

#include <vector>

#include "document/ug.h"
#include "params/patch_manager.h"

// What a control reads from its DSP side when the DSP side changed the
// value (the DSP control implements it).
class DspControlValue {
 public:
  virtual ~DspControlValue() = default;
  virtual std::string GetControlValueText() const = 0;
};

// How a control keeps its per-program values. The numbers are the plug data
// types of those values, which are also the control's parameter data type.
enum class ControlValueType : int { kInt = DT_ENUM, kText = DT_TEXT, kDouble = DT_DOUBLE };

class CControl : public CUG, public generic_parameter, public ProgramValueHolder {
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
  // On the panel a frame that InitVisual fills; other views as CUG.
  CVisualOb* CreateVisual(int view) override;
  // The control's widgets in the group of its panel frame.
  void InitVisual(CVisualOb* visual) override;

  virtual void OnPatchValueChanged(bool push);
  virtual void SetPatchValueInt(int patch, int value);
  void SetPatchValueText(int patch, const CString& text) override;
  virtual double GetPatchValue(int patch);
  CString GetReadoutText(int patch) override;
  virtual void AdoptPlugRange(const double /*range*/[4]) {}
  virtual void AdoptPlugFileExtension(const CString& /*extension*/) {}
  virtual void RefreshValue() { OnPatchValueChanged(false); }
  virtual void SendValueToDSP();

  void SetValueType(ControlValueType type);
  ControlValueType GetValueType() const { return value_type_; }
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
  CString GetValueText() override { return GetReadoutText(-1); }
  void SetValueText(const CString& text) override { SetPatchValueText(-1, text); }
  bool UsesPatchMemory() override { return GetEffectivePatchCount() > 1; }
  CString GetName() override { return GetTitle(); }
  void SetName(const CString& name) override { SetTitle(name); }
  int GetDataType() override { return static_cast<int>(value_type_); }
  CString GetLabel() override { return hint_; }
  CString GetEnumList() override { return CString(); }
  CString GetUnitLabel() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFileName() override { return false; }
  bool IsEditable() override { return true; }
  bool IsMidiAutomatable() override { return true; }
  bool IsHostAutomatable() override { return true; }
  // The decimal values of the plugs "MIDI Controller ID" and "MIDI NRPN"
  // (-1 without the plug); setting writes the plug.
  int GetMidiControllerId() override;
  int GetMidiNrpn() override;
  void SetMidiControllerId(int id) override;
  void SetMidiNrpn(int nrpn) override;
  // The id the control keeps in the document (its extra value).
  int GetPersistentId() override { return extra_value_; }

  // The DSP object, when it is a controllable module (ug_control) that
  // takes host values.
  HostValueSink* HostValueTwin() override;

 private:
  // The user changed the stored value: an undoable edit.
  void NoteValueEdit();

 protected:
  // The value of a program as the DSP half stores it: float bits of the
  // double value, the integer value; 0 for texts.
  int32_t ProgramWord(int index);
  // Hands one program's stored value to the DSP half's own store as one
  // {program, value} queue message (directly while no engine owns the
  // half); the half recalls it when it shows that program. The DSP half
  // never reads this object.
  void PushProgramValue(int index);
  // The store index of a patch argument (-1 = current), or -1 when it is
  // outside the store.
  int StoreIndex(int patch);
  bool IsCurrent(int index) { return index == GetCurrentPatch(); }

  int patch_count_ = 128;
  CString hint_;
  ControlValueType value_type_ = ControlValueType::kDouble;
  std::vector<double> doubles_;
  std::vector<int> ints_;
  std::vector<CString> texts_;
  CRect panel_rect_{0, 0, 10, 10};
  int extra_value_ = 0;
  bool single_stored_value_ = false;
  // Values the record read; -1 for a control that was not read.
  int stored_value_count_ = -1;
  plug_cache ignore_program_change_;
};
