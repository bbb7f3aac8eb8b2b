// ParamMsgMap: one cell of a parameter table. It is itself a parameter that
// stands for one column of another parameter's row (its name, its value
// read-out, its MIDI controller or its MIDI NRPN), so the ordinary
// parameter editors can show and edit it; MIDI learn from a panel edits a
// control's controller through it. It listens to its target and forgets it
// when the target goes away. The visual half (a table cell on the panel)
// comes with the panel framework. GUI thread only.
#pragma once

#include "params/features.h"
#include "params/generic_parameter.h"

class ParamMsgMap : public generic_parameter, public has_features, public Notifiable {
 public:
  enum Column { kName = 30, kReadout = 31, kController = 32, kNrpn = 33 };

  ParamMsgMap(generic_parameter* target, int column);
  ~ParamMsgMap() override;

  generic_parameter* Target() const { return target_; }
  int Column() const { return column_; }

  CString GetValueText() override;
  void SetValueText(const CString& text) override;
  CString GetName() override;
  void SetName(const CString&) override {}
  CString GetLabel() override;
  int GetDataType() override;
  CString GetEnumList() override;
  bool IsEditable() override;
  CString GetUnitLabel() override { return CString(); }
  bool UsesPatchMemory() override { return false; }
  bool IsMidiAutomatable() override { return false; }
  CString GetFileExtension() override { return CString(); }
  bool IsFileName() override { return false; }

  // The target's changes reach the cell's own listeners; its going away
  // (8 or 16) leaves the cell without a target.
  void OnNotify(Notifier* from, int code, void* data) override;
  // Feature 0 "AUTO_ID": the controller as a list value (column 32).
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;

 private:
  generic_parameter* target_;
  int column_;
  variable_addin<short, MetaData_enum> auto_id_{this};
  variable<short, MetaData_enum> style_;
};
