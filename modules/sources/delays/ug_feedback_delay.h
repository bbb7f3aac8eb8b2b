// "Feedback Delay": one document module, two DSP objects, so that a signal
// can run back into an earlier point of a patch without a cycle in the graph.
// ug_feedback_delay takes "Audio In" at the end of the loop and copies it,
// sample for sample, into the "Audio Out" buffer of its partner
// ug_feedback_delay_out, which sits at the start of the loop. The two share no
// connection, so the execution order runs the output half early and the input
// half late: modules fed by "Audio Out" read the copy one sub-block later. A
// state change of "Audio In" reaches "Audio Out" one sub-block later too (a
// private event, type 19). "Delay Time Out" reports that delay in
// milliseconds (1 V per millisecond). For polyphony the pair acts as one
// module: marking and voice numbers pass to the partner, and each voice's
// clones become partners. Audio thread, except building and Open.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"
#include "modules/control/midi/ug_midi_device.h"

class ug_feedback_delay_out;

class ug_feedback_delay : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "Feedback Delay";
  // Event carrying a state of "Audio In" to the partner (state in parm1).
  static constexpr int32_t kStateEvent = 19;
  enum { PN_AUDIO_IN = 0, PN_AUDIO_OUT, PN_DELAY_TIME_OUT };

  ug_base* Create() override { return new ug_feedback_delay(); }
  ug_base* Clone(CloneLookup& lookup) override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void MarkDownstream() override;
  void PropagateVoiceDown(int voice) override;

  void CopyRoutine(int offset, int count);
  void CopyThenSleepRoutine(int offset, int count);

  void SetPartner(ug_feedback_delay_out* p) { partner_ = p; }
  ug_feedback_delay_out* Partner() const { return partner_; }

 private:
  ug_feedback_delay_out* partner_ = nullptr;
  float* audio_in_ = nullptr;
  float* audio_out_ = nullptr;
  float* delay_time_out_ = nullptr;
};

class ug_feedback_delay_out : public ug_base {
 public:
  ug_feedback_delay_out();
  ug_base* Create() override { return new ug_feedback_delay_out(); }
  ug_base* Clone(CloneLookup& lookup) override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void HandleEvent(ug_event* e) override;
  void MarkUpstream() override;
  void PropagateVoiceUp(int voice) override;

  void DelayTimeRoutine(int offset, int count);

  void SetPartner(ug_feedback_delay* p) { partner_ = p; }
  ug_feedback_delay* Partner() const { return partner_; }
  // Where the input half writes (the "Audio Out" block).
  float* AudioOut() const { return audio_out_; }

 private:
  ug_feedback_delay* partner_ = nullptr;
  float* audio_out_ = nullptr;
  float* delay_time_out_ = nullptr;
  int16_t placeholder_ = 0;
};
