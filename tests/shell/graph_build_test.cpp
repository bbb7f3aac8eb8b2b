// The engine build from a document tree: DSP objects filed in the right DSP
// containers, wires that become connections (and those that do not), the
// host ports played through, and the two build errors with their texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/program_memory.h"
#include "engine/audio_master.h"
#include "engine/ug_container.h"
#include "modules/sources/io/ug_vst_io.h"
#include "params/patch_manager.h"
#include "platform/win/message_sink.h"
#include "registry/module_registry.h"
#include "shell/sound_engine.h"
#include "support/audio_analysis.h"
#include "support/message_capture.h"

namespace {

// The application and the effect as the engine and the ports see them.
class Host : public EngineHost, public VstPortHostProvider, public VstPortHost {
 public:
  void ShowEngineMessage(const std::string& text) override { engine_texts.push_back(text); }
  VstPortHost* GetVstPortHost() override { return this; }
  void SetInputPort(ug_vst_in* p) override { in = p; }
  void SetOutputPort(ug_vst_out* p) override { out = p; }
  bool IsReplacing() const override { return replacing; }
  std::string ResolveDataPath(const std::string& name, const std::string& extension) override {
    const std::string path = EngineHost::ResolveDataPath(name, extension);
    return folder.empty() || path.starts_with('/') ? path : folder + "/" + path;
  }

  std::string folder;  // the default folder, when set
  ug_vst_in* in = nullptr;
  ug_vst_out* out = nullptr;
  bool replacing = true;
  std::vector<std::string> engine_texts;
};

template <class T = CUG>
T* Add(CContainer* c, const char* id, const char* title = nullptr) {
  auto* m = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
  EXPECT_NE(m, nullptr) << id;
  if (title) m->StoreTitle(title);
  c->AddChildNotify(m);
  return m;
}

CPlug2* Plug(CUG* m, const char* name) {
  CPlug2* p = m->FindPlug(name);
  EXPECT_NE(p, nullptr) << name;
  return p;
}

// Top container with the two host ports and a plug-in container.
struct Patch {
  Patch() {
    top = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    top->StoreTitle("Top");
    plugin = Add<CContainer>(top.get(), "Container", "Synth");
    vst_out = Add(top.get(), "VST Output");
    vst_in = Add(top.get(), "VST Input");
  }
  // A new audio plug of the plug-in container wired to the ports (outputs to
  // VST Output), its inner end returned.
  CPlug2* AddOutput() {
    CPlug2* spare = plugin->FindPlug("Spare");
    EXPECT_TRUE(spare->ConnectTo(vst_out->Plugs().back()));
    return spare->GetPartner();
  }
  CPlug2* AddInput() {
    CPlug2* spare = plugin->FindPlug("Spare");
    EXPECT_TRUE(vst_in->Plugs().back()->ConnectTo(spare));
    return spare->GetPartner();
  }
  bool Start(int block = 64) { return engine.StartSoundEngineForHost(top.get(), block, 44100.0); }
  // One block through the ports.
  void Run(std::vector<float*> ins, std::vector<float*> outs, int n) {
    ASSERT_TRUE(host.in && host.out);
    host.in->SetBuffers(ins.data(), static_cast<int32_t>(ins.size()));
    host.out->SetBuffers(outs.data(), static_cast<int32_t>(outs.size()));
    ASSERT_TRUE(engine.Master()->Process(n));
  }

  Host host;
  std::unique_ptr<CContainer> top;
  SoundEngine engine{&host};  // goes before the document
  CContainer* plugin;
  CUG *vst_out, *vst_in;
};

TEST(GraphBuild, AudioPassesThroughThePluginContainerBitExact) {
  Patch p;
  CPlug2* inner_in = p.AddInput();
  CPlug2* inner_out = p.AddOutput();
  ASSERT_TRUE(inner_in && inner_out);
  ASSERT_TRUE(inner_in->ConnectTo(inner_out));
  ASSERT_TRUE(p.Start());
  ASSERT_EQ(p.host.in->ChannelCount(), 1);
  ASSERT_EQ(p.host.out->ChannelCount(), 1);
  std::vector<float> in(300), out(300, 0.0f);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * static_cast<float>(i)) * 0.7f;
  for (int offset = 0, n; offset < 300; offset += n) {
    n = std::min(100, 300 - offset);
    p.Run({in.data() + offset}, {out.data() + offset}, n);
  }
  EXPECT_EQ(in, out);
  p.engine.StopSoundEngineForHost();
  EXPECT_FALSE(p.engine.HasEngine());
  EXPECT_EQ(p.plugin->GetDspObject(), nullptr);
  EXPECT_EQ(p.host.in, nullptr);
}

TEST(GraphBuild, ToneThroughVcaReachesTheHostAtItsFrequency) {
  Patch p;
  CPlug2* out = p.AddOutput();
  CUG* tone = Add(p.plugin, "1 KHz Tone");
  CUG* vca = Add(p.plugin, "VCA");
  ASSERT_TRUE(Plug(tone, "Signal Out")->ConnectTo(Plug(vca, "Signal")));
  ASSERT_TRUE(Plug(vca, "Output")->ConnectTo(out));
  Plug(vca, "Volume")->SetValueText("10");
  ASSERT_TRUE(p.Start(512));
  // Modules of a container without an own-container module sit in the
  // parent's DSP container.
  auto* top_dsp = dynamic_cast<ug_container*>(p.top->GetDspObject());
  ASSERT_TRUE(top_dsp);
  EXPECT_EQ(tone->GetDspObject()->Container(), top_dsp);
  EXPECT_EQ(tone->GetDspObject()->PatchContainer(), top_dsp);
  std::vector<float> buffer(4096);
  for (int i = 0; i < 8; ++i) p.Run({}, {buffer.data() + i * 512}, 512);
  EXPECT_NEAR(mvtest::spectralPeak(buffer, 44100.0).frequency, 1000.0, 5.0);
  EXPECT_GT(mvtest::peakLevel(buffer), 0.1);
}

TEST(GraphBuild, WiresToDisabledModulesOrDeadContainerPlugsAreLeftOut) {
  Patch p;
  CPlug2* out = p.AddOutput();
  CUG* tone = Add(p.plugin, "1 KHz Tone");
  CUG* off = Add(p.plugin, "VCA", "Off");
  ASSERT_TRUE(Plug(tone, "Signal Out")->ConnectTo(Plug(off, "Signal")));
  ASSERT_TRUE(Plug(off, "Output")->ConnectTo(out));
  off->SetDisabled(true);
  // A sub-container input whose inner end is not wired.
  CContainer* sub = Add<CContainer>(p.plugin, "Container", "Sub");
  ASSERT_TRUE(Plug(tone, "Signal Out")->ConnectTo(sub->FindPlug("Spare")));
  ASSERT_TRUE(p.Start());
  EXPECT_EQ(off->GetDspObject(), nullptr);
  UPlug* tone_out = tone->GetDspObject()->GetPlug(0);
  EXPECT_FALSE(tone_out->IsConnected());
  std::vector<float> buffer(64, 1.0f);
  p.Run({}, {buffer.data()}, 64);
  EXPECT_EQ(mvtest::peakLevel(buffer), 0.0);
}

TEST(GraphBuild, FeedbackIsReportedWithTheModulesAndNoEngineRemains) {
  Patch p;
  MessageCapture messages;
  CUG* a = Add(p.plugin, "VCA", "A");
  CUG* b = Add(p.plugin, "VCA", "B");
  ASSERT_TRUE(Plug(a, "Output")->ConnectTo(Plug(b, "Signal")));
  ASSERT_TRUE(Plug(b, "Output")->ConnectTo(Plug(a, "Signal")));
  EXPECT_FALSE(p.Start());
  EXPECT_FALSE(p.engine.HasEngine());
  EXPECT_EQ(a->GetDspObject(), nullptr);
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string& text = messages.messages[0];
  EXPECT_EQ(
      text.rfind("This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Synth.",
                 0),
      0u)
      << text;
  // Container and title of each module of the loop, nothing after them.
  const std::string modules = text.substr(text.find('\n') + 2);
  EXPECT_TRUE(modules == "Synth.A -> Synth.B" || modules == "Synth.B -> Synth.A") << modules;
  int marked = 0;
  for (CUG* m : {a, b})
    for (CLine2* w : Plug(m, "Output")->Wires()) marked += w->IsFeedback();
  EXPECT_GE(marked, 1);
  // A later start of a mended patch succeeds.
  Plug(b, "Output")->DisconnectAll();
  EXPECT_TRUE(p.Start());
}

TEST(GraphBuild, NestedNoteSourcesStopTheBuild) {
  MessageCapture messages;
  Patch p;
  Add(p.plugin, "Midi to CV");
  CContainer* sub = Add<CContainer>(p.plugin, "Container", "Voice");
  Add(sub, "Midi to CV");
  EXPECT_FALSE(p.Start());
  EXPECT_EQ(
      messages.messages,
      std::vector<std::string>{"ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or "
                               "'Drum Trigger' in same container (or in a sub-container)."});
  EXPECT_FALSE(p.engine.HasEngine());
}

TEST(GraphBuild, NoteSourcesSideBySideAreReportedOnceAndKeepTheEngineHalted) {
  // They pass the nesting check, but share the voices of one container (six
  // of them, the default polyphony).
  const std::string text =
      " : You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. "
      "Put each in it's own container.";
  MessageCapture messages;
  Patch p;
  Add(p.plugin, "Midi to CV", "Notes");
  CUG* second = Add(p.plugin, "Midi to CV", "More notes");
  for (int start = 0; start < 2; ++start) {
    p.host.engine_texts.clear();
    EXPECT_FALSE(p.Start());
    EXPECT_FALSE(p.engine.HasEngine());
    ASSERT_EQ(p.host.engine_texts.size(), 1u);
    const std::string& shown = p.host.engine_texts[0];
    EXPECT_TRUE(shown == "Notes" + text || shown == "More notes" + text) << shown;
  }
  EXPECT_TRUE(messages.messages.empty());
  // A mended patch runs.
  second->SetDisabled(true);
  p.host.engine_texts.clear();
  EXPECT_TRUE(p.Start());
  EXPECT_TRUE(p.host.engine_texts.empty());
}

TEST(GraphBuild, ProgramsBelongToTheTopAndToContainersThatIgnoreProgramChange) {
  Patch p;
  CContainer* follows = Add<CContainer>(p.plugin, "Container", "Follows");
  CContainer* own = Add<CContainer>(p.plugin, "Container", "Own");
  own->SetIgnoreProgramChange(true);
  CUG* in_follows = Add(follows, "VCA");
  CUG* in_own = Add(own, "VCA");
  ASSERT_TRUE(p.Start());
  auto* top_dsp = dynamic_cast<ug_container*>(p.top->GetDspObject());
  EXPECT_EQ(in_follows->GetDspObject()->PatchContainer(), top_dsp);
  EXPECT_EQ(in_own->GetDspObject()->PatchContainer(),
            dynamic_cast<ug_container*>(own->GetDspObject()));
}

}  // namespace

namespace {

// The GUI side addresses DSP objects by the handles of their document
// twins: modules, containers and the DSP halves of every patch memory, also
// of a container that keeps programs of its own but follows the top's.
TEST(GraphBuild, DspObjectsAndPatchMemoriesAreKnownByTheirDocumentHandles) {
  Patch p;
  p.top->SetOwnProgramMemory(std::make_unique<PatchManagerMemory>());
  p.plugin->SetOwnProgramMemory(std::make_unique<PatchManagerMemory>());
  CUG* vca = Add(p.plugin, "VCA");
  ASSERT_TRUE(p.Start());
  MvAudioMaster* master = p.engine.Master();
  for (CUG* m : std::vector<CUG*>{vca, p.plugin, p.top.get(), p.vst_out}) {
    ASSERT_NE(m->GetDspObject(), nullptr) << m->GetTitle().str();
    EXPECT_EQ(master->FindTarget(m->GetHandle()), m->GetDspObject()) << m->GetTitle().str();
  }
  for (CContainer* c : {p.top.get(), p.plugin}) {
    dsp_msg_target* manager =
        master->FindTarget(c->GetOwnProgramMemory()->GetPatchManager()->GetHandle());
    EXPECT_NE(dynamic_cast<dsp_patch_manager*>(manager), nullptr) << c->GetTitle().str();
  }
}

}  // namespace

// Documents with the sound-card endpoints build and run; no audio moves
// through them.
TEST(GraphBuild, SoundCardEndpointsBuildAndStaySilent) {
  Patch p;
  CPlug2* out = p.AddOutput();
  CUG* sound_in = Add(p.plugin, "Sound In");
  CUG* sound_out = Add(p.plugin, "Sound Out");
  CUG* tone = Add(p.plugin, "1 KHz Tone");
  CUG* vca = Add(p.plugin, "VCA");
  ASSERT_TRUE(Plug(sound_in, "3")->ConnectTo(Plug(vca, "Signal")));
  ASSERT_TRUE(Plug(vca, "Output")->ConnectTo(out));
  ASSERT_TRUE(Plug(tone, "Signal Out")->ConnectTo(Plug(sound_out, "12")));
  Plug(vca, "Volume")->SetValueText("10");
  ASSERT_TRUE(p.Start(512));
  ASSERT_NE(sound_in->GetDspObject(), nullptr);
  ASSERT_NE(sound_out->GetDspObject(), nullptr);
  std::vector<float> buffer(2048, 1.0f);
  for (int i = 0; i < 4; ++i) p.Run({}, {buffer.data() + i * 512}, 512);
  EXPECT_EQ(mvtest::peakLevel(buffer), 0.0);
  EXPECT_TRUE(p.host.engine_texts.empty());
}

// A recorder in a document: an unwired "Right" (its value held by the
// container's hidden sources) records one channel.
TEST(GraphBuild, RecorderWithAnUnwiredRightRecordsMono) {
  const std::string folder = testing::TempDir() + "graph_recorder_" + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    Patch p;
    p.host.folder = folder;
    CUG* tone = Add(p.plugin, "1 KHz Tone");
    CUG* rec = Add(p.plugin, "Wave Recorder");
    ASSERT_TRUE(Plug(tone, "Signal Out")->ConnectTo(Plug(rec, "Left (Mono)")));
    Plug(rec, "File Name")->SetValueText("tone");
    ASSERT_TRUE(p.Start(512));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(p.engine.Master()->Process(512));
    p.engine.StopSoundEngineForHost();
    EXPECT_TRUE(p.host.engine_texts.empty());
  }
  std::ifstream in(folder + "/tone.wav", std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 44u + 2u * 4096u);
  EXPECT_EQ(file[22], 1);  // channels
  std::filesystem::remove_all(folder);
}
