// ug_generic_1_1: base of the one-input, one-output modules ("Signal in" to
// "Signal Out"). Subclasses only compute ProcessSignal; the base follows the
// input's state: streaming input, streaming routine; static input, one more
// sub-block and then sleep. Audio thread.
#pragma once

#include "engine/ug_base.h"

class ug_generic_1_1 : public ug_base {
 public:
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // Writes count output samples from the input samples at the same offsets.
  virtual void ProcessSignal(int start, int count) = 0;

  void SignalRoutine(int start, int count);
  void SignalThenSleepRoutine(int start, int count);

 protected:
  float* in_buffer = nullptr;
  float* out_buffer = nullptr;
};
