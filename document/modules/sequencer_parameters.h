// parameter_sequencer: one setting of a pattern sequencer (tempo, step,
// step count, bar, pattern, the current step's note, velocity, modulation
// and slide, mode, beat), or a drum sequencer's step cell or instrument
// button, as a parameter for the property editor and the panel. Every
// operation reads or changes the sequencer through its own operations.
// GUI thread only.
#pragma once

#include "params/generic_parameter.h"

class CPattSeq;
class CDrumSeq;

class parameter_sequencer : public generic_parameter {
 public:
  enum Kind { kDrumStep = 0, kDrumInstrument = 1, kSetting = 2 };
  enum Setting {
    kBpm = 0,
    kStepNum,
    kStepCount,
    kBar,
    kPattern,
    kNote,
    kVelocity,
    kModulation,
    kMode,
    kBeat,
    kSlide,
  };

  // A setting of a pattern sequencer.
  parameter_sequencer(CPattSeq* sequencer, int setting);
  // A step cell (kDrumStep, index = step) or an instrument button
  // (kDrumInstrument, index = row) of a drum sequencer.
  parameter_sequencer(CDrumSeq* drums, int kind, int index);

  float GetNormalised() override;
  void SetNormalised(float x) override;
  void Randomise(gp_array*) override {}
  gp_array* CreateGpArray(int) override { return nullptr; }
  bool UsesPatchMemory() override { return false; }
  bool IsMidiAutomatable() override { return false; }
  bool IsEditable() override;
  CString GetValueText() override;
  void SetValueText(const CString& text) override;
  CString GetName() override;
  void SetName(const CString&) override {}
  int GetDataType() override;
  CString GetEnumList() override;
  CString GetLabel() override { return GetName(); }
  CString GetUnitLabel() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFileName() override { return false; }
  // The sequencer panel's widget: the beat lamp, step and instrument
  // buttons, the slide button, the mode list, edits with spin buttons for
  // step, bar and pattern, plain edits for the rest.
  CVisualOb* CreateEditControl() override;
  EditControlPlan DescribePanelWidget();

  // "C5" for 60, "***" for a negative note.
  static CString NoteName(int note);
  // A note name as typed ("d#4", " D#4 "): the note, -1 when invalid or
  // below 0, 127 when above 126.
  static int ParseNoteName(const CString& text);

 private:
  int kind_;
  int index_;
  CPattSeq* sequencer_ = nullptr;
  CDrumSeq* drums_ = nullptr;
};
