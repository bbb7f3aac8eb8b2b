// CMidiAutomator: the document half of "MIDI Automator". Its engine build
// makes two DSP objects: the automator itself and a "MIDI Automator Output"
// beside it, whose "MIDI Out" stands in for the automator's (wires from the
// automator's "MIDI Out" carry what the output sends). Both go into the
// target container, and the pair becomes the hidden MIDI modules of the
// container that serves the module's programs (the last automator inserted
// there wins). GUI thread, engine stopped.
#pragma once

#include "document/ug.h"

class ug_midi_automator_out;

class CMidiAutomator : public CUG {
  DECLARE_SERIAL(CMidiAutomator)
 public:
  CMidiAutomator() = default;
  explicit CMidiAutomator(Module_Info* type) : CUG(type) {}

  // The automator, with its output made beside it; null when disabled.
  ug_base* BuildDSP() override;
  void InsertDSP(ug_container* target, ug_container* patch_owner) override;

  // The output object of the last build (owned by the DSP container it was
  // added to; only meaningful right after a build).
  ug_midi_automator_out* GetOutputObject() const { return output_; }

 private:
  ug_midi_automator_out* output_ = nullptr;
};
