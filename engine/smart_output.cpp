// Stepped and ramped audio outputs.
#include "engine/smart_output.h"

#include <algorithm>

#include "engine/audio_master.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"

smart_output::smart_output(int curve, int default_ramp_length)
    : default_ramp_(default_ramp_length), curve_(curve) {}

void smart_output::SetPlug(UPlug* plug) {
  plug_ = plug;
  samples_ = plug->GetSamplePtr();
  static_countdown_ = plug->UG()->SubBlockSize();
}

void smart_output::ResetStaticCountdown() {
  if (static_countdown_ > 0) static_countdown_ = plug_->UG()->SubBlockSize();
}

void smart_output::SetValue(int64_t time, float value, int length) {
  if (value == target_ && static_) return;
  static_ = false;
  target_ = value;
  int n = length;
  bool smooth = curve_ == SMOOTH;
  if (curve_ == JUMP || n < 1) {  // a jump is a linear ramp of one sample
    n = 1;
    smooth = false;
  }
  const float v = value_;
  const float d = value - v;
  samples_left_ = n - 1;
  if (smooth) {
    const float fn = static_cast<float>(n);
    const float k = 1.0f / (fn * fn * fn);
    dddy_ = -12.0f * d * k;
    next_ = v + d * (3.0f * fn - 2.0f) * k;
    dy_ = d * (9.0f * fn - 14.0f) * k;
    ddy_ = d * (6.0f * fn - 24.0f) * k;
  } else {
    dy_ = d / static_cast<float>(n);
    ddy_ = dddy_ = 0.0f;
    next_ = v + dy_;
  }
  if (n > 1) plug_->TransmitState(time, ST_RUN);
}

bool smart_output::RunRamp(int offset, int count) {
  float* out = samples_ + offset;
  for (int i = 0; i < count; ++i) {
    if (--samples_left_ < 0) {
      out[i] = target_;
      value_ = next_ = target_;
      const MvAudioMaster* m = plug_->UG()->AudioMaster();
      const int64_t grid = m ? m->GridPoint() : 0;
      plug_->TransmitState(grid + offset + i, ST_STATIC);
      std::fill(out + i + 1, out + count, target_);
      return true;
    }
    out[i] = next_;
    next_ += dy_;
    dy_ += ddy_;
    ddy_ += dddy_;
  }
  value_ = next_;
  return false;
}

void smart_output::Process(int offset, int count, bool& can_sleep) {
  if (!static_) {
    can_sleep = false;
    if (RunRamp(offset, count)) {
      static_ = true;
      static_countdown_ = plug_->UG()->SubBlockSize();
    }
    return;
  }
  if (static_countdown_ > 0) {
    std::fill(samples_ + offset, samples_ + offset + std::min(static_countdown_, count), value_);
    static_countdown_ -= count;
    can_sleep = false;
  }
}
