// The host's parameter roads through one plug-in instance, end to end: a
// patch parameter on a module's parameter plug follows host writes from
// the audio thread (from the next block on) and from the GUI thread, a
// program change restores its stored value without automation; a panel
// control takes a parked host value at the next block; the effect follows
// program changes made through the container's "Program" parameter.
//
// The effect runs in this process (its document embedded in a library
// file that is read, not loaded), so that the test module types below are
// in the registry the document is built with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/control.h"
#include "engine/audio_master.h"
#include "engine/host_value_route.h"
#include "modules/control/panel/ug_control.h"
#include "registry/module_registration.h"
#include "registry/module_registry.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;
using shelltest::TempDir;

// Writes its parameter plug "Level" (volts) to its audio output, every
// sample, so the output shows the sample at which the value arrived.
class ug_test_param_level : public ug_base {
 public:
  ug_base* Create() override { return new ug_test_param_level; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&level_, 0, "Level", DR_PARAMETER, DT_FLOAT, "0", "", IO_PARAMETER, "",
                      nullptr);
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_);
  }
  int Open() override {
    ug_base::Open();
    GetPlug(1)->TransmitState(SampleClock(), ST_RUN);
    SetProcessRoutine(&ug_test_param_level::Run);
    return 0;
  }
  void Run(int start, int count) {
    for (int i = 0; i < count; ++i) out_[start + i] = level_ * 0.1f;
  }

 private:
  float level_ = 0.0f;
  float* out_ = nullptr;
};

// A panel control's DSP half that writes the last host value it was handed
// to its audio output.
class ug_test_host_knob : public ug_control, public HostValueSink {
 public:
  ug_base* Create() override { return new ug_test_host_knob; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_);
  }
  int Open() override {
    ug_control::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    SetProcessRoutine(&ug_test_host_knob::Run);
    return 0;
  }
  void SetHostValue(float normalised) override { value_ = normalised; }
  void Run(int start, int count) {
    for (int i = 0; i < count; ++i) out_[start + i] = value_;
  }

 private:
  float value_ = -1.0f;
  float* out_ = nullptr;
};

const pin_registration kLevelPins[] = {
    {u"Level", 3, 6, u"0", u"", 0x8000},
    {u"Out", 1, 5, u"", u"", 0},
};
const pin_registration kKnobPins[] = {{u"Out", 1, 5, u"", u"", 0}};

void RegisterTypes() {
  static const bool done = [] {
    Module_Registry& r = GetModuleRegistry();
    r.RegisterStatic(
        {0, "Test Param Level", 0, 0, [](Module_Info* type) -> CDocOb* { return new CUG(type); },
         [](Module_Info*) -> ug_base* { return new ug_test_param_level; }, 0x1100, kLevelPins, 2});
    r.RegisterStatic({0, "Test Host Knob", 0, 0,
                      [](Module_Info* type) -> CDocOb* {
                        auto* knob = new CControl(type);
                        knob->SetValueType(ControlValueType::kDouble);
                        return knob;
                      },
                      [](Module_Info*) -> ug_base* { return new ug_test_host_knob; }, 0x1180,
                      kKnobPins, 1});
    return true;
  }();
  (void)done;
}

// Root holds a "Patch Select" (so the host sees the document's programs)
// and the plug-in container "Synth": the level module on host output 0
// with the patch parameter "b" on its "Level" plug (program 0: 2.5 V,
// program 1: 7.5 V), and the panel control "a" on host output 1.
std::vector<uint8_t> RoadsDocument() {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  docwriter::AddTypedModule(t, root, "Patch Select", "Programs", {}, "Ctl_PatchSel");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int inner[2] = {t.AddPort(synth, io, "Out 0", 1, 5), t.AddPort(synth, io, "Out 1", 1, 5)};
  const int level = t.AddModule(synth, "Test Param Level", "Level");
  const int level_in = t.AddPlug(level, 0, "5");
  t.AddWire(synth, t.AddPlug(level, 1, ""), inner[0]);
  const int knob = t.AddModule(synth, "Test Host Knob", "a", "CControl");
  t.Module(knob).doubles.assign(16, 0.0);
  t.AddWire(synth, t.AddPlug(knob, 0, ""), inner[1]);

  docwriter::PatchParameterRecord b = docwriter::FloatParameter(1, "b", {2.5f, 7.5f});
  b.tree_plug = level_in;
  t.Module(synth).patch_memory = true;
  t.Module(synth).patch_parameters = {b};
  DocHeader header;
  header.program_count = 4;
  return docwriter::WriteDocument(t, root, header, 95710);
}

struct HostCallRecord {
  VstInt32 opcode;
  VstInt32 index;
  float opt;
};

std::vector<HostCallRecord>* g_calls = nullptr;

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (g_calls != nullptr) g_calls->push_back({opcode, index, opt});
  return opcode == audioMasterVersion ? 2400 : 0;
}

class ParameterRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTypes();
    g_calls = &calls;
    const std::string library = dir / "lib.so";
    ASSERT_TRUE(
        shelltest::Embed(shelltest::TestLibraryPath(), RoadsDocument(), library, dir.path()));
    effect = std::make_unique<MvVst>(&Host, library);
    ASSERT_TRUE(effect->ConstructedOk()) << capture.messages.size();
    e = effect->getAeffect();
  }
  void TearDown() override {
    effect.reset();
    g_calls = nullptr;
  }

  void Start() {
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_NE(effect->Engine().Master(), nullptr);
  }

  // One block; the two host outputs.
  std::pair<std::vector<float>, std::vector<float>> Block() {
    std::vector<float> a(kBlock, 99.0f), b(kBlock, 99.0f);
    float* outs[2] = {a.data(), b.data()};
    e->processReplacing(e, nullptr, outs, kBlock);
    return {a, b};
  }

  // Host writes made on another thread than the one that made the effect.
  void SetFromAudioThread(int index, float value) {
    std::thread([&] { e->setParameter(e, index, value); }).join();
  }

  int Automations() const {
    int n = 0;
    for (const HostCallRecord& c : calls) n += c.opcode == audioMasterAutomate;
    return n;
  }

  int Index(const std::string& name) {
    char text[64] = {};
    for (int i = 0; i < e->numParams; ++i) {
      e->dispatcher(e, effGetParamName, i, 0, text, 0.0f);
      if (name == text) return i;
    }
    return -1;
  }

  static constexpr int kBlock = 64;
  MessageCapture capture;
  TempDir dir;
  std::vector<HostCallRecord> calls;
  std::unique_ptr<MvVst> effect;
  AEffect* e = nullptr;
};

void ExpectAll(const std::vector<float>& block, float value, const char* what) {
  for (size_t i = 0; i < block.size(); ++i)
    ASSERT_FLOAT_EQ(block[i], value) << what << " at sample " << i;
}

TEST_F(ParameterRoads, PatchAndPanelParametersAreExportedSortedByName) {
  ASSERT_EQ(e->numParams, 2);
  EXPECT_EQ(Index("a"), 0);  // the panel control sorts before the patch parameter
  EXPECT_EQ(Index("b"), 1);
  EXPECT_EQ(e->numPrograms, 4);
  EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.25f);  // 2.5 of 0..10
}

TEST_F(ParameterRoads, AudioThreadWritesReachThePatchFromTheNextBlock) {
  Start();
  const int b = Index("b");
  ExpectAll(Block().first, 0.25f, "stored value of program 0");
  SetFromAudioThread(b, 0.25f);  // the current value: nothing to do
  ExpectAll(Block().first, 0.25f, "unchanged");
  SetFromAudioThread(b, 0.6f);
  EXPECT_FLOAT_EQ(e->getParameter(e, b), 0.6f);
  ExpectAll(Block().first, 0.6f, "first block after the write");
  // The engine tells the GUI side, which neither echoes it to the host nor
  // loses it at the next program change back.
  effect->fxIdle();
  EXPECT_FLOAT_EQ(e->getParameter(e, b), 0.6f);
  EXPECT_EQ(Automations(), 0);
  e->dispatcher(e, effSetProgram, 0, 1, nullptr, 0.0f);
  e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
  ExpectAll(Block().first, 0.6f, "program 0 again");
}

TEST_F(ParameterRoads, AValueParkedBeforeARestartReachesTheNewEngine) {
  Start();
  const int b = Index("b");
  Block();
  SetFromAudioThread(b, 0.6f);
  // The engine is rebuilt before any block ran: the parked value must go to
  // the new engine, not to the scheduler that has gone.
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  ExpectAll(Block().first, 0.6f, "first block of the new engine");
}

TEST_F(ParameterRoads, GuiThreadWritesAndProgramChangesReachThePatch) {
  Start();
  const int b = Index("b");
  Block();
  e->setParameter(e, b, 0.4f);
  ExpectAll(Block().first, 0.4f, "after a GUI-thread write");
  e->dispatcher(e, effSetProgram, 0, 1, nullptr, 0.0f);
  EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 1);
  EXPECT_FLOAT_EQ(e->getParameter(e, b), 0.75f);
  ExpectAll(Block().first, 0.75f, "program 1");
  e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
  ExpectAll(Block().first, 0.4f, "program 0 keeps the written value");
  EXPECT_FLOAT_EQ(e->getParameter(e, b), 0.4f);
  EXPECT_EQ(Automations(), 0);
}

TEST_F(ParameterRoads, AParkedHostValueReachesThePanelControlAtTheNextBlock) {
  Start();
  const int a = Index("a");
  ExpectAll(Block().second, -1.0f, "before any host value");
  SetFromAudioThread(a, 0.3f);
  ExpectAll(Block().second, 0.3f, "first block after the write");
  EXPECT_FLOAT_EQ(e->getParameter(e, a), 0.3f);
  // A GUI-thread write waits for the next parked pass, which hands over
  // the current value.
  e->setParameter(e, a, 0.8f);
  SetFromAudioThread(Index("b"), 0.5f);
  ExpectAll(Block().second, 0.8f, "after the next parked pass");
}

// The route from the host to the knob's DSP half is bound when the engine
// is built, and a write on the audio thread travels it without the
// document: the control lets go of its DSP half and the value still
// arrives, from the first sample of the next block. Each rebuild (a
// suspend and resume, an edit that restarts the engine) binds the route to
// the new DSP half.
TEST_F(ParameterRoads, AHostValueTravelsTheRouteBoundWhenTheEngineWasBuilt) {
  CControl* knob = nullptr;
  for (CUG* m : effect->App().GetPluginContainer()->Modules())
    if (m->GetTitle() == CString("a")) knob = dynamic_cast<CControl*>(m);
  ASSERT_NE(knob, nullptr);
  const int a = Index("a");
  Start();
  ExpectAll(Block().second, -1.0f, "before any host value");
  knob->DetachDSP();
  SetFromAudioThread(a, 0.3f);
  ExpectAll(Block().second, 0.3f, "first block after the write");

  const struct {
    const char* rebuild;
    std::function<void()> run;
  } rebuilds[] = {
      {"suspend and resume",
       [&] {
         e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
         e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
       }},
      {"restart after an edit", [&] { effect->Engine().StartSoundEngine(); }},
  };
  float value = 0.5f;
  for (const auto& r : rebuilds) {
    SCOPED_TRACE(r.rebuild);
    r.run();
    ASSERT_NE(effect->Engine().Master(), nullptr);
    ASSERT_NE(knob->GetDspObject(), nullptr);
    ExpectAll(Block().second, -1.0f, "a new DSP half");
    knob->DetachDSP();
    SetFromAudioThread(a, value);
    ExpectAll(Block().second, value, "the new DSP half after the write");
    value += 0.2f;
  }
}

TEST_F(ParameterRoads, TheProgramParameterSelectsTheHostProgram) {
  generic_parameter* program = effect->GetParameter();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetName(), CString("Program"));
  calls.clear();
  program->SetValueText(CString("2"));
  EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode, audioMasterUpdateDisplay);
  // The host's own program change is no news to it.
  calls.clear();
  e->dispatcher(e, effSetProgram, 0, 3, nullptr, 0.0f);
  EXPECT_EQ(program->GetValueText(), CString("3"));
  EXPECT_TRUE(calls.empty());
}

}  // namespace
