// ug_test_tone ("1 KHz Tone"): a fixed 1000 Hz sine at half scale (±5 V)
// with no inputs, for checking a signal path. It streams from Open on and
// never sleeps. Audio thread, except building.
#pragma once

#include "engine/ug_base.h"

class ug_test_tone : public ug_base {
 public:
  static constexpr const char* kTypeName = "1 KHz Tone";

  ug_base* Create() override { return new ug_test_tone(); }
  void OnPlugStateChange(int64_t, connector*, state_type) override {}
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

  void ToneRoutine(int start, int count);

 private:
  float phase_ = 0.0f;      // radians
  float increment_ = 0.0f;  // radians per sample
  float* out_ = nullptr;
};
