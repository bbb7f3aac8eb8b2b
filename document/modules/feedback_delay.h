// CFeedbackDelay: the document half of "Feedback Delay". Its engine build
// makes two DSP objects: the input half (ug_feedback_delay, made through the
// module type) and the output half beside it. The input half's "Audio Out"
// and "Delay Time Out" stand in for the output half's, so wires from those
// document plugs leave from the output half and the graph has no cycle
// through the module. It stores nothing of its own. GUI thread, engine
// stopped.
#pragma once

#include "document/ug.h"

class ug_feedback_delay_out;

class CFeedbackDelay : public CUG {
  DECLARE_SERIAL(CFeedbackDelay)
 public:
  CFeedbackDelay() = default;
  explicit CFeedbackDelay(Module_Info* type) : CUG(type) {}

  // The input half, with the output half made and paired; null when disabled.
  ug_base* BuildDSP() override;
  void InsertDSP(ug_container* target, ug_container* patch_owner) override;

  // The output half of the last build (owned by the DSP container it was
  // added to; only meaningful while that engine exists).
  ug_feedback_delay_out* GetOutputObject() const { return output_; }

 private:
  ug_feedback_delay_out* output_ = nullptr;
};
