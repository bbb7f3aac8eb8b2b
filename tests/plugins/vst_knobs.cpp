// Knobs: a test effect whose programs are plain parameter values (no
// chunks), for hosts that keep, copy and file programs parameter by
// parameter. One input and one output; output = input x Gain.
//
// 41 parameters: 0 "Gain" (default 0.5, display "%.3f", label "x"), the
// others "P<i>" with value i / 100, except that 10 and 40 have empty names
// and 1 cannot be automated. Four programs named "a", "b", "c" and "d"
// (program p starts with Gain (p + 1) / 8). setParameter and
// setParameterAutomated alike tell the host (audioMasterAutomate) when the
// environment variable MV_KNOBS_AUTOMATE is set. Its first process call
// hands the host a time record (audioMasterSetTime, tempo 99) and keeps
// the answer as the value of parameter 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vst2/audioeffect.h"
#include "platform/vst2/vst_entry.h"

namespace {

constexpr VstInt32 kNumPrograms = 4;
constexpr VstInt32 kNumParams = 41;
constexpr VstInt32 kGain = 0;
constexpr VstInt32 kUnnamedLow = 10;
constexpr VstInt32 kUnnamedHigh = 40;

struct Program {
  char name[kVstMaxProgNameLen + 1];
  float values[kNumParams];
};

class Knobs : public AudioEffectX {
 public:
  explicit Knobs(audioMasterCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    setUniqueID(vstFourCC('M', 'v', 'K', 'n'));
    setNumInputs(1);
    setNumOutputs(1);
    canProcessReplacing();
    const char* names[kNumPrograms] = {"a", "b", "c", "d"};
    for (int p = 0; p < kNumPrograms; ++p) {
      vst_strncpy(programs[p].name, names[p], kVstMaxProgNameLen);
      for (int i = 0; i < kNumParams; ++i) programs[p].values[i] = static_cast<float>(i) / 100.0f;
      programs[p].values[kGain] = static_cast<float>(p + 1) / 8.0f;
    }
  }
  // Audio thread.
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
    if (!timeSent) {
      timeSent = true;
      VstTimeInfo info{};
      info.tempo = 99.0;
      info.flags = kVstTempoValid;
      programs[curProgram].values[2] =
          static_cast<float>(callHost(audioMasterSetTime, 0, 0, &info, 0.0f));
    }
    const float gain = programs[curProgram].values[kGain];
    for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = inputs[0][i] * gain;
  }
  void setParameter(VstInt32 index, float value) override {
    programs[curProgram].values[index] = value;
    if (std::getenv("MV_KNOBS_AUTOMATE") != nullptr)
      callHost(audioMasterAutomate, index, 0, nullptr, value);
  }
  float getParameter(VstInt32 index) override { return programs[curProgram].values[index]; }
  void getParameterName(VstInt32 index, char* text) override {
    char buf[16] = "";
    if (index == kGain)
      std::strcpy(buf, "Gain");
    else if (index != kUnnamedLow && index != kUnnamedHigh)
      std::snprintf(buf, sizeof buf, "P%d", index);
    vst_strncpy(text, buf, kVstMaxParamStrLen);
  }
  void getParameterLabel(VstInt32 index, char* text) override {
    vst_strncpy(text, index == kGain ? "x" : "", kVstMaxParamStrLen);
  }
  void getParameterDisplay(VstInt32 index, char* text) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(programs[curProgram].values[index]));
    vst_strncpy(text, buf, kVstMaxParamStrLen);
  }
  bool canParameterBeAutomated(VstInt32 index) override { return index != 1; }
  void setProgramName(char* name) override {
    vst_strncpy(programs[curProgram].name, name, kVstMaxProgNameLen);
  }
  void getProgramName(char* name) override {
    vst_strncpy(name, programs[curProgram].name, kVstMaxProgNameLen);
  }
  bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override {
    vst_strncpy(text, programs[index].name, kVstMaxProgNameLen);
    return true;
  }
  bool getEffectName(char* name) override {
    vst_strncpy(name, "Knobs", kVstMaxEffectNameLen);
    return true;
  }

 private:
  Program programs[kNumPrograms];
  bool timeSent = false;
};

AEffect* createKnobs(audioMasterCallback host) {
  if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
    return nullptr;
  return (new Knobs(host))->getAeffect();
}

}  // namespace

MV_VST_ENTRY_POINTS(createKnobs)
