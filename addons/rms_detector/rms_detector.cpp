// RmsDetector: an RMS level follower with separate attack and release time
// constants. The output is the level in dB on the engine's volt scale:
// log10(mean square) + 1, so a full-scale RMS gives 10 V and every 10 dB
// less one volt less. Attack and Release are in volts = seconds, read once
// per slice. Built on the older revision of the module base (pins past the
// declared ones repeat the last pin's variable). Engine thread only.
#include <cmath>
#include <cstring>

#include "mv_sdk/MVModule_base.h"

namespace {

enum Pin { kInput = 0, kAttack, kRelease, kOutput, kPinCount };

// Below this a time constant counts as zero: the output follows the input.
constexpr double kShortestTime = 1e-25;
// Pin values are volts / 10; the factor makes one volt one second.
constexpr double kVoltsPerUnit = 10.0;
// Output when the mean square reaches exactly 0 (log of 0 undefined).
constexpr float kSilence = -1000.0f;

class RmsDetector : public MVModule_base {
 public:
  explicit RmsDetector(MvHostCallbackFn host) : MVModule_base(host) {
    SetProcessFunction(&RmsDetector::ProcessRun);
  }

  bool GetModuleProperties(ModuleProperties* properties) override {
    properties->name = "RMS detector";
    properties->id = "RMS detector with attack & release control";
    properties->about =
        "attack and release in seconds.  for classic, both are 0.03.\n"
        "output is dB RMS with 10V FS\n"
        "0 V is -10 dB; silence reads -10000 V.\n";
    return true;
  }

  bool GetPinProperties(int index, PinProperties* properties) override {
    struct pin_row {
      float** variable;
      int32_t direction;
      const char* name;
      const char* default_value;
    };
    const pin_row rows[kPinCount] = {
        {&input_, MV_DR_IN, "Input", "0.000000001"},
        {&attack_, MV_DR_IN, "Attack", "0.03"},
        {&release_, MV_DR_IN, "Release", "0.03"},
        {&output_, MV_DR_OUT, "Output", nullptr},
    };
    if (index < 0 || index >= kPinCount) return false;
    properties->variable_address = rows[index].variable;
    properties->direction = rows[index].direction;
    properties->datatype = MV_DT_AUDIO;
    properties->name = rows[index].name;
    properties->default_value = rows[index].default_value;
    return true;
  }

  void OnPlugStateChange(MVPin* /*pin*/) override {
    int32_t state = GetPin(kInput)->Status();
    if (state < MV_ST_RUN && GetPin(kOutput)->Value() == 0.0f) state = MV_ST_STATIC;
    GetPin(kOutput)->TransmitState(SampleClock(), state);
    if (state < MV_ST_RUN) {
      sleep_countdown_ = BlockSize();
      SetProcessFunction(&RmsDetector::ProcessStatic);
    } else {
      SetProcessFunction(&RmsDetector::ProcessRun);
    }
  }

  void ProcessRun(int offset, int frames) {
    const double rate = SampleRate();
    const double attack = attack_[offset];
    const double release = release_[offset];
    const double ca =
        attack > kShortestTime ? std::exp(-1.0 / (rate * attack * kVoltsPerUnit)) : 0.0;
    const double cr =
        release > kShortestTime ? std::exp(-1.0 / (rate * release * kVoltsPerUnit)) : 0.0;
    const float* in = input_ + offset;
    float* out = output_ + offset;
    double m = mean_square_;
    double q = last_square_;
    for (int i = 0; i < frames; ++i) {
      const double x = in[i];
      q = x * x;
      if (m < q) {
        m = (1.0 - ca) * q + ca * m;
      } else {  // falling, or not comparable
        m = (1.0 - cr) * q + cr * m;
      }
      if (m > 1.0) m = 1.0;
      out[i] = m > 0.0 ? static_cast<float>(std::log10(m) + 1.0) : kSilence;
    }
    mean_square_ = m;
    last_square_ = q;
  }

  void ProcessStatic(int offset, int frames) {
    ProcessRun(offset, frames);
    sleep_countdown_ -= frames;
    if (sleep_countdown_ <= 0 && !EventsPending()) CallHost(HOST_SLEEP);
  }

 private:
  float* input_ = nullptr;
  float* attack_ = nullptr;
  float* release_ = nullptr;
  float* output_ = nullptr;
  double mean_square_ = 0.0;
  double last_square_ = 0.0;
  int32_t sleep_countdown_ = 0;
};

}  // namespace

MV_ADDON_MAIN(RmsDetector)
