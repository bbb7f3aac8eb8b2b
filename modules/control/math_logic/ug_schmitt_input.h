// A module driven by one trigger input (plug 0) read through the Schmitt
// trigger (high above 1/3, low again below 1/6): the input is scanned for
// crossings, and each one reaches the module at its own sample. The logic
// "not" and "OS Command" are built on it. Audio thread.
#pragma once

#include "modules/control/math_logic/ug_generic_1_1.h"

class ug_schmitt_input : public ug_generic_1_1 {
 public:
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void ProcessSignal(int start, int count) override;

 protected:
  // The input crossed into `level_`, at SampleClock().
  virtual void OnLevelChange() = 0;
  // `count` samples from `start` with `level_` unchanged.
  virtual void OnSteadyRun(int /*start*/, int /*count*/) {}

  bool level_ = false;

 private:
  void Update(float x);

  state_type input_state_ = ST_STOP;
};
