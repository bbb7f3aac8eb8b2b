// Program changes of "Patch Select": out as MIDI, into the container's
// voices, and back to the GUI side when MIDI selected them.
#include "modules/control/panel/ug_patch_sel.h"

#include "engine/voice_list.h"

void ug_patch_sel::DescribePlugs(InterfaceObjectArray& list) {
  ug_midi_device::DescribePlugs(list);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                    "Transmits MIDI Program change messages", nullptr);
}

void ug_patch_sel::OnNotify(int code, int value) {
  if (code == kNotifyProgramChange) {
    SendProgramChange();
    return;
  }
  ug_midi_device::OnNotify(code, value);
}

void ug_patch_sel::OnMidiData(int64_t, uint32_t message) {
  if ((message & 0xF0) != 0xC0) return;
  const int program = static_cast<int>((message >> 8) & 0x7F);
  if (program == GetProgram()) return;
  SetProgram(program);
  SendProgramChange();
  RequestGuiUpdate();
}

void ug_patch_sel::SendProgramChange() {
  if (!(Flags() & UGF_OPEN)) return;
  Wake();  // a notification outside a process call finds it asleep
  const int program = GetProgram();
  const int64_t now = SampleClock();
  const int channel = midi_in_.channel;  // "All" (-1) sends on the first channel
  const auto status = static_cast<uint32_t>(0xC0 + (channel < 0 || channel > 15 ? 0 : channel));
  midi_out_.Send(now, status | static_cast<uint32_t>(program & 0x7F) << 8);
  for (int i = 0; i < PlugCount(); ++i) {
    UPlug* p = GetPlug(i);
    if (p->Value() != &midi_out_) continue;
    p->TransmitState(now, ST_STATIC);
    p->WakeConnected();
  }
  if (DspContainer* c = Container())
    if (VoiceList* voices = c->Voices()) voices->PostPatchChange(PatchContainer(), program);
}
