// The MIDI automator of a container and its output module.
//
// "MIDI Automator" (ug_midi_automator) decodes controller, RPN and NRPN
// messages that reach its "MIDI In" into 14-bit values, moves the panel
// controls its patch container filed under the controller (one event each,
// at the message's time) and hands the value to the container's patch
// manager under a learn id, so patch parameters follow (and learn) MIDI
// controllers. It runs before the controls it moves (runs-early flag).
//
// "MIDI Automator Output" (ug_midi_automator_out) goes the other way: panel
// moves and patch-parameter changes leave its "MIDI Out" as controller
// messages on the automator's channel. The document side makes it beside
// the automator and lends its "MIDI Out" to the automator's plug of that
// name. Both modules sleep between events. Audio thread, except building.
#pragma once

#include <array>
#include <cstdint>

#include "engine/ug_container.h"
#include "modules/control/midi/ug_midi_device.h"

// The id kinds (top byte) that name a MIDI source of a patch parameter.
namespace midi_learn_id {
constexpr int32_t kController = 2 << 24;
constexpr int32_t kRpn = 3 << 24;
constexpr int32_t kNrpn = 4 << 24;
}  // namespace midi_learn_id

class ug_midi_automator : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "MIDI Automator";
  static constexpr uint16_t kNoParameter = 0xFFFF;

  ug_midi_automator();
  ug_base* Create() override { return new ug_midi_automator(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void HandleEvent(ug_event* e) override;
  int Open() override;
  void OnMidiData(int64_t time, uint32_t message) override;

  bool SendsAllOnPatchChange() const { return send_all_; }
  uint16_t RpnNumber() const { return rpn_; }
  uint16_t NrpnNumber() const { return nrpn_; }

 private:
  // One sub-block from now the output re-sends every filed control.
  void ScheduleSendAll();
  void SendAllState();

  midi_output midi_out_;               // served by the output module (proxy)
  midi_output hidden_out_;             // ordering only: nothing is sent
  std::array<uint16_t, 32> values_{};  // controller n (bits 7-13) and n + 32 (bits 0-6)
  uint16_t rpn_ = kNoParameter;
  uint16_t nrpn_ = kNoParameter;
  bool send_all_ = false;
};

class ug_midi_automator_out : public ug_base, public AutomationOutput {
 public:
  static constexpr const char* kTypeName = "MIDI Automator Output";

  ug_base* Create() override { return new ug_midi_automator_out(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void SetupPlugs() override;

  void SetAutomator(ug_midi_automator* automator) { automator_ = automator; }
  ug_midi_automator* Automator() const { return automator_; }

  // AutomationOutput. A controller id below 0 sends nothing; 99 and 101
  // select the (N)RPN `number` first and then send on data entry (6).
  void SendController(int64_t time, int controller, int number, float value) override;
  // A patch parameter's change, by its learn id (kinds 2, 3 and 4; other
  // ids send nothing). A change made by a program change is only sent when
  // the automator re-sends all on program changes.
  void SendParameterValue(float normalised, int32_t learn_id, bool from_program_change) override;

  // One controller message with the high 7 bits of a 14-bit value, then the
  // low 7 bits on its partner: 98 for 99, 100 for 101, c + 32 below 32.
  void SendControllerMessage(int64_t time, int controller, int value14);

 private:
  ug_midi_automator* automator_ = nullptr;
  midi_output midi_out_;
  midi_input hidden_in_;    // ordering only
  midi_output hidden_out_;  // ordering only
  UPlug* out_plug_ = nullptr;
  int64_t last_send_ = 0;
  int16_t channel_ = -1;  // the automator's channel is used when it has one
};
