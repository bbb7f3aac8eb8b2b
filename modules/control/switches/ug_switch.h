// Signal switches: "Switch (1->Many)" copies its input to one of any number
// of outputs, "Switch (Many->1)" copies one of any number of inputs to its
// output. The outputs or inputs are wired copies of a spare plug that take
// their partners' names, and "Choice" lists those names, so a list control
// on "Choice" offers them by name. A choice outside the range selects the
// nearest end. Audio thread, except building.
#pragma once

#include <vector>

#include "engine/ug_base.h"

class ug_switch : public ug_base {
 public:
  enum PlugIndex { PN_CHOICE = 0, PN_INPUT, PN_FIRST_OUTPUT };

  ug_base* Create() override { return new ug_switch(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void CopyRoutine(int start, int count);
  void CopyAndClearRoutine(int start, int count);
  void CopyClearSleepRoutine(int start, int count);

 private:
  int OutputCount() const { return PlugCount() - PN_FIRST_OUTPUT; }
  void SelectOutput();

  std::vector<int> clear_countdowns_;  // per output: silent samples still to write; -1 selected
  int selected_index_ = -1;            // output number, -1 for none
  float* input_ = nullptr;
  float* selected_out_ = nullptr;
  state_type input_state_ = ST_STOP;
  int16_t choice_ = 0;
};

class ug_switch2 : public ug_base {
 public:
  enum PlugIndex { PN_CHOICE = 0, PN_OUTPUT, PN_FIRST_INPUT };

  ug_base* Create() override { return new ug_switch2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void CopyRoutine(int start, int count);
  void CopyThenSleepRoutine(int start, int count);

 private:
  int InputCount() const { return PlugCount() - PN_FIRST_INPUT; }
  void SelectInput();
  void UpdateRoutine();

  const float* selected_in_ = nullptr;
  float* out_buffer_ = nullptr;
  std::vector<state_type> input_states_;
  int selected_ = 0;
  int16_t choice_ = 0;
};
