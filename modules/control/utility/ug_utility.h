// Utility modules that hold or generate control values: "Monostable" (a 5 V
// pulse of set length on a rising trigger, not retriggering), "random" (a
// new random voltage whenever its trigger turns true), "Sample and Hold"
// (freezes its input where the hold signal crosses 0 V upwards) and "Peak
// Follower" (follows the input's magnitude with attack and decay times).
// Audio thread, except building.
#pragma once

#include "engine/smart_output.h"
#include "engine/ug_base.h"

class ug_monostable : public ug_base {
 public:
  enum PlugIndex { PN_IN = 0, PN_LENGTH, PN_OUT };

  ug_base* Create() override { return new ug_monostable(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void PulseRoutine(int start, int count);
  void EndPulse();

 private:
  void CheckTrigger(float x);

  float* in_buffer_ = nullptr;
  float* out_buffer_ = nullptr;
  int64_t pulse_end_ = -1;  // sample at which the pulse ends; -1 none
  bool level_ = false;
  float output_value_ = 0.0f;
  state_type input_state_ = ST_STOP;
};

class ug_random : public ug_base {
 public:
  ug_base* Create() override { return new ug_random(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void OutputRoutine(int start, int count);

 private:
  bool trigger_ = true;
  smart_output output_{smart_output::LINEAR, 4};
};

class ug_sample_hold : public ug_base {
 public:
  enum PlugIndex { PN_AUDIO = 0, PN_HOLD, PN_OUT };

  ug_base* Create() override { return new ug_sample_hold(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void HoldRoutine(int start, int count);

 private:
  float* audio_ = nullptr;
  float* hold_ = nullptr;
  float* out_buffer_ = nullptr;
  bool armed_ = false;
  float held_value_ = 0.0f;
};

class ug_peak_det : public ug_base {
 public:
  enum PlugIndex { PN_IN = 0, PN_ATTACK, PN_DECAY, PN_OUT };

  ug_base* Create() override { return new ug_peak_det(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // One-pole coefficient of a rate sample: 1 ms per volt, at least 0.01 ms.
  float Coefficient(float rate) const;

  void StoredCoefficientRoutine(int start, int count);
  void ComputedCoefficientRoutine(int start, int count);

 private:
  float current_level_ = 0.0f;
  float* in_buffer_ = nullptr;
  float* attack_ = nullptr;
  float* decay_ = nullptr;
  float* out_buffer_ = nullptr;
  float attack_coef_ = 0.0f;
  float decay_coef_ = 0.0f;
};
