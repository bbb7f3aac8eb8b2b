// Test tone.
#include "modules/sources/oscillators/ug_test_tone.h"

#include <cmath>

#include "engine/audio_master.h"

namespace {
constexpr float kTwoPiKHz = 6283.1855f;    // 2π × 1000 as a float
constexpr float kTwoPiFloat = 6.2831855f;  // 2π as a float
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

void ug_test_tone::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "Output Signal",
                    &out_);
}

int ug_test_tone::Open() {
  ug_base::Open();
  GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
  phase_ = 0.0f;
  const double rate = audio_master_ ? audio_master_->SampleRate() : 44100.0;
  increment_ = kTwoPiKHz / static_cast<float>(rate);
  SetProcessRoutine(&ug_test_tone::ToneRoutine);
  return 0;
}

void ug_test_tone::ToneRoutine(int start, int count) {
  float phase = phase_;
  // Widened to double so that the sum passed to the sine is not rounded to float first.
  const double inc = increment_;
  float* out = out_ + start;
  for (int i = 0; i < count; ++i) {
    const double sum = static_cast<double>(phase) + inc;  // the sine takes the unrounded sum
    phase = static_cast<float>(sum);
    out[i] = static_cast<float>(std::sin(sum) * 0.5);
    // One subtraction is enough while the increment stays below one turn. The smallest float above
    // kTwoPi is kTwoPiFloat itself, so the wrapped phase never goes negative.
    if (static_cast<double>(phase) > kTwoPi) phase -= kTwoPiFloat;
  }
  phase_ = phase;
}
