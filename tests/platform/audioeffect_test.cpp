// The VST 2 base classes seen from both sides: opcodes a host sends reach the
// right virtuals with checked arguments, and the host calls an effect makes
// arrive with the right opcode and arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst2/aeffeditor.h"
#include "platform/vst2/audioeffect.h"

namespace {

// Shared by the probes and cleared by the fixture before each test. Entries stand in call order,
// so comparing the whole vector checks the sequence as well as the calls.
std::vector<std::string> g_log;  // what the probes below saw
std::vector<VstIntPtr> g_host;   // host calls: opcode, index, value, ptr as integers
float g_hostOpt = 0.0f;

// Stands in for the host. It overwrites g_host, so just the latest call is kept. The answer 77 is
// neither 0 nor 1, which lets tests tell a value passed through from one turned into a bool, and a
// check for non-zero from a check for exactly 1.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                        float opt) {
  g_host = {opcode, index, value, reinterpret_cast<VstIntPtr>(ptr)};
  g_hostOpt = opt;
  return opcode == audioMasterGetSampleRate ? 48000 : 77;
}

class ProbeEffect : public AudioEffectX {
 public:
  // Has 3 programs and 4 parameters, so the valid indices are 0 to 2 and 0 to 3; the range tests
  // below depend on these numbers. A flag passed in must outlive the effect, since the destructor
  // writes to it.
  explicit ProbeEffect(audioMasterCallback host, bool* deleted_flag = nullptr)
      : AudioEffectX(host, 3, 4), deleted(deleted_flag) {}
  ~ProbeEffect() override {
    if (deleted != nullptr) *deleted = true;
  }
  // Goes through the function pointer in the C record, as a host does, so the argument checks in
  // front of the virtuals are part of what is tested.
  VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                 float opt = 0.0f) {
    return cEffect.dispatcher(&cEffect, opcode, index, value, ptr, opt);
  }

  // std::to_string prints six decimals, so 0.25 is logged as "0.250000".
  void setParameter(VstInt32 index, float value) override {
    g_log.push_back("set " + std::to_string(index) + " " + std::to_string(value));
  }
  void open() override { g_log.push_back("open"); }
  void close() override { g_log.push_back("close"); }
  void suspend() override { g_log.push_back("suspend"); }
  void resume() override { g_log.push_back("resume"); }
  // The result tells the caller which kind was asked for: 1 for a preset, 2 for a bank. The data
  // pointer refers to the probe's own array, so it is valid only while the effect lives.
  VstInt32 getChunk(void** data, bool isPreset) override {
    *data = chunk;
    return isPreset ? 1 : 2;
  }
  // Packs both arguments into the result: 5 bytes give 50 for a bank and 51 for a preset.
  VstInt32 setChunk(void*, VstInt32 byteSize, bool isPreset) override {
    return byteSize * 10 + (isPreset ? 1 : 0);
  }
  void getParameterName(VstInt32, char* text) override {
    vst_strncpy(text, "A rather long parameter name", kVstMaxParamStrLen);
  }
  VstInt32 canDo(char* text) override { return std::strcmp(text, "yes") == 0 ? 1 : -1; }

  bool* deleted;
  char chunk[2] = {1, 2};
};

class BaseClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_host.clear();
  }
};

TEST_F(BaseClasses, RecordPointsBackAtTheObject) {
  ProbeEffect fx(recordingHost);
  AEffect* e = fx.getAeffect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->object, &fx);
  EXPECT_EQ(e->numPrograms, 3);
  EXPECT_EQ(e->numParams, 4);
  EXPECT_EQ(AudioEffect::fromAeffect(e), &fx);

  AEffect copy = *e;  // same object pointer, but not the object's own record
  EXPECT_EQ(AudioEffect::fromAeffect(&copy), nullptr);
  EXPECT_EQ(copy.dispatcher(&copy, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
  // The copy's entry must drop this call. Had it reached the probe, a "set" entry would break the
  // empty-log check at the end.
  copy.setParameter(&copy, 0, 0.5f);
  // A record with the wrong magic is not answered, even though its object pointer is right. The
  // value is put back afterwards because the record still belongs to the live effect.
  e->magic = 0;
  EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
  e->magic = kEffectMagic;
  EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(BaseClasses, FlagSettersSetAndClearTheirBit) {
  ProbeEffect fx(nullptr);
  const struct {
    std::function<void(bool)> set;
    VstInt32 flag;
  } cases[] = {
      {[&](bool s) { fx.canProcessReplacing(s); }, effFlagsCanReplacing},
      {[&](bool s) { fx.canMono(s); }, effFlagsCanMono},
      {[&](bool s) { fx.hasVu(s); }, effFlagsHasVu},
      {[&](bool s) { fx.hasClip(s); }, effFlagsHasClip},
      {[&](bool s) { fx.programsAreChunks(s); }, effFlagsProgramChunks},
      {[&](bool s) { fx.isSynth(s); }, effFlagsIsSynth},
      {[&](bool s) { fx.noTail(s); }, effFlagsNoSoundInStop},
  };
  for (const auto& c : cases) {
    c.set(true);
    // Compares the whole flags word, so a setter that touches another bit fails, and so does a
    // flag already set by the constructor.
    EXPECT_EQ(fx.getAeffect()->flags, c.flag);
    c.set(false);
    EXPECT_EQ(fx.getAeffect()->flags, 0);
  }
  fx.setUniqueID(vstFourCC('A', 'b', 'c', 'd'));
  fx.setNumInputs(6);
  fx.setNumOutputs(8);
  fx.setInitialDelay(64);
  fx.setNumPrograms(16);
  fx.setNumParams(0);
  const AEffect* e = fx.getAeffect();
  // The four characters are packed with the first in the highest byte: 'A' is 0x41 and 'd' is
  // 0x64.
  EXPECT_EQ(e->uniqueID, 0x41626364);
  EXPECT_EQ(e->numInputs, 6);
  EXPECT_EQ(e->numOutputs, 8);
  EXPECT_EQ(e->initialDelay, 64);
  EXPECT_EQ(e->numPrograms, 16);
  EXPECT_EQ(e->numParams, 0);
  // The loop above left the synth flag cleared. Calling isSynth without an argument sets it again,
  // and the reported category follows.
  EXPECT_EQ(fx.call(effGetPlugCategory), kPlugCategUnknown);
  fx.isSynth();
  EXPECT_EQ(fx.call(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(BaseClasses, DispatcherReachesTheVirtuals) {
  ProbeEffect fx(nullptr);
  fx.call(effOpen);
  // A value of 1 switches the effect on and calls resume; 0 switches it off and calls suspend.
  fx.call(effMainsChanged, 0, 1);
  fx.call(effMainsChanged, 0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"open", "resume", "suspend"}));

  fx.call(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  fx.call(effSetBlockSize, 0, 256);
  EXPECT_EQ(fx.getSampleRate(), 96000.0f);
  EXPECT_EQ(fx.getBlockSize(), 256);
  fx.call(effSetBlockSizeAndSampleRate, 0, 32, nullptr, 22050.0f);
  EXPECT_EQ(fx.getSampleRate(), 22050.0f);
  EXPECT_EQ(fx.getBlockSize(), 32);

  fx.call(effSetProgram, 0, 2);
  EXPECT_EQ(fx.call(effGetProgram), 2);
  // With 3 programs, 3 is one past the last. The request is ignored and program 2 stays selected.
  fx.call(effSetProgram, 0, 3);
  EXPECT_EQ(fx.call(effGetProgram), 2);

  void* data = nullptr;
  EXPECT_EQ(fx.call(effGetChunk, 0, 0, &data), 2);
  EXPECT_EQ(data, fx.chunk);
  // The index chooses the kind of chunk: 0 asks for the whole bank, 1 for the current program.
  EXPECT_EQ(fx.call(effGetChunk, 1, 0, &data), 1);
  EXPECT_EQ(fx.call(effSetChunk, 0, 5, fx.chunk), 50);
  EXPECT_EQ(fx.call(effSetChunk, 1, 5, fx.chunk), 51);
  EXPECT_EQ(fx.call(effSetChunk, 0, VstIntPtr{1} << 32, fx.chunk), 0);

  char yes[] = "yes", no[] = "no";
  EXPECT_EQ(fx.call(effCanDo, 0, 0, yes), 1);
  EXPECT_EQ(fx.call(effCanDo, 0, 0, no), -1);
  EXPECT_EQ(fx.call(effGetVstVersion), 2400);
  EXPECT_EQ(fx.call(effCanBeAutomated, 3), 1);
  EXPECT_EQ(fx.call(effCanBeAutomated, 4), 0);

  char text[64];
  // Filled with a visible character so that a missing terminator shows up in the comparison. The
  // probe's long name is cut to 8 characters, "A rather".
  std::memset(text, 'X', sizeof text);
  fx.call(effGetParamName, 0, 0, text);
  EXPECT_STREQ(text, "A rather");
  std::memset(text, 'X', sizeof text);
  fx.call(effGetProgramName, 0, 0, text);
  EXPECT_STREQ(text, "");  // the default leaves the cleared buffer

  VstPinProperties pin{};
  EXPECT_EQ(fx.call(effGetInputProperties, 0, 0, &pin), 0);
  EXPECT_EQ(fx.call(effGetOutputProperties, 0, 0, &pin), 0);
  for (VstInt32 opcode : {VstInt32{effGetVu}, VstInt32{effIdentify}, VstInt32{effGetTailSize},
                          VstInt32{effIdle}, 69, 1000, -1})
    EXPECT_EQ(fx.call(opcode), 0) << opcode;
  // Opcodes that write through ptr do nothing without one.
  for (VstInt32 opcode : {effGetProgramName, effGetParamName, effGetChunk, effSetChunk,
                          effEditGetRect, effProcessEvents, effGetEffectName, effCanDo,
                          effGetOutputProperties, effGetProgramNameIndexed})
    EXPECT_EQ(fx.call(opcode, 0, 1, nullptr), 0) << opcode;
}

TEST_F(BaseClasses, CloseDeletesTheObject) {
  bool deleted = false;
  // Allocated with new because effClose deletes the effect. The record lives inside the object, so
  // neither fx nor e may be used after the call.
  auto* fx = new ProbeEffect(nullptr, &deleted);
  AEffect* e = fx->getAeffect();
  EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(g_log, (std::vector<std::string>{"close"}));
}

// The probe's setParameter does no checking of its own, so the absence of entries for 4 and -1
// shows that the C entry filters them before the virtual is called.
TEST_F(BaseClasses, ParameterEntriesCheckTheIndex) {
  ProbeEffect fx(nullptr);
  AEffect* e = fx.getAeffect();
  e->setParameter(e, 3, 0.25f);
  e->setParameter(e, 4, 0.25f);
  e->setParameter(e, -1, 0.25f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 3 0.250000"}));
}

TEST_F(BaseClasses, ReplacingByDefaultWritesSilence) {
  ProbeEffect fx(nullptr);
  float l[4] = {1, 2, 3, 4}, r[4] = {5, 6, 7, 8};
  float* out[2] = {l, r};
  AEffect* e = fx.getAeffect();
  // The same buffers serve as input and output, and they start out non-zero, so samples the
  // default implementation left alone would remain and show in the sums.
  e->processReplacing(e, out, out, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l[i] + r[i], 0.0f);
}

TEST_F(BaseClasses, HostCallsCarryTheirArguments) {
  ProbeEffect fx(recordingHost);
  VstEvents events{};
  const auto eventsPtr = reinterpret_cast<VstIntPtr>(&events);
  // Each entry pairs a call, reduced to whether its result was right, with the host call it should
  // cause. sizeWindow, for instance, sends the width as index and the height as value.
  const struct {
    const char* name;
    std::function<bool()> call;
    std::vector<VstIntPtr> expected;  // opcode, index, value, ptr
  } cases[] = {
      {"version", [&] { return fx.getMasterVersion() == 77; }, {audioMasterVersion, 0, 0, 0}},
      {"wantEvents", [&] { return fx.wantEvents(); }, {audioMasterWantMidi, 0, 1, 0}},
      {"needIdle", [&] { return fx.needIdle(); }, {audioMasterNeedIdle, 0, 0, 0}},
      {"updateDisplay", [&] { return fx.updateDisplay(); }, {audioMasterUpdateDisplay, 0, 0, 0}},
      {"beginEdit", [&] { return fx.beginEdit(2); }, {audioMasterBeginEdit, 2, 0, 0}},
      {"endEdit", [&] { return fx.endEdit(2); }, {audioMasterEndEdit, 2, 0, 0}},
      {"sizeWindow", [&] { return fx.sizeWindow(640, 480); }, {audioMasterSizeWindow, 640, 480, 0}},
      {"timeInfo",
       [&] { return fx.getTimeInfo(kVstTempoValid) == reinterpret_cast<VstTimeInfo*>(77); },
       {audioMasterGetTime, 0, kVstTempoValid, 0}},
      {"events",
       [&] { return !fx.sendVstEventsToHost(&events); },  // the host answered 77, not 1
       {audioMasterProcessEvents, 0, 0, eventsPtr}},
      {"sampleRate",
       [&] { return fx.updateSampleRate() == 48000.0f; },
       {audioMasterGetSampleRate, 0, 0, 0}},
      {"blockSize", [&] { return fx.updateBlockSize() == 77; }, {audioMasterGetBlockSize, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so a method that never calls the host leaves an empty vector
    // instead of passing on the previous record.
    g_host.clear();
    EXPECT_TRUE(c.call()) << c.name;
    EXPECT_EQ(g_host, c.expected) << c.name;
  }

  g_host.clear();
  // Does two things: it sets the parameter on the effect itself and tells the host, with the new
  // value travelling in opt rather than in value.
  fx.setParameterAutomated(1, 0.75f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 1 0.750000"}));
  EXPECT_EQ(g_host, (std::vector<VstIntPtr>{audioMasterAutomate, 1, 0, 0}));
  EXPECT_EQ(g_hostOpt, 0.75f);
}

TEST_F(BaseClasses, HostCallsWithoutAHostAnswerNothing) {
  ProbeEffect fx(nullptr);
  VstEvents events{};
  EXPECT_EQ(fx.getMasterVersion(), 0);
  EXPECT_FALSE(fx.wantEvents());
  EXPECT_FALSE(fx.needIdle());
  EXPECT_FALSE(fx.updateDisplay());
  EXPECT_FALSE(fx.sendVstEventsToHost(&events));
  EXPECT_EQ(fx.getTimeInfo(0), nullptr);
  // With no host to ask, the effect keeps its default rate of 44100.
  EXPECT_EQ(fx.updateSampleRate(), 44100.0f);
  EXPECT_FALSE(fx.sizeWindow(1, 1));
  // The parameter is still applied to the effect; only the notification falls away.
  fx.setParameterAutomated(0, 0.5f);
  EXPECT_EQ(g_log.size(), 1u);
}

class ProbeEditor : public AEffEditor {
 public:
  explicit ProbeEditor(AudioEffect* fx) : AEffEditor(fx) {}
  ~ProbeEditor() override { g_log.push_back("editor deleted"); }
  bool getRect(ERect** r) override {
    *r = &rect;
    return true;
  }
  bool open(void* parent) override {
    g_log.push_back("open " + std::to_string(reinterpret_cast<VstIntPtr>(parent)));
    // open and close pass on to the base class, which keeps the state that isOpen reports and on
    // which the opcode handling relies.
    return AEffEditor::open(parent);
  }
  void close() override {
    g_log.push_back("close");
    AEffEditor::close();
  }
  void idle() override { g_log.push_back("idle"); }
  ERect rect{0, 0, 300, 400};
};

TEST_F(BaseClasses, EditorOpcodesReachTheEditor) {
  auto fx = std::make_unique<ProbeEffect>(nullptr);
  EXPECT_EQ(fx->call(effEditOpen, 0, 0, reinterpret_cast<void*>(0x4a00007)), 0);
  // A deliberately non-null start value: the call must overwrite it with null when there is no
  // editor, so a host does not read a stale pointer.
  ERect* rect = reinterpret_cast<ERect*>(1);
  EXPECT_EQ(fx->call(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);

  // Needs to come from new, because setEditor hands the editor over to the effect, which deletes
  // it.
  auto* editor = new ProbeEditor(fx.get());
  fx->setEditor(editor);
  EXPECT_EQ(fx->getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
  EXPECT_EQ(fx->call(effEditGetRect, 0, 0, &rect), 1);
  EXPECT_EQ(rect, &editor->rect);
  fx->call(effEditIdle);  // not open yet: no idle
  EXPECT_EQ(fx->call(effEditOpen, 0, 0, reinterpret_cast<void*>(0x4a00007)), 1);
  EXPECT_TRUE(editor->isOpen());
  fx->call(effEditIdle);
  // Opening again with another parent closes the editor first, hence "close" ahead of the second
  // "open". Of the two close opcodes after it, the second finds nothing open and adds no entry.
  // The logged numbers are the handles in decimal: 0x4a00007 is 77594631.
  fx->call(effEditOpen, 0, 0, reinterpret_cast<void*>(0x4a00009));
  fx->call(effEditClose);
  fx->call(effEditClose);
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"open 77594631", "idle", "close", "open 77594633", "close"}));

  g_log.clear();
  fx->call(effEditOpen, 0, 0, reinterpret_cast<void*>(0x10));
  fx.reset();  // the effect goes away with its editor open
  EXPECT_EQ(g_log, (std::vector<std::string>{"open 16", "close", "editor deleted"}));

  g_log.clear();
  ProbeEffect other(nullptr);
  other.setEditor(new ProbeEditor(&other));
  // Setting null deletes the previous editor and clears the flag. This editor was never opened, so
  // no "close" is logged before its deletion.
  other.setEditor(nullptr);
  EXPECT_EQ(other.getAeffect()->flags & effFlagsHasEditor, 0);
  EXPECT_EQ(other.getEditor(), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"editor deleted"}));
}

TEST(VstStrncpy, CopiesAtMostTheLimitAndAlwaysTerminates) {
  // The limit does not count the terminator, so a limit of 8 needs a buffer of 9.
  char buf[9];
  std::memset(buf, 'X', sizeof buf);
  vst_strncpy(buf, "Parameters", 8);
  EXPECT_STREQ(buf, "Paramete");
  vst_strncpy(buf, "Gain", 8);
  EXPECT_STREQ(buf, "Gain");
  // A null source gives an empty string, and so does a limit of 0, which still writes the
  // terminator.
  vst_strncpy(buf, nullptr, 8);
  EXPECT_STREQ(buf, "");
  vst_strncpy(buf, "abc", 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace
