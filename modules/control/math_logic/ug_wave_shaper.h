// Wave shapers: every input sample is mapped through a transfer curve of
// 513 points over -5..+5 V with linear interpolation. "WaveShaper" builds
// the curve from 11 (x, y) points, "WaveShaper2" from a formula of x; both
// take the curve text from the hidden "shape" plug, whose value follows
// program changes as a patch parameter. All voices of one module read the
// voice-0 module's table. Audio thread, except building.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "modules/control/panel/ug_control.h"

class Evaluator;

class ug_wave_shaper : public ug_control {
 public:
  enum PlugIndex { PN_IN = 0, PN_OUT, PN_IGNORE_PROGRAM_CHANGE, PN_SHAPE };
  static constexpr int kTablePoints = 513;  // entries 0..512 over -5..+5 V

  ug_wave_shaper();
  ~ug_wave_shaper() override;
  ug_base* Create() override { return new ug_wave_shaper(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // Builds the table from the curve text. May allocate (a new curve is a
  // user edit or a program change, not steady state).
  virtual void UpdateCurve();

  void LookupRoutine(int start, int count);
  void StaticRoutine(int start, int count);

  const float* Table() const { return table_data_; }

 protected:
  void ChooseRoutine();
  // A new curve text: the table, the routine, and the output's state.
  void ApplyShape();
  float* WritableTable() { return table_data_; }

  float* in_buffer_ = nullptr;
  float* out_buffer_ = nullptr;
  // Entries 0..512 hold the curve; 513 is a guard never read with a weight.
  std::array<float, kTablePoints + 1> table_{};
  float* table_data_ = table_.data();
  std::string shape_;
};

class ug_wave_shaper2 : public ug_wave_shaper {
 public:
  ug_wave_shaper2();
  ~ug_wave_shaper2() override;
  ug_base* Create() override { return new ug_wave_shaper2(); }
  // Evaluates under the instance's variable table. When the GUI thread
  // holds the table (the panel drawing a curve), the curve is built a
  // sub-block later instead of waiting.
  void UpdateCurve() override;

 private:
  // One evaluator per module: the formula's parse state is never shared
  // with the GUI thread; its variables are the engine instance's.
  std::unique_ptr<Evaluator> evaluator_;
};
