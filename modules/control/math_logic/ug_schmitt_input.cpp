// Trigger input scanning; see ug_schmitt_input.h.
#include "modules/control/math_logic/ug_schmitt_input.h"

#include "engine/conversion.h"
#include "engine/uplug.h"
#include "modules/control/math_logic/ug_logic.h"

// Cuts the input into steady runs and level flips, so a subclass gets each steady stretch through
// OnSteadyRun and each flip through OnLevelChange. A streaming input is scanned block by block;
// otherwise the state change itself tests the one current value.
void ug_schmitt_input::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  // Only the trigger's state decides how the module runs.
  if (c->input != GetPlug(0)) return;
  Wake();
  input_state_ = state;
  if (state == ST_RUN) {
    SetProcessRoutine(&ug_generic_1_1::SignalRoutine);
    ResetSleepCountdown();
  } else {
    Update(GetPlug(0)->GetSampleAtClock());
  }
}

void ug_schmitt_input::Update(float x) {
  if (!SchmittTrigger(x, level_)) return;
  SetProcessRoutine(&ug_generic_1_1::SignalRoutine);
  ResetSleepCountdown();
  OnLevelChange();
}

void ug_schmitt_input::ProcessSignal(int start, int count) {
  const int64_t run_start = SampleClock();
  int done = 0;
  while (done < count) {
    const int n = ScanToCrossing(in_buffer + start + done, count - done, level_);
    OnSteadyRun(start + done, n);
    done += n;
    if (done < count) {
      // OnLevelChange reads the clock, so it is moved to the crossing and put back after the loop.
      // The crossing sample is not yet counted in done; it opens the next run.
      SetSampleClock(run_start + done);
      Update(in_buffer[start + done]);  // the crossing sample: the level flips
    }
  }
  SetSampleClock(run_start);
  if (input_state_ < ST_RUN) CountDownToSleep(count);
}
