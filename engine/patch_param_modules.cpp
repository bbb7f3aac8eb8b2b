// Patch-parameter setter and watcher modules.
#include "engine/patch_param_modules.h"

#include "engine/dsp_patch_manager.h"

namespace {
constexpr int32_t kHiddenMidiFlags = 0x100;

// Both modules list their MIDI plugs through this one helper, input first, so the names, order and
// flags stay the same in each.
void DescribeMidiPair(InterfaceObjectArray& list, midi_input* in, midi_output* out) {
  list.emplace_back(in, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", kHiddenMidiFlags, "", nullptr);
  list.emplace_back(out, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", kHiddenMidiFlags, "", nullptr);
}
}  // namespace

// ---- setter

ug_patch_param_setter::ug_patch_param_setter() {
  SetFlag(UGF_PARAM_SETTER | UGF_NEVER_SUSPEND);
  SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_patch_param_setter::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMidiPair(list, &midi_in_, &midi_out_);
}

int ug_patch_param_setter::Open() {
  // Replaces any routine installed since construction before the base class opens the module.
  SetProcessRoutine(&ug_base::SleepRoutine);
  return ug_base::Open();
}

// ---- watcher

ug_patch_param_watcher::ug_patch_param_watcher() {
  SetFlag(UGF_PARAM_WATCHER | UGF_NEVER_SUSPEND);
  SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_patch_param_watcher::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMidiPair(list, &midi_in_, &midi_out_);
}

int ug_patch_param_watcher::Open() {
  SetProcessRoutine(&ug_base::SleepRoutine);
  return ug_base::Open();
}

void ug_patch_param_watcher::AddParameterPlug(dsp_patch_parameter_base* parameter) {
  UPlug* source = parameter ? parameter->Plug() : nullptr;
  // A null parameter, one without a plug, or one bound to an input plug adds nothing, so
  // WatchedCount() stays as it was.
  if (!source || source->Direction() != DR_OUT) return;
  auto* input = new UPlug(this, DR_IN, source->DataType());
  AddPlug(input);
  input->AllocateValue();
  // Recorded before Connect, so a state change raised while connecting would already find its
  // parameter.
  watched_.emplace_back(input, parameter);
  Connect(source, input);
}

void ug_patch_param_watcher::OnPlugStateChange(int64_t, connector* c, state_type) {
  // Searches by input plug; a change on a plug that is not in the list, such as the MIDI input,
  // matches nothing and is not reported.
  for (const auto& [plug, parameter] : watched_) {
    if (plug == c->input) {
      parameter->SendPlugValueToGui(plug);
      return;
    }
  }
}
