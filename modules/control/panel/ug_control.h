// ug_control: DSP base of the modules that a MIDI controller or a program
// change can reach (panel-control halves, envelopes, wave shapers). It holds
// the MIDI controller id, the (N)RPN number and the "ignore program change"
// flag, turns program-change and controller events into virtual calls,
// files itself with its patch container under its controller when its
// "MIDI Controller ID" plug changes, and offers its own value changes to the
// container's MIDI automation output. Audio thread, except building.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ug_base.h"
#include "engine/ug_container.h"

class ug_control : public ug_base, public AutomatedControl {
 public:
  ug_control();

  void HandleEvent(ug_event* e) override;
  void OnProgramChange(int channel, int program) override;
  // From the document twin: its value changed (recall it smoothly, then
  // offer it to MIDI; outputs set from text announce theirs too, as the base
  // does for the same code), or it has just built this module (recall it).
  static constexpr int kNotifyValueChanged = kNotifyTextValues;
  static constexpr int kNotifyBuilt = 2;
  void OnNotify(int code, int value) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  // "Channel", "MIDI In", "MIDI Out", "MIDI Controller ID", "Ignore Program
  // Change", "MIDI NRPN". Controls call it first and append their own.
  void DescribePlugs(InterfaceObjectArray& list) override;

  // AutomatedControl
  int GetControllerId() const override { return midi_controller_id_; }
  int GetNrpn() const override { return nrpn_; }
  float GetValueFloat() const override { return 0.0f; }
  ug_base* ControlModule() override { return this; }

  // Takes the value stored for a program (-1 the current one) from the
  // document twin; smooth asks to glide there instead of jumping.
  virtual void RecallPatchValue(int /*program*/, bool /*smooth*/) {}
  // A MIDI controller moved the control (normalised 0..1); true when the
  // value changed.
  virtual bool OnControllerValue(float /*normalised*/) { return false; }
  virtual std::string GetValueText() const { return {}; }

  bool IgnoresProgramChange() const { return ignore_program_change_; }

 protected:
  int16_t midi_controller_id_ = -1;  // -1: none; 99 NRPN, 101 RPN
  int16_t nrpn_ = 0;
  bool ignore_program_change_ = false;

 private:
  // "Channel", "MIDI In" and "MIDI Out" exist so that documents that wired
  // them load and so the container can order controls around its MIDI
  // automator; nothing reads them. Per instance, so engines on different
  // threads never write one variable.
  int16_t unused_channel_ = -1;
  midi_input unused_midi_in_;
  midi_output unused_midi_out_;
};
