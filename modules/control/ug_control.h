// ug_control: DSP base of the modules that a MIDI controller or a program
// change can reach (panel-control halves, envelopes, wave shapers). It holds
// the MIDI controller id, the NRPN and the "ignore program change" flag, and
// turns program-change and controller events into virtual calls. The panel
// automation (container filing by controller id, reporting values) joins
// when the patch container exists. Audio thread, except building.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ug_base.h"

class ug_control : public ug_base {
public:
  ug_control();

  void HandleEvent(ug_event* e) override;
  void OnProgramChange(int channel, int program) override;

  virtual int GetControllerId() const { return midi_controller_id_; }
  virtual int GetNrpn() const { return nrpn_; }
  // Recalls the value of a program; flag 1 when the GUI side set it.
  virtual void RecallProgram(int /*program*/, int /*flag*/) {}
  // A controller value reached the module; true when it took it.
  virtual bool OnControllerValue(int32_t /*value*/) { return false; }
  virtual std::string GetValueText() const { return {}; }
  virtual float GetValueFloat() const { return 0.0f; }

  bool IgnoresProgramChange() const { return ignore_program_change_; }

protected:
  int16_t midi_controller_id_ = -1;  // -1: none
  uint16_t nrpn_ = 0;
  bool ignore_program_change_ = false;
};
