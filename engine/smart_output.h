// smart_output: drives an audio output that changes only now and then. It
// writes a static value while needed, or a short linear or smooth ramp to a
// new value so that steps do not click; it announces ST_RUN while ramping and
// ST_STATIC at the exact sample where the ramp ends, and tells its module when
// the output needs no more writing so the module can sleep. Audio thread.
#pragma once

#include <cstdint>

class UPlug;

class smart_output {
 public:
  enum Curve { JUMP = 0, LINEAR = 1, SMOOTH = 2 };

  smart_output(int curve, int default_ramp_length);

  void SetPlug(UPlug* plug);
  void ResetStaticCountdown();
  void SetValue(int64_t time, float value, int length);
  void SetValueDefault(int64_t time, float value) { SetValue(time, value, default_ramp_); }
  // Writes one run of the module's routine; clears can_sleep while it writes.
  void Process(int offset, int count, bool& can_sleep);

  float Value() const { return value_; }
  float Target() const { return target_; }
  bool IsStatic() const { return static_; }
  UPlug* Plug() const { return plug_; }

 private:
  // Returns true when the ramp ended in this run.
  bool RunRamp(int offset, int count);

  float value_ = 0.0f;
  UPlug* plug_ = nullptr;
  int default_ramp_;
  int curve_;
  int static_countdown_ = 0;
  float* samples_ = nullptr;
  bool static_ = true;
  float dy_ = 0.0f, ddy_ = 0.0f, dddy_ = 0.0f;  // forward differences
  float next_ = 0.0f;
  int samples_left_ = 0;
  float target_ = 0.0f;
};
