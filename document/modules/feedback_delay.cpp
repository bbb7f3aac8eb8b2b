// Engine build of the feedback delay's two DSP objects.
#include "document/modules/feedback_delay.h"

#include "document/dsp_build.h"
#include "engine/ug_container.h"
#include "modules/sources/delays/ug_feedback_delay.h"

// Makes the input half through CUG::BuildDSP and the output half by hand, pairs them, and lends
// two of the output's plugs to the input as proxies. InsertDSP relies on the pointers BuildDSP
// leaves and adds the output half after the input half.
IMPLEMENT_SERIAL(CFeedbackDelay, CUG, 1)

ug_base* CFeedbackDelay::BuildDSP() {
  // Cleared first, so an early return or a throw leaves no pointer of an earlier build for
  // InsertDSP to add.
  output_ = nullptr;
  ug_base* dsp = CUG::BuildDSP();
  auto* input = dynamic_cast<ug_feedback_delay*>(dsp);
  if (input == nullptr) return dsp;
  auto* output = new ug_feedback_delay_out();
  try {
    // Index for index with the input half's plugs; its own descriptors.
    CreateDspPlugs(output, this);
  } catch (...) {
    // No container holds either half yet, so both are deleted here, and dsp_ is cleared before the
    // exception goes on.
    delete output;
    delete dsp_;
    dsp_ = nullptr;
    throw;
  }
  input->SetPartner(output);
  output->SetPartner(input);
  for (const char* name : {"Audio Out", "Delay Time Out"}) {
    UPlug* own = input->FindPlug(name);
    UPlug* lent = output->FindPlug(name);
    if (own != nullptr && lent != nullptr) own->SetProxy(lent);
  }
  output_ = output;
  return dsp;
}

void CFeedbackDelay::InsertDSP(ug_container* target, ug_container* patch_owner) {
  CUG::InsertDSP(target, patch_owner);
  if (dsp_ == nullptr || output_ == nullptr) return;
  target->AddUG(output_);
  output_->SetPatchContainer(patch_owner);
}
