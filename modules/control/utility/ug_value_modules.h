// Modules that turn one kind of plug value into another:
//   ug_fixed_values    ("Fixed Values")    audio outputs that hold the
//                      voltages typed for them (the engine fills them from
//                      the plugs' value texts);
//   ug_float_to_volts  ("FloatToVolts")    a float value as an audio signal
//                      (value x 0.1, so 1.0 is 10 V), jumping or ramping;
//   ug_voltage_to_enum ("Voltage To List") a voltage picks an entry of the
//                      list of the input its output is wired to, with a
//                      window around each step so a wobbling input does not
//                      flip between entries.
// Audio thread, except building.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/smart_output.h"
#include "engine/ug_base.h"

class ug_fixed_values : public ug_base {
 public:
  ug_base* Create() override { return new ug_fixed_values(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
};

class ug_float_to_volts : public ug_base {
 public:
  enum PlugIndex { PN_SMOOTHING = 0, PN_FLOAT_IN = 1, PN_VOLTS_OUT = 2 };
  enum Smoothing : int16_t { SMOOTH_NONE = 0, SMOOTH_FAST = 1, SMOOTH_30MS = 2 };

  ug_float_to_volts();
  ug_base* Create() override { return new ug_float_to_volts(); }
  // Registered from a pin table; the descriptors serve voice clones.
  void DescribePlugs(InterfaceObjectArray& list) override;
  void BindPlugVariable(int plug_index, UPlug* plug) override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // Ramp length in samples for a change at `time`: none at time 0, and for
  // smoothing values outside the list.
  int RampLength(int64_t time) const;
  void OutputRoutine(int offset, int count);

 private:
  float float_in_ = 0.0f;
  int16_t smoothing_ = SMOOTH_30MS;
  float* volts_out_ = nullptr;
  smart_output out_{smart_output::LINEAR, 4};
};

class ug_voltage_to_enum : public ug_base {
 public:
  enum PlugIndex { PN_SIGNAL_IN = 0, PN_LIST_OUT = 1 };

  ug_voltage_to_enum();
  ug_base* Create() override { return new ug_voltage_to_enum(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  // Reads the list that "List Out" feeds (through the document module) once.
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void ScanRoutine(int offset, int count);

  // Sets the list without a document module (before Open; Open keeps it
  // when the document module answers no list).
  void SetList(const std::string& list) { list_ = list; }
  int16_t Choice() const { return choice_; }
  float LowerThreshold() const { return lower_; }
  float UpperThreshold() const { return upper_; }

 private:
  // Entry of signal value x (0..1 = 0..10 V) and its list value.
  void Select(int64_t time, float x);
  void SetThresholds(int k);

  std::string list_;
  std::vector<int16_t> entries_;
  float* in_ = nullptr;
  float lower_ = -1e8f;
  float upper_ = 1e8f;
  int16_t choice_ = 0;
};
