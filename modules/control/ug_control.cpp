// Program-change and controller events of the controllable modules.
#include "modules/control/ug_control.h"

// Starts asleep, as work comes through events: a program change keeps its low 16 bits and reaches
// RecallProgram() unless the ignore flag is set, and unhandled event types go to ug_base.
ug_control::ug_control() { SetProcessRoutine(&ug_base::SleepRoutine); }

void ug_control::HandleEvent(ug_event* e) {
  switch (e->event_type) {
    case UET_PROG_CHANGE:
      OnProgramChange(-1, e->parm1 & 0xFFFF);
      break;
    case UET_MIDI_CONTROLLER:
      OnControllerValue(e->parm2);
      break;
    default:
      ug_base::HandleEvent(e);
      break;
  }
}

void ug_control::OnProgramChange(int /*channel*/, int program) {
  if (ignore_program_change_) return;
  RecallProgram(program, 0);
}
