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
//
// Built with MV_KNOBS_EDITOR (vst_knobs_editor.so) it has an editor of
// 120 x 80 (none when MV_KNOBS_NO_RECT is set) that makes no window of its
// own; effVendorSpecific with index kEditorProbe answers, by value: 0 the
// parent window it was opened in (0 while closed), 1 the effEditIdle calls,
// 2 the effEditTop calls, 3 the effEditSleep calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vst2/aeffeditor.h"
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

#ifdef MV_KNOBS_EDITOR
constexpr VstInt32 kEditorProbe = 0x4d764564;  // 'MvEd'

class KnobsEditor : public AEffEditor {
 public:
  explicit KnobsEditor(AudioEffect* owner) : AEffEditor(owner) {}
  bool getRect(ERect** rect) override {
    if (std::getenv("MV_KNOBS_NO_RECT") != nullptr) return AEffEditor::getRect(rect);
    *rect = &rect_;
    return true;
  }
  void idle() override { ++idles; }
  void* parent() const { return systemWindow; }
  long idles = 0;

 private:
  ERect rect_{0, 0, 80, 120};
};
#endif

class Knobs : public AudioEffectX {
 public:
  explicit Knobs(audioMasterCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    setUniqueID(vstFourCC('M', 'v', 'K', 'n'));
    setNumInputs(1);
    setNumOutputs(1);
    canProcessReplacing();
#ifdef MV_KNOBS_EDITOR
    setEditor(editor_ = new KnobsEditor(this));
#endif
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
#ifdef MV_KNOBS_EDITOR
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) override {
    if (opcode == effEditTop) ++tops_;
    if (opcode == effEditSleep) ++sleeps_;
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
  }
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void*, float) override {
    if (index != kEditorProbe) return 0;
    switch (value) {
      case 0:
        return reinterpret_cast<VstIntPtr>(editor_->parent());
      case 1:
        return editor_->idles;
      case 2:
        return tops_;
      case 3:
        return sleeps_;
    }
    return 0;
  }
#endif
  bool getEffectName(char* name) override {
    vst_strncpy(name, "Knobs", kVstMaxEffectNameLen);
    return true;
  }

 private:
  Program programs[kNumPrograms];
  bool timeSent = false;
#ifdef MV_KNOBS_EDITOR
  KnobsEditor* editor_ = nullptr;
  long tops_ = 0;
  long sleeps_ = 0;
#endif
};

AEffect* createKnobs(audioMasterCallback host) {
  if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
    return nullptr;
  return (new Knobs(host))->getAeffect();
}

}  // namespace

MV_VST_ENTRY_POINTS(createKnobs)
