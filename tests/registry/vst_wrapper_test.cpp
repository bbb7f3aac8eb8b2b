// The hosting wrapper against the test plug-ins: what a hosted plug-in gets
// from its host, and the libraries that are refused.
#include "registry/vst_hosting/vst_wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/message_capture.h"

namespace {

const std::string kPlugins = std::string(MV_BINARY_DIR) + "/tests/plugins/";

// An owner with a sample rate of its own that notes the last automation. The index starts at -1,
// which no parameter has, so an owner that was never called can be told apart.
struct RecordingOwner : VST_HostApp {
  int rate = 48000;
  int automated_index = -1;
  float automated_value = 0.0f;
  int OnHostSampleRate() override { return rate; }
  void OnHostAutomate(int index, float value) override {
    automated_index = index;
    automated_value = value;
  }
};

TEST(VstWrapper, AnswersTheHostCallsOfEachHostedPluginThroughItsOwnWrapper) {
  RecordingOwner owner_a, owner_b;
  owner_b.rate = 96000;
  // Both wrappers open the same library, so the effect pointer is all that tells their host calls
  // apart.
  VST_Wrapper a(&owner_a), b(&owner_b);
  ASSERT_EQ(a.Open(kPlugins + "vst_halver.so"), 0);
  ASSERT_EQ(b.Open(kPlugins + "vst_halver.so"), 0);
  EXPECT_EQ(a.GetNumInputs(), 2);
  EXPECT_EQ(a.GetCachedProgramName(0), "Half");
  AEffect* ea = a.Effect();
  AEffect* eb = b.Effect();
  ASSERT_NE(ea, eb);

  // The callback is a free function: it has to get from the effect to its wrapper, and from there
  // to the owner that answers. Different rates show which owner was asked.
  EXPECT_EQ(VstHostCallback(ea, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 48000);
  EXPECT_EQ(VstHostCallback(eb, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 96000);
  VstHostCallback(eb, audioMasterAutomate, 1, 0, nullptr, 0.75f);
  EXPECT_EQ(owner_b.automated_index, 1);
  EXPECT_EQ(owner_b.automated_value, 0.75f);
  // The automation sent for the other plug-in must not reach this owner.
  EXPECT_EQ(owner_a.automated_index, -1);

  char text[256] = {};
  VstHostCallback(ea, audioMasterGetVendorString, 0, 0, text, 0.0f);
  EXPECT_STREQ(text, "Tarnwick");
  VstHostCallback(ea, audioMasterGetProductString, 0, 0, text, 0.0f);
  EXPECT_STREQ(text, "Moduvane");
  // The answer is a pointer passed as an integer, and the text is the library's full path, file
  // name included. The pointer is kept, since it is read again after another plug-in has asked.
  const auto* dir = reinterpret_cast<const char*>(
      VstHostCallback(ea, audioMasterGetDirectory, 0, 0, nullptr, 0.0f));
  EXPECT_EQ(std::string(dir), kPlugins + "vst_halver.so");
  struct Case {
    VstInt32 opcode;
    VstIntPtr answer;
  };
  // These are asked with a null pointer. The can-do query then has no text to match and answers 0,
  // as does 1234, an opcode the host does not know.
  for (Case c : {Case{audioMasterVersion, 2300}, Case{audioMasterWantMidi, 1},
                 Case{audioMasterGetBlockSize, 96}, Case{audioMasterGetVendorVersion, 1},
                 Case{audioMasterGetLanguage, 1}, Case{audioMasterGetParameterQuantization, 1},
                 Case{audioMasterCanDo, 0}, Case{audioMasterCurrentId, 0},
                 Case{audioMasterOpenFileSelector, 0}, Case{1234, 0}})
    EXPECT_EQ(VstHostCallback(ea, c.opcode, 0, 0, nullptr, 0.0f), c.answer) << c.opcode;
  // What a plug-in checks before relying on its host says yes: texts
  // written, events sent and taken, idle calls coming, display updated.
  EXPECT_EQ(VstHostCallback(ea, audioMasterGetVendorString, 0, 0, text, 0.0f), 1);
  EXPECT_EQ(VstHostCallback(ea, audioMasterGetProductString, 0, 0, text, 0.0f), 1);
  for (const char* can : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                          "receiveVstEvents", "receiveVstMidiEvent"})
    EXPECT_EQ(VstHostCallback(ea, audioMasterCanDo, 0, 0, const_cast<char*>(can), 0.0f), 1) << can;
  // All zero, so the event count at its start reads 0; a list without events is still accepted.
  VstIntPtr empty_list[4] = {};
  EXPECT_EQ(VstHostCallback(ea, audioMasterProcessEvents, 0, 0, empty_list, 0.0f), 1);
  EXPECT_EQ(VstHostCallback(ea, audioMasterNeedIdle, 0, 0, nullptr, 0.0f), 1);
  EXPECT_EQ(VstHostCallback(ea, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f), 1);
  // Another plug-in's directory answer leaves this one's as it was.
  VST_Wrapper c(&owner_a);
  ASSERT_EQ(c.Open(kPlugins + "vst_knobs.so"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(
                   VstHostCallback(c.Effect(), audioMasterGetDirectory, 0, 0, nullptr, 0.0f)),
               (kPlugins + "vst_knobs.so").c_str());
  EXPECT_EQ(std::string(dir), kPlugins + "vst_halver.so");

  // Closing one wrapper must leave the other's effect working, though both came from the same
  // library file.
  a.Close();
  EXPECT_FALSE(a.IsLoaded());
  EXPECT_EQ(VstHostCallback(eb, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 96000);
}

// During its entry a plug-in has not yet returned its effect, so the wrapper cannot be found by
// that pointer as it is later. The text the plug-in got from its host at that moment is read back
// here through the vendor call.
TEST(VstWrapper, APluginCallingItsHostDuringItsEntryReachesItsWrapper) {
  setenv("MV_FAULTY_MODE", "", 1);
  VST_Wrapper w(nullptr);
  ASSERT_EQ(w.Open(kPlugins + "vst_faulty.so"), 0);
  char seen[64] = {};
  w.VendorSpecific(0, 0, seen, 0.0f);
  EXPECT_STREQ(seen, "Tarnwick");
}

TEST(VstWrapper, RefusesWhatIsNoUsablePluginNamingTheFile) {
  const std::string faulty = kPlugins + "vst_faulty.so";
  struct Case {
    const char* mode;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"", kPlugins + "missing.so", "Can't load VST Plugin(" + kPlugins + "missing.so). ("},
      {"", std::string(MV_SOURCE_DIR) + "/README.md",
       "Can't load VST Plugin(" + std::string(MV_SOURCE_DIR) + "/README.md). ("},
      {"null", faulty, "Can't open VST Plugin. (not a vst plugin). (" + faulty + ")."},
      {"magic", faulty, "Can't open VST Plugin. (not a vst plugin). (" + faulty + ")."},
      {"channels", faulty, "Can't open VST Plugin. (not a vst plugin). (" + faulty + ")."},
      // Counts that would take the loading thread minutes and gigabytes.
      {"params", faulty,
       "Can't open VST Plugin. (It declares 1073741824 parameters; at most 100000 are hosted). (" +
           faulty + ")."},
      {"programs", faulty,
       "Can't open VST Plugin. (It declares 1073741824 programs; at most 100000 are hosted). (" +
           faulty + ")."},
  };
  for (const Case& c : cases) {
    // The plug-in takes its fault from the environment, so the mode has to be set before Open. The
    // first two cases fail before any plug-in code can use it.
    setenv("MV_FAULTY_MODE", c.mode, 1);
    // A new capture for each case, so the count of one below belongs to this case alone.
    MessageCapture capture;
    VST_Wrapper w(nullptr);
    // Open returns 1 on failure and 0 on success. After a failure the wrapper can still be asked:
    // it reports no inputs and an empty name.
    EXPECT_EQ(w.Open(c.path), 1) << c.mode << " " << c.path;
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(w.GetNumInputs(), 0);
    EXPECT_EQ(w.GetEffectName(), "");
    ASSERT_EQ(capture.messages.size(), 1u) << c.path;
    // Only the start is compared, because the first two messages go on with a reason that is not
    // fixed here.
    EXPECT_EQ(capture.messages[0].substr(0, c.message.size()), c.message);
  }
  // The variable belongs to the whole process and would otherwise carry the last fault into later
  // tests.
  unsetenv("MV_FAULTY_MODE");
}

// A plug-in that writes far more than a text opcode allows (1000
// characters) writes into the host's ample buffers, and every text comes
// back whole and terminated.
TEST(VstWrapper, LongTextsFromAPluginStayInsideTheirBuffers) {
  setenv("MV_FAULTY_MODE", "longtext", 1);
  VST_Wrapper w(nullptr);
  ASSERT_EQ(w.Open(kPlugins + "vst_faulty.so"), 0);
  const std::string long_text(1000, 'x');
  EXPECT_EQ(w.GetEffectName(), long_text);
  // Of the 1000 characters written, only the parameter name is shortened; label, display and
  // program names keep their full length.
  EXPECT_EQ(w.GetParamName(0), std::string(20, 'x'));  // names are cut to 20
  EXPECT_EQ(w.GetParamLabel(0), long_text);
  EXPECT_EQ(w.GetParamDisplay(0), long_text);
  EXPECT_EQ(w.GetProgramName(), long_text);
  EXPECT_EQ(w.GetCachedProgramName(1), long_text);
  unsetenv("MV_FAULTY_MODE");
}

}  // namespace
