// ug_voice_combiner ("Voice Combiner") and ug_voice_monitor ("VoiceMonitor"),
// the two adders at the edge of a container's per-voice part.
//
// The combiner ends the per-voice part by hand: an adder that voice marking
// does not pass, so it stays shared, and every voice's copy of the module
// feeding it connects to its input array: it sums all voices.
//
// The monitor is placed by the engine (never by the user) wherever a voice's
// audio feeds a shared module, one per voice. It computes nothing; it watches
// whether any watched output still streams and tells the voice since when
// it is quiet; once a released voice is due (quiet for kQuietWait samples,
// or a sub-block when that is longer, and released more than 30 samples
// ago: Voice::SuspendDue) it asks the voice's note source to suspend the
// voice, which takes the voice's modules out of the schedule until its next
// note.
// Audio thread, except building.
#pragma once

#include "engine/voice_list.h"
#include "modules/control/math_logic/ug_adder.h"

class ug_voice_combiner : public ug_adder {
 public:
  static constexpr const char* kTypeName = "Voice Combiner";
  ug_voice_combiner();
  ug_base* Create() override { return new ug_voice_combiner(); }
};

class ug_voice_monitor : public ug_adder, public VoiceWatch {
 public:
  static constexpr const char* kTypeName = "VoiceMonitor";
  // How long a released voice stays quiet before it is suspended (longer
  // when the sub-block is longer). A fixed number of samples, so that the
  // moment does not move with the host's block size.
  static constexpr int kQuietWait = 256;

  ug_voice_monitor();
  ug_base* Create() override { return new ug_voice_monitor(); }
  void DoProcess(int n) override;
  void HandleEvent(ug_event* e) override;
  // The clone watches the newest voice of the container (the one being filled).
  ug_base* Clone(CloneLookup& lookup) override;
  int Open() override;

  // VoiceWatch
  void SetMonitoredVoice(Voice* voice) override { voice_ = voice; }
  void MakePolyphonic() override { SetPolyphonic(true); }

  // Whether a watched input streams; tells the voice since when it is
  // quiet (`time`, the state change's sample).
  void CheckInputs(int64_t time);
  Voice* MonitoredVoice() const { return voice_; }
  bool IsStreaming() const { return streaming_ != 0; }

 private:
  void FirstCheck() { CheckInputs(SampleClock()); }
  Voice* voice_ = nullptr;
  int32_t streaming_ = 0;  // 2 while a watched input runs
};
