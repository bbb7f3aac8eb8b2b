// Program-change and controller events of the controllable modules, their
// filing under a MIDI controller, and the report of panel moves to MIDI.
#include "modules/control/panel/ug_control.h"

#include <cstring>

#include "engine/conversion.h"

namespace {
// Events reach HandleEvent, which unpacks their payload and passes it to the virtual
// OnProgramChange or OnControllerValue. Program changes, panel moves and the notice after building
// all end in RecallPatchValue, where a derived control loads its stored value. A panel move is
// then also offered to the patch container together with the controller id and NRPN. Controller
// moves skip the recall, because they bring their value with them.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

// The event carries the float as raw bits in an int32, so it must be copied and not converted:
// 0x3F000000 gives 0.5.
float FloatFromBits(int32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Gives null when the patch container is absent or of another type, so callers test the result
// before using it.
ug_container* PatchContainerOf(ug_base* m) {
  return dynamic_cast<ug_container*>(m->PatchContainer());
}
}  // namespace

ug_control::ug_control() { SetProcessRoutine(&ug_base::SleepRoutine); }

void ug_control::DescribePlugs(InterfaceObjectArray& list) {
  // Static, so the text is built once and the pointer from c_str() stays valid after this call.
  static const std::string controller_list(MidiControllerListText());
  list.emplace_back(&unused_channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, 0x103,
                    "MIDI Channel", nullptr);
  list.emplace_back(&unused_midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", IO_HIDDEN, "",
                    nullptr);
  list.emplace_back(&unused_midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", IO_HIDDEN, "",
                    nullptr);
  list.emplace_back(&midi_controller_id_, 0, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "-1",
                    controller_list.c_str(), IO_AUDIO_INPUT_DEFAULT,
                    "Sets which MIDI controller this sends/responds to", nullptr);
  list.emplace_back(
      &ignore_program_change_, 0, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
      "Prevents this control responding to patch changes from 'Patch Select' module", nullptr);
  list.emplace_back(&nrpn_, 0, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                    "Used with Controller 99 and 101 to provide user definable controllers",
                    nullptr);
}

void ug_control::HandleEvent(ug_event* e) {
  switch (e->event_type) {
    case UET_PROG_CHANGE:
      // The program sits in the low 16 bits of parm1; -1 is passed as the channel, which the base
      // handler ignores.
      OnProgramChange(-1, e->parm1 & 0xFFFF);
      break;
    case UET_MIDI_CONTROLLER:
      OnControllerValue(FloatFromBits(e->parm2));
      break;
    default:
      ug_base::HandleEvent(e);
      break;
  }
}

void ug_control::OnProgramChange(int /*channel*/, int program) {
  if (ignore_program_change_) return;
  RecallPatchValue(program, false);
}

void ug_control::OnNotify(int code, int value) {
  Wake();
  switch (code) {
    case kNotifyValueChanged:
      // Recall comes first, since a derived GetValueFloat reads the member that the recall
      // updates; the other order would offer MIDI the previous value.
      RecallPatchValue(-1, true);
      if (ug_container* c = PatchContainerOf(this))
        c->SendAutomationMidi(SampleClock(), GetControllerId(), GetNrpn(), GetValueFloat());
      // Outputs whose value came from document text announce it (the same
      // code serves both purposes).
      ug_base::OnNotify(code, value);
      break;
    case kNotifyBuilt:
      RecallPatchValue(-1, false);
      break;
    default:
      ug_base::OnNotify(code, value);
      break;
  }
}

void ug_control::OnPlugStateChange(int64_t, connector* c, state_type) {
  // Derived lists without the plug never bind the controller id.
  if (c->input && c->input->Value() == &midi_controller_id_)
    if (ug_container* container = PatchContainerOf(this)) container->UpdateAutomation(this);
}
