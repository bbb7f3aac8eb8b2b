// ug_voice_combiner ("Voice Combiner") and ug_voice_monitor ("VoiceMonitor"),
// the two adders at the edge of a container's per-voice part.
//
// The combiner ends the per-voice part by hand: an adder that voice marking
// does not pass, so it stays shared, and every voice's copy of the module
// feeding it connects to its input array: it sums all voices.
//
// The monitor is placed by the engine (never by the user) wherever a voice's
// audio feeds a shared module, one per voice. It computes nothing; it watches
// whether any watched output still streams, and once a released voice has
// been quiet for more than one sub-block (and released more than 30 samples
// ago) it asks the voice's note source to suspend the voice, which takes the
// voice's modules out of the schedule until its next note.
// Audio thread, except building.
#pragma once

#include "engine/voice_list.h"
#include "modules/control/ug_adder.h"

class ug_voice_combiner : public ug_adder {
 public:
  static constexpr const char* kTypeName = "Voice Combiner";
  ug_voice_combiner();
  ug_base* Create() override { return new ug_voice_combiner(); }
};

class ug_voice_monitor : public ug_adder, public VoiceWatch {
 public:
  static constexpr const char* kTypeName = "VoiceMonitor";
  // A released voice must be older than this before it is suspended.
  static constexpr int kReleaseMargin = 30;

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

  void CheckInputs();
  Voice* MonitoredVoice() const { return voice_; }
  bool IsStreaming() const { return streaming_ != 0; }
  int Countdown() const { return countdown_; }

 private:
  int32_t countdown_ = 0;
  Voice* voice_ = nullptr;
  int32_t streaming_ = 0;  // 2 while a watched input runs
};
