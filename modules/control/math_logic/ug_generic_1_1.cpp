// One-input, one-output module shape.
#include "modules/control/math_logic/ug_generic_1_1.h"

void ug_generic_1_1::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT, "",
                    &in_buffer);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_buffer);
}

int ug_generic_1_1::Open() {
  SetProcessRoutine(&ug_generic_1_1::SignalRoutine);
  return ug_base::Open();
}

// Plug 1, the output, takes over the input's state unchanged. Wake comes first because an earlier
// static input may have left the module in SleepRoutine.
void ug_generic_1_1::OnPlugStateChange(int64_t time, connector* /*c*/, state_type state) {
  Wake();
  GetPlug(1)->TransmitState(time, state);
  if (state == ST_RUN) {
    SetProcessRoutine(&ug_generic_1_1::SignalRoutine);
  } else {
    // The countdown must be full again before SignalThenSleepRoutine draws on it, or a remainder
    // from the last static spell would cut the run short.
    ResetSleepCountdown();
    SetProcessRoutine(&ug_generic_1_1::SignalThenSleepRoutine);
  }
}

void ug_generic_1_1::SignalRoutine(int start, int count) { ProcessSignal(start, count); }

void ug_generic_1_1::SignalThenSleepRoutine(int start, int count) {
  ProcessSignal(start, count);
  // Samples are written before the test, so the run that uses up the countdown still has valid
  // output.
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}
