// Ctl_PatchSel: the document half of "Patch Select". It keeps its DSP
// twin's program and its container's current program in step both ways:
// a program selected in the container goes to the twin (which sends it as
// MIDI and into the voices), and a program the twin took from MIDI selects
// that program in the container when the twin asks for a refresh. The
// container shows the program selector itself when it holds this module.
// Old documents (format below 50) stored the module as a control; that
// control is read and kept, and the module takes the current "Patch Select"
// type. GUI thread only.
#pragma once

#include <memory>

#include "document/control.h"
#include "document/ug.h"

class ug_patch_sel;

class Ctl_PatchSel : public CUG {
  DECLARE_SERIAL(Ctl_PatchSel)
 public:
  Ctl_PatchSel() = default;
  explicit Ctl_PatchSel(Module_Info* type) : CUG(type) {}
  ~Ctl_PatchSel() override;

  void Serialize(CArchive& ar) override;
  // The twin starts at the container's current program.
  ug_base* BuildDSP() override;
  // A program selected in the container: the twin takes it (code 5) unless
  // it already holds it.
  void OnProgramChange(int program) override;
  // The twin took a program from MIDI: the container selects it.
  void Refresh() override;
  void OnFeaturesChanged() override {}

  // The control an old document stored the module as; null otherwise.
  CControl* GetEmbeddedControl() const { return embedded_control_.get(); }

 private:
  ug_patch_sel* Twin() const;

  std::unique_ptr<CControl> embedded_control_;
};
