// Controller decoding of the MIDI automator; controller messages of its
// output module.
#include "modules/control/midi/ug_midi_automator.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_master.h"
#include "engine/dsp_patch_manager.h"

namespace {
// Translates between MIDI controller messages and normalised 0..1 values, in both directions.
// Inbound, OnMidiData keeps the running 14-bit value of each controller pair and the selected RPN
// or NRPN, then hands the result to the patch container twice: once for panel controls and once
// under a learn id for patch parameters. Outbound, SendParameterValue turns a learn id back into a
// controller, SendController checks order and scales, and SendControllerMessage builds the bytes.
// The output module takes its channel and its re-send rule from the automator it is linked to, and
// sends only once SetupPlugs has found its plug and the module is open.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr int kDataEntry = 6;
constexpr int kNrpnLow = 98;
constexpr int kNrpnHigh = 99;
constexpr int kRpnLow = 100;
constexpr int kRpnHigh = 101;
constexpr int kFullScale = 16256;  // 127 << 7: normalised 1.0
}  // namespace

// ---- ug_midi_automator

ug_midi_automator::ug_midi_automator() { SetFlag(UGF_RUNS_EARLY); }

void ug_midi_automator::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, 3,
                    "MIDI Channel selection", nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                    "Use this to automate the controls from a MIDI sequence", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                    "Sends MIDI controller messages when control is changed", nullptr);
  list.emplace_back(&hidden_out_, 0, "Hidden Output", DR_OUT, DT_MIDI, "0", "", IO_HIDDEN,
                    "Allows routing setup to position this ug correctly in sortorder", nullptr);
  list.emplace_back(&send_all_, 0, "Send All On Patch Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Sends all MIDI Controllers when patch changes, usefull when using MV as a "
                    "front-end for imbedded VSTs",
                    nullptr);
}

int ug_midi_automator::Open() {
  ug_midi_device::Open();
  if (send_all_) ScheduleSendAll();
  return 0;
}

// A program change ends here and is not passed to the base class, whether or not a re-send is
// scheduled.
void ug_midi_automator::HandleEvent(ug_event* e) {
  if (e->event_type == UET_PROG_CHANGE) {
    if (send_all_) ScheduleSendAll();
    return;
  }
  ug_midi_device::HandleEvent(e);
}

void ug_midi_automator::ScheduleSendAll() {
  ScheduleCall(SampleClock() + SubBlockSize(), &ug_midi_automator::SendAllState);
}

void ug_midi_automator::SendAllState() {
  // The cast also covers a patch container that is null or of another type: nothing is sent then.
  if (auto* c = dynamic_cast<ug_container*>(PatchContainer()))
    c->SendAutomationState(SampleClock());
}

// The low byte of the message is the status, followed by two 7-bit data bytes. The channel nibble
// is not looked at here.
void ug_midi_automator::OnMidiData(int64_t time, uint32_t message) {
  if ((message & 0xF0) != 0xB0) return;
  const int c = static_cast<int>((message >> 8) & 0x7F);
  const int v = static_cast<int>((message >> 16) & 0x7F);

  // Parameter selection: an RPN clears the NRPN and the other way round.
  switch (c) {
    case kNrpnHigh:
      // Each half replaces its own 7 bits and keeps the other: controller 99 with 1, then 98 with
      // 5, gives 1 * 128 + 5 = 133. Selecting moves no control; the number counts from the next
      // value message on.
      nrpn_ = static_cast<uint16_t>(v << 7 | (nrpn_ & 0x7F));
      rpn_ = kNoParameter;
      return;
    case kNrpnLow:
      nrpn_ = static_cast<uint16_t>(v + (nrpn_ & 0x3F80));
      rpn_ = kNoParameter;
      return;
    case kRpnHigh:
      rpn_ = static_cast<uint16_t>(v << 7 | (rpn_ & 0x7F));
      nrpn_ = kNoParameter;
      return;
    case kRpnLow:
      rpn_ = static_cast<uint16_t>(v + (rpn_ & 0x3F80));
      nrpn_ = kNoParameter;
      return;
    default:
      break;
  }

  int controller = c;
  int value;
  if (c < 32) {
    // Either half alone yields a full value, because the other half is remembered. Controller 7 at
    // 100 gives 12800; 39 at 5 then gives 12805, still reported as controller 7. Data entry (6 and
    // 38) takes the same path.
    values_[c] = static_cast<uint16_t>(v << 7 | (values_[c] & 0x7F));
    value = values_[c];
  } else if (c < 64) {
    controller = c - 32;
    values_[controller] = static_cast<uint16_t>(v + (values_[controller] & 0x3F80));
    value = values_[controller];
  } else {
    value = v << 7;
  }
  // A high half of 127 is already full scale, so low bits on top of it (up to 16383) are held to
  // 1.0.
  const float normalised = static_cast<float>(std::min(value, kFullScale)) * (1.0f / kFullScale);

  auto* container = dynamic_cast<ug_container*>(PatchContainer());
  if (container) container->AutomateControls(time, controller, rpn_, nrpn_, normalised);

  // Data entry stands for the selected parameter and takes its id; with none selected it stays
  // plain controller 6. Selecting one kind clears the other, so the order of the two tests does
  // not matter.
  int32_t learn_id = midi_learn_id::kController | controller;
  if (controller == kDataEntry) {
    if (rpn_ != kNoParameter)
      learn_id = midi_learn_id::kRpn | rpn_;
    else if (nrpn_ != kNoParameter)
      learn_id = midi_learn_id::kNrpn | nrpn_;
  }
  if (PatchContainer()) PatchContainer()->OnPatchController(time, learn_id, normalised);
}

// ---- ug_midi_automator_out

void ug_midi_automator_out::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "0", kChannelList, 3,
                    "MIDI Channel selection", nullptr);
  list.emplace_back(&hidden_in_, 0, "Hidden Input", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
  list.emplace_back(&hidden_out_, 0, "Hidden Output", DR_OUT, DT_MIDI, "0", "", IO_HIDDEN, "",
                    nullptr);
}

void ug_midi_automator_out::SetupPlugs() {
  ug_base::SetupPlugs();
  out_plug_ = nullptr;
  // The plug is found by the address it serves, not by index. Without a match out_plug_ stays null
  // and SendController sends nothing.
  for (int i = 0; i < PlugCount(); ++i)
    if (GetPlug(i)->Value() == &midi_out_) out_plug_ = GetPlug(i);
}

int ug_midi_automator_out::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  last_send_ = 0;
  return 0;
}

void ug_midi_automator_out::SendController(int64_t time, int controller, int number, float value) {
  if (controller < 0 || !out_plug_ || !out_plug_->IsConnected() || !(Flags() & UGF_OPEN)) return;
  Wake();
  // Messages leave in time order: nothing before the last one or the clock.
  if (time < last_send_ || time < SampleClock()) return;
  // Equal times still pass, so several controllers can change on the same sample.
  last_send_ = time;
  // NRPN 133 at 0.5 becomes four messages: 99 = 1 and 98 = 5, then 8128 on data entry as 6 = 63
  // and 38 = 64.
  if (controller == kNrpnHigh || controller == kRpnHigh) {
    SendControllerMessage(time, controller, number);
    controller = kDataEntry;
  }
  // Nearest 14-bit step, halves up; values outside 0..1 (or not a number)
  // are held to the ends.
  const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  SendControllerMessage(time, controller, static_cast<int>(clamped * kFullScale + 0.5f));
  out_plug_->TransmitState(SampleClock(), ST_STATIC);
  out_plug_->WakeConnected();
}

void ug_midi_automator_out::SendControllerMessage(int64_t time, int controller, int value14) {
  int channel = automator_ ? automator_->ChannelFilter() : channel_;
  if (channel < 0 || channel > 15) channel = 0;  // "All" sends on the first channel
  const auto status = static_cast<uint32_t>(0xB0 + channel);
  const auto high = static_cast<uint32_t>((value14 >> 7) & 0x7F);
  const auto low = static_cast<uint32_t>(value14 & 0x7F);
  midi_out_.Send(time, status | static_cast<uint32_t>(controller & 0x7F) << 8 | high << 16);
  int second = -1;
  if (controller == kNrpnHigh)
    second = kNrpnLow;
  else if (controller == kRpnHigh)
    second = kRpnLow;
  else if (controller >= 0 && controller < 32)
    second = controller + 32;
  // Without a partner the low 7 bits are lost: 0.5 on controller 64 goes out as just 63.
  if (second >= 0) midi_out_.Send(time, status | static_cast<uint32_t>(second) << 8 | low << 16);
}

void ug_midi_automator_out::SendParameterValue(float normalised, int32_t learn_id,
                                               bool from_program_change) {
  // With no automator linked, changes made by a program change are not sent either.
  if (from_program_change && !(automator_ && automator_->SendsAllOnPatchChange())) return;
  if (learn_id < 0) return;  // none (-1) or learning (-2)
  int controller;
  int number = 0;
  switch (learn_id & 0xFF000000) {
    case midi_learn_id::kController:
      controller = learn_id & 0xFF;
      if (controller > 127) return;  // not a MIDI controller
      break;
    case midi_learn_id::kRpn:
      // Naming the high select controller is the cue for SendController to send the number ahead
      // of the value.
      controller = kRpnHigh;
      number = learn_id & 0x3FFF;
      break;
    case midi_learn_id::kNrpn:
      controller = kNrpnHigh;
      number = learn_id & 0x3FFF;
      break;
    default:
      return;  // kinds no MIDI source produces
  }
  Wake();
  SendController(SampleClock(), controller, number, normalised);
}
