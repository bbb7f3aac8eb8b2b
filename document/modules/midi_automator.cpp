// Engine build of the MIDI automator's two DSP objects.
#include "document/modules/midi_automator.h"

#include "document/dsp_build.h"
#include "engine/ug_container.h"
#include "modules/control/midi/ug_midi_automator.h"
#include "registry/module_info.h"
#include "registry/module_registry.h"

// Makes the automator through CUG::BuildDSP and its output object through the module registry,
// then links the two. Without a usable output type the automator is built alone, and InsertDSP
// adds just that one.
IMPLEMENT_SERIAL(CMidiAutomator, CUG, 1)

ug_base* CMidiAutomator::BuildDSP() {
  // Reset so that no early return leaves the output of a previous build behind.
  output_ = nullptr;
  ug_base* dsp = CUG::BuildDSP();
  auto* automator = dynamic_cast<ug_midi_automator*>(dsp);
  if (automator == nullptr) return dsp;
  Module_Info* type = GetModuleRegistry().FindModule(ug_midi_automator_out::kTypeName);
  ug_base* made = type ? type->CreateDspObject() : nullptr;
  auto* output = dynamic_cast<ug_midi_automator_out*>(made);
  if (output == nullptr) {
    // The cast also fails for an object of another type, which must be freed; deleting null does
    // nothing.
    delete made;
    return dsp;
  }
  try {
    // The output's plugs follow this module's plugs, by pin index.
    CreateDspPlugs(output, this);
  } catch (...) {
    // Neither object is in a container yet, so both are deleted here before the exception goes on.
    delete output;
    delete dsp_;
    dsp_ = nullptr;
    throw;
  }
  output->SetDocumentModule(this);
  output->SetAutomator(automator);
  UPlug* own_out = automator->FindPlug("MIDI Out");
  UPlug* lent_out = output->FindPlug("MIDI Out");
  if (own_out != nullptr && lent_out != nullptr) own_out->SetProxy(lent_out);
  output_ = output;
  return dsp;
}

void CMidiAutomator::InsertDSP(ug_container* target, ug_container* patch_owner) {
  CUG::InsertDSP(target, patch_owner);
  if (dsp_ == nullptr || output_ == nullptr) return;
  target->AddUG(output_);
  output_->SetPatchContainer(patch_owner);
  patch_owner->SetMidiAutomation(dsp_, output_);
}
