// Segment envelopes. An envelope is a list of straight segments, each running
// from the present level to a target level at a rate; the Gate's rise starts
// segment 0, the envelope holds at the sustain segment while the Gate stays
// high, and the Gate's fall jumps to the release part. The output is the
// level times "Overall Level".
//
// Two routines work together: the outer routine (process routine) walks the
// run, cutting it at Gate edges when the Gate streams; the inner routine
// renders the current segment and is chosen once per segment start from the
// states of the rate, level and overall inputs, so the common cases cost one
// multiply-add per sample. A static hold writes one sub-block and sleeps.
// Levels are plug units (1.0 = 10 V). Audio thread, except building.
#pragma once

#include <cstdint>

#include "modules/control/panel/ug_control.h"

class ug_envelope_base : public ug_control {
 public:
  // Renders up to count samples of the current segment from offset; returns
  // how many it rendered (it may stop at the segment's end).
  using inner_func = int (ug_envelope_base::*)(int offset, int count);
  static constexpr int kMaxSegments = 8;
  // Samples of the fall after a retrigger of the voice.
  static constexpr int kQuickReleaseSamples = 15;

  ug_envelope_base();

  void HandleEvent(ug_event* e) override;
  void Resume() override;
  int Open() override;

  virtual void StartSegment() = 0;
  virtual void Advance();
  void GateChanged(float gate);
  void QuickRelease();
  // Level change per sample at a rate (plug units): a rate of V volts moves
  // the level by 1.0 in 2^(V - 20/3) seconds.
  float RateToStep(float rate) const;

  // Outer routines.
  void PlainLoop(int offset, int count);
  void GateLoop(int offset, int count);

  // Inner routines.
  int RampFixedRoutine(int offset, int count);
  int RampFixedOverallRoutine(int offset, int count);
  int RampStreamingRateRoutine(int offset, int count);
  int RampStreamingTargetRoutine(int offset, int count);
  // The streaming ramps' one loop: `count` samples towards target(i),
  // rising or falling; the segment ends at the sample that reaches it.
  template <bool kRising, class Target>
  int StreamingRamp(float* out, const float* rate, const float* overall, int count, Target target);
  int FollowRoutine(int offset, int count);
  int HoldOverallRoutine(int offset, int count);
  int HoldStaticRoutine(int offset, int count);
  int IdleRoutine(int offset, int count);

  int CurrentSegment() const { return current_segment_; }
  float Level() const { return level_; }

 protected:
  template <typename T>
  void SetInner(int (T::*f)(int, int)) {
    inner_ = static_cast<inner_func>(f);
    fixed_ramp_ = inner_ == &ug_envelope_base::RampFixedRoutine;
  }
  // The end segment held to the slots that exist (a document may hold any
  // number in the enum).
  int EndSegment() const {
    return end_segment_ < 0 ? 0
                            : (end_segment_ >= segment_slots_ ? segment_slots_ - 1 : end_segment_);
  }
  bool GateStreams() const;
  bool OverallStreams() const;
  // Starts a fixed-rate ramp from the present level to target_ with step_.
  void StartFixedRamp(int32_t samples);
  void InstallOuterRoutine();

  int16_t sustain_segment_ = 0;
  int16_t end_segment_ = 0;
  int16_t current_segment_ = 7;
  int16_t segment_plug_count_ = 8;
  int32_t segment_slots_ = kMaxSegments;  // segments that exist (drawn envelopes: any number)
  int32_t count_left_ = 0;
  float step_ = 0.0f;  // 0: hold
  float level_ = 0.0f;
  float scaled_step_ = 0.0f;
  float scaled_level_ = 0.0f;  // level times overall at the ramp's start
  UPlug* out_plug_ = nullptr;
  UPlug* gate_plug_ = nullptr;
  UPlug* overall_plug_ = nullptr;
  inner_func inner_;
  bool fixed_ramp_ = false;  // inner_ is RampFixedRoutine
  bool gate_high_ = false;
  float overall_ = 0.0f;
  float target_ = 0.0f;
  bool released_ = true;
  bool quick_release_ = false;
  float* out_ptr_ = nullptr;
  float* overall_ptr_ = nullptr;
  float* gate_ptr_ = nullptr;
  // The current segment's rate and level samples (null without a plug).
  const float* segment_rate_ = nullptr;
  const float* segment_level_ = nullptr;
  // Set by an inner routine that reached its segment's end; the outer
  // routine advances once the clock stands on the next sample.
  bool advance_pending_ = false;

  // A fixed-rate ramp is a function of the samples done since its start, so
  // the levels do not depend on where the scheduler cuts the runs.
  int32_t ramp_done_ = 0;
  float ramp_start_level_ = 0.0f;
  float sample_rate_ = 44100.0f;
};

// Segments whose rates and levels come from plugs, or fixed levels.
class ug_envelope : public ug_envelope_base {
 public:
  ug_envelope();

  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void StartSegment() override;

 protected:
  float fixed_level_[kMaxSegments] = {};
  UPlug* rate_plug_[kMaxSegments] = {};
  UPlug* level_plug_[kMaxSegments] = {};
  float* rate_buffer_[kMaxSegments] = {};
  float* level_buffer_[kMaxSegments] = {};
};

// "ADSR": attack to 10 V, decay to the sustain level, release to 0.
class ug_adsr : public ug_envelope {
 public:
  static constexpr const char* kTypeName = "ADSR";
  ug_base* Create() override { return new ug_adsr(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
};

// "8 Stage Env": up to eight segments with a chosen sustain and end segment.
class ug_8_stage : public ug_envelope {
 public:
  static constexpr const char* kTypeName = "8 Stage Env";
  ug_8_stage();
  ug_base* Create() override { return new ug_8_stage(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
};
