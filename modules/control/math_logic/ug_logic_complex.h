// Clocked logic: "Binary Counter", "Step Counter", "Step Counter2", "Decade
// Counter" and "Shift Register". ug_logic_complex watches the input levels
// sample by sample and calls the module's Evaluate exactly at the sample where
// a level changes; Evaluate finds the edges itself (with its own levels) and
// steps the outputs, which are smart_outputs announcing each step as a static
// change at its sample. Outputs are 5 V or 0 V. Audio thread, except building.
#pragma once

#include <memory>
#include <vector>

#include "engine/smart_output.h"
#include "engine/ug_base.h"

class ug_logic_complex : public ug_base {
 public:
  void SetupPlugs() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // Re-examines the inputs at the module's sample clock and sets the outputs.
  virtual void Evaluate() {}

  void InputsRoutine(int start, int count);
  void OutputsRoutine(int start, int count);

 protected:
  // Whether the input plug's sample at the clock rose (low to high) through
  // the hysteresis, updating `level`.
  bool Rising(int plug, bool& level) const;
  // Output k steps to 5 V or 0 V at the clock.
  void SetOutput(int k, bool high);

  std::vector<std::unique_ptr<smart_output>> outputs_;
  std::vector<char> levels_;
  std::vector<UPlug*> inputs_;
  bool input_streaming_ = false;
};

class ug_logic_Bin_Count : public ug_logic_complex {
 public:
  ug_base* Create() override { return new ug_logic_Bin_Count(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void Evaluate() override;

 private:
  bool clock_level_ = false;
  bool reset_level_ = false;
  uint32_t clock_count_ = 0;  // unbounded; the outputs show its low eight bits
};

// "Step Counter": one output per wired copy of "Out"; counts a clock edge at
// sample 0 too.
class ug_logic_counter : public ug_logic_complex {
 public:
  ug_base* Create() override { return new ug_logic_counter(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Evaluate() override;

 protected:
  virtual bool CountsAtSampleZero() const { return true; }

  int step_count_ = 0;
  int step_ = 0;
  bool reset_level_ = false;
  bool clock_level_ = false;
};

// "Step Counter2": as "Step Counter", but an edge at sample 0 is not counted.
class ug_logic_counter2 : public ug_logic_counter {
 public:
  ug_base* Create() override { return new ug_logic_counter2(); }

 protected:
  bool CountsAtSampleZero() const override { return false; }
};

// "Decade Counter": ten fixed outputs "B0" .. "B9".
class ug_logic_decade : public ug_logic_counter {
 public:
  ug_base* Create() override { return new ug_logic_decade(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_logic_shift : public ug_logic_complex {
 public:
  ug_base* Create() override { return new ug_logic_shift(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void Evaluate() override;

 private:
  uint32_t shift_register_ = 0;
  bool reset_level_ = false;
  bool data_level_ = false;
  bool clock_level_ = false;
};
