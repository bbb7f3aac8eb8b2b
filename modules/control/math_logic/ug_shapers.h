// Small signal shapers: "Comparator" (a high or low level by which input is
// larger), "Clipper" (limits a signal between two limit inputs), and the
// one-input "Inverter", "Rectifier", "Denormal Detector" and "Denormal
// Cleaner" (the last two watch for and remove tiny values whose processing is
// slow). Audio thread, except building.
#pragma once

#include "modules/control/math_logic/ug_generic_1_1.h"

class ug_comparator : public ug_base {
 public:
  enum PlugIndex { PN_A = 0, PN_B, PN_OUT, PN_HI, PN_LO };

  ug_base* Create() override { return new ug_comparator(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void BothRoutine(int start, int count);
  void AStaticRoutine(int start, int count);
  void BStaticRoutine(int start, int count);
  void StaticRoutine(int start, int count);

 private:
  template <bool kAStatic, bool kBStatic>
  void Compare(int start, int count);

  float* in_a_ = nullptr;
  float* in_b_ = nullptr;
  float* out_buffer_ = nullptr;
  double hi_value_ = 5.0;  // volts
  double lo_value_ = -5.0;
};

class ug_clipper : public ug_base {
 public:
  enum PlugIndex { PN_IN = 0, PN_HI, PN_LO, PN_OUT };

  ug_base* Create() override { return new ug_clipper(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void StreamingRoutine(int start, int count);
  void StaticRoutine(int start, int count);

  // The high limit is tested first.
  static float Clip(float in, float hi, float lo) { return in > hi ? hi : (in < lo ? lo : in); }

 private:
  float* in_buffer_ = nullptr;
  float* out_buffer_ = nullptr;
  float* hi_ = nullptr;
  float* lo_ = nullptr;
};

class ug_inverter : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_inverter(); }
  void ProcessSignal(int start, int count) override;
};

class ug_rectifier : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_rectifier(); }
  void ProcessSignal(int start, int count) override;
};

// 5.0 (50 V) for a non-zero value below 2^-129 in magnitude, else 0.
class ug_denormal_detect : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_denormal_detect(); }
  void ProcessSignal(int start, int count) override;
};

// Values below 2^-129 in magnitude (and -0.0) become +0.0.
class ug_denormal_stop : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_denormal_stop(); }
  void ProcessSignal(int start, int count) override;
};
