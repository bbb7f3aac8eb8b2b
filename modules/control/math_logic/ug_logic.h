// Logic gates: "AND", "OR", "NOR", "NAND" and "XOR Gate" take any number of
// inputs (one DSP input per wired copy of the spare "Input"), "NOT Gate" one.
// Inputs are read with hysteresis (high above 3.333 V, low below 1.667 V);
// the output is 5 V or 0 V and changes exactly at the sample where an input
// crosses, announced downstream as a static change at that sample. Audio
// thread, except building.
#pragma once

#include <vector>

#include "modules/control/math_logic/ug_generic_1_1.h"
#include "modules/control/math_logic/ug_schmitt_input.h"

class ug_logic_gate : public ug_base {
 public:
  void DescribePlugs(InterfaceObjectArray& list) override;
  void SetupPlugs() override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // The truth function over the input levels.
  virtual bool GateFunction() const = 0;

  void GateRoutine(int start, int count);
  void EvaluateNow();

 protected:
  void Evaluate(int64_t time);

  int input_count_ = 0;
  std::vector<char> levels_;  // one per input; 1 high
  state_type max_input_state_ = ST_STOP;
  std::vector<state_type> input_states_;
  std::vector<const float*> input_ptrs_;
  float output_value_ = 0.0f;
  float* out_buffer_ = nullptr;
};

class ug_logic_AND : public ug_logic_gate {
 public:
  ug_base* Create() override { return new ug_logic_AND(); }
  bool GateFunction() const override;
};

class ug_logic_OR : public ug_logic_gate {
 public:
  ug_base* Create() override { return new ug_logic_OR(); }
  bool GateFunction() const override;
};

class ug_logic_NOR : public ug_logic_gate {
 public:
  ug_base* Create() override { return new ug_logic_NOR(); }
  bool GateFunction() const override;
};

class ug_logic_NAND : public ug_logic_gate {
 public:
  ug_base* Create() override { return new ug_logic_NAND(); }
  bool GateFunction() const override;
};

class ug_logic_XOR : public ug_logic_gate {
 public:
  ug_base* Create() override { return new ug_logic_XOR(); }
  bool GateFunction() const override;
};

class ug_logic_not : public ug_schmitt_input {
 public:
  ug_base* Create() override { return new ug_logic_not(); }

 private:
  void OnLevelChange() override;
  void OnSteadyRun(int start, int count) override;

  float output_value_ = 0.5f;
};

// Trigger scanning: the number of samples from `in` (at most count) before
// the first one that crosses the threshold for the current level (below 1/6
// while high, above 1/3 while low); count when none does.
int ScanToCrossing(const float* in, int count, bool level);
