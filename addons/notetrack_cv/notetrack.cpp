// NoteTrack3: follows the pitch of an audio input by counting its zero
// crossings and puts out a filter-cutoff voltage for it: linear (1 V per
// kHz) or exponential (1 V per octave, 440 Hz at 5 V), shifted by whole
// octaves. Each crossing is a pulse of fixed height; one or two one-pole low
// passes turn the pulse density into a steady value proportional to the
// frequency. Built on the current revision of the module base. Engine
// thread only.
#include <cmath>

#include "mv_sdk/MVModule_base.h"

namespace {

enum Pin { kInput = 0, kFilterCutoff, kOctave, kPitch, kFreqScale, kFilterOrder, kPinCount };

// Height of one zero-crossing pulse; with kScalePerRate it makes the
// filtered pulse density read f / 10000 for a tone of f Hz at 44.1 kHz.
constexpr float kPulse = 1.0022f;
constexpr float kScalePerRate = 2.2f;
constexpr double kReferenceRate = 44100.0;
// The exponential curve, indexed by frequency in Hz.
constexpr int kTableSize = 12000;
constexpr float kTableFloor = -0.9f;  // table[0]: -9 V
constexpr float kTwoPi = 6.2831855f;
constexpr float kUnitsToHz = 10000.0f;
constexpr float kDefaultCutoff = 40.0f;
constexpr int16_t kOctaveUnshifted = 3;
constexpr int16_t kVoltPerOctave = 1;

float OctaveFactor(int16_t octave) {
  static constexpr float kFactors[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
  return octave >= 0 && octave <= 6 ? kFactors[octave] : 1.0f;
}

class Module : public MVModule_base {
 public:
  explicit Module(MvHostCallbackFn host) : MVModule_base(host) {}

  bool GetModuleProperties(ModuleProperties* properties) override {
    properties->name = "NoteTrack3";
    properties->id = "kelmora NoteTrack3";
    properties->about =
        "NoteTrack3 V1.2\n"
        "Tracks the pitch of Input by its zero crossings; \"  Pitch\" is a cutoff voltage:\n"
        "1 Volt/kHz, or 1 Volt/Octave with 440 Hz at 5 V, shifted by Octave.\n";
    return true;
  }

  bool GetPinProperties(int index, PinProperties* properties) override {
    struct pin_row {
      void* variable;
      int32_t direction;
      int32_t datatype;
      const char* name;
      const char* default_value;
      const char* extra;
    };
    const pin_row rows[kPinCount] = {
        {&input_, MV_DR_IN, MV_DT_AUDIO, "Input", "0", nullptr},
        {&cutoff_, MV_DR_PARAMETER, MV_DT_FLOAT, "Filter Cutoff", "40", "5000.f,10.f,5000.f,10.f"},
        {&octave_, MV_DR_IN, MV_DT_ENUM, "Octave", "3", "-3=0,-2=1,-1=2,0=3,+1=4,+2=5,+3=6"},
        {&output_, MV_DR_OUT, MV_DT_AUDIO, "  Pitch", "0", nullptr},
        {&freq_scale_, MV_DR_PARAMETER, MV_DT_ENUM, "Freq Scale", "0", "1 Volt/kHz,1 Volt/Octave"},
        {&filter_order_, MV_DR_PARAMETER, MV_DT_ENUM, "Filter Order", "0", "1-Pole=0,2-Pole=1"},
    };
    if (index < 0 || index >= kPinCount) return false;
    properties->variable_address = rows[index].variable;
    properties->direction = rows[index].direction;
    properties->datatype = rows[index].datatype;
    properties->name = rows[index].name;
    properties->default_value = rows[index].default_value;
    properties->datatype_extra = rows[index].extra;
    return true;
  }

  void Open() override {
    MVModule_base::Open();
    twice_rate_ = SampleRate() * 2.0f;
    SetCutoff(kDefaultCutoff);
    scale_ = static_cast<float>(SampleRate() / kReferenceRate) * kScalePerRate;
    table_[0] = kTableFloor;
    const double ln440 = std::log(440.0);
    for (int i = 1; i < kTableSize; ++i) {
      table_[i] = static_cast<float>(
          ((std::log(static_cast<double>(i)) - ln440) / std::log(2.0) + 5.0) * 0.1);
    }
  }

  void OnPlugStateChange(MVPin* /*pin*/) override {
    int32_t state = GetPin(kInput)->Status();
    if (GetPin(kOctave)->Status() == MV_ST_RUN || GetPin(kFilterCutoff)->Status() == MV_ST_RUN)
      state = MV_ST_RUN;
    GetPin(kPitch)->TransmitState(SampleClock(), state);
    if (state < MV_ST_RUN) {
      sleep_countdown_ = BlockSize();
      SetProcessFunction(&Module::ProcessStatic);
    } else {
      SetProcessFunction(ChosenRoutine());
    }
  }

  virtual void ProcessOctave1Pole(int offset, int frames) { Run<true, false>(offset, frames); }
  virtual void ProcessOctave2Pole(int offset, int frames) { Run<true, true>(offset, frames); }
  virtual void ProcessKhz1Pole(int offset, int frames) { Run<false, false>(offset, frames); }
  virtual void ProcessKhz2Pole(int offset, int frames) { Run<false, true>(offset, frames); }

  void ProcessStatic(int offset, int frames) {
    (this->*ChosenRoutine())(offset, frames);
    sleep_countdown_ -= frames;
    if (sleep_countdown_ <= 0 && !EventsPending()) CallHost(HOST_SLEEP);
  }

  float ZeroCrossingPulse(float x) {
    const float p = previous_input_;
    previous_input_ = x;
    // A signal that passes exactly through 0 gives one pulse, not two.
    return (x == 0.0f && p != 0.0f) || p * x < 0.0f ? kPulse : 0.0f;
  }

  float LowPassStage1(float x) {
    const float y = b0_ * x + b1_ * stage1_in_ + a1_ * stage1_out_;
    stage1_in_ = x;
    stage1_out_ = y;
    return y;
  }

  float LowPassStage2(float x) {
    const float y = b0_ * x + b1_ * stage2_in_ + a1_ * stage2_out_;
    stage2_in_ = x;
    stage2_out_ = y;
    return y;
  }

  // Bilinear one-pole low pass at fc Hz, in single precision.
  void SetCutoff(float fc) {
    const float w = kTwoPi * fc;
    const float d = 1.0f / (w + twice_rate_);
    b0_ = b1_ = w * d;
    a1_ = (twice_rate_ - w) * d;
  }

 private:
  process_routine ChosenRoutine() const {
    if (freq_scale_ == kVoltPerOctave) {
      return filter_order_ == 0 ? static_cast<process_routine>(&Module::ProcessOctave1Pole)
                                : static_cast<process_routine>(&Module::ProcessOctave2Pole);
    }
    return filter_order_ == 0 ? static_cast<process_routine>(&Module::ProcessKhz1Pole)
                              : static_cast<process_routine>(&Module::ProcessKhz2Pole);
  }

  template <bool kOctaveCurve, bool kTwoPole>
  void Run(int offset, int frames) {
    if (cutoff_ != cutoff_used_) {
      cutoff_used_ = cutoff_;
      SetCutoff(cutoff_);
    }
    const float gain = scale_ * OctaveFactor(octave_);
    const float* in = input_ + offset;
    float* out = output_ + offset;
    for (int i = 0; i < frames; ++i) {
      float v = LowPassStage1(ZeroCrossingPulse(in[i]));
      if constexpr (kTwoPole) v = LowPassStage2(v);
      v *= gain;
      if constexpr (kOctaveCurve) {
        const float hz = v * kUnitsToHz;
        if (hz >= static_cast<float>(kTableSize - 1)) {
          out[i] = table_[kTableSize - 1];
        } else if (!(hz > 0.0f)) {  // below 0, or not a number
          out[i] = table_[0];
        } else {
          const int k = static_cast<int>(hz);  // truncates toward zero
          const float t = hz - static_cast<float>(k);
          out[i] = table_[k] + (table_[k + 1] - table_[k]) * t;
        }
      } else {
        out[i] = v;
      }
    }
  }

  float* input_ = nullptr;
  float previous_input_ = 0.0f;
  float stage1_in_ = 0.0f;
  float stage2_in_ = 0.0f;
  float* output_ = nullptr;
  float stage1_out_ = 0.0f;
  float stage2_out_ = 0.0f;
  float cutoff_ = kDefaultCutoff;
  float cutoff_used_ = 0.0f;
  float twice_rate_ = 0.0f;
  float b0_ = 0.0f;
  float b1_ = 0.0f;
  float a1_ = 0.0f;
  float scale_ = 0.0f;
  float table_[kTableSize] = {};
  int16_t octave_ = kOctaveUnshifted;
  int16_t freq_scale_ = 0;
  int16_t filter_order_ = 0;
  int32_t sleep_countdown_ = 0;
};

}  // namespace

MV_ADDON_MAIN(Module)
