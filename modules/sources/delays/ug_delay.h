// Delay lines: "Delay" (ug_delay; also the legacy "MIDI Adder(obsolete)") and
// "Delay2" (ug_delay2). A circular buffer as long as the maximum delay time
// (at most 10 seconds) takes input plus the fed-back output; the output is read
// at an offset set by "Modulation", optionally interpolated between two
// buffer samples. Delay reads -5 V .. +5 V as no delay .. full delay, Delay2
// 0 V .. 10 V. Eight routines cover interpolation on or off and "Modulation"
// and "Feedback" streaming or static. With a static input the module sleeps
// once its output has been exactly 0 for a whole buffer length.
//
// The buffer is allocated in Open (GUI thread, engine starting). A longer
// "Delay Time (secs)" set while the engine runs reaches the audio thread,
// which never allocates: it is held to the length allocated at Open until
// the engine restarts. Audio thread, except building and Open.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ug_base.h"

class ug_delay : public ug_base {
 public:
  static constexpr const char* kTypeName = "Delay";
  static constexpr float kMaxSeconds = 10.0f;
  enum {
    PN_SIGNAL_IN = 0,
    PN_MODULATION,
    PN_SIGNAL_OUT,
    PN_DELAY_TIME,
    PN_INTERPOLATE,
    PN_FEEDBACK
  };

  ug_delay() = default;
  ug_base* Create() override { return new ug_delay(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // Buffer length for a rate and a maximum time: truncated, at least 1, at
  // most 10 seconds; a time that is not a number gives 1.
  static int32_t BufferLength(double sample_rate, float seconds);
  // Sizes the buffer for the maximum delay and clears it. Allocates only
  // while the engine is not running (`may_allocate`); otherwise the length is
  // held to the buffer's capacity.
  void AllocateBuffer(bool may_allocate);
  // Read offset and fraction for a "Modulation" sample (1.0 = 10 V); any
  // value, not-a-number included, keeps the offset within 1 .. N.
  void SetDelay(float m);

  void SilenceWatchRoutine(int offset, int count);

  int32_t Length() const { return length_; }
  int32_t ReadOffset() const { return read_offset_; }
  float Fraction() const { return fraction_; }

 protected:
  explicit ug_delay(float centre) : centre_(centre) {}
  template <bool kInterpolate, bool kModStreams, bool kFeedbackStreams>
  void Run(int offset, int count);
  void ChooseRoutine(int64_t time, bool signal_changed);

  float max_delay_ = 0.25f;
  float centre_ = 0.5f;
  bool interpolate_ = false;
  float fraction_ = 0.0f;
  int32_t write_index_ = 0;
  int32_t length_ = 1;
  int32_t capacity_ = 0;
  std::unique_ptr<float[]> buffer_;
  float* signal_in_ = nullptr;
  float* signal_out_ = nullptr;
  float* modulation_ = nullptr;
  float* feedback_in_ = nullptr;
  int32_t read_offset_ = 1;
  float feedback_ = 0.0f;
  process_func inner_routine_ = &ug_base::EmptyRoutine;
  float last_output_ = 0.0f;
};

class ug_delay2 : public ug_delay {
 public:
  static constexpr const char* kTypeName = "Delay2";
  ug_delay2() : ug_delay(1.0f) { max_delay_ = 1.0f; }
  ug_base* Create() override { return new ug_delay2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};
