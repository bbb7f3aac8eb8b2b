// The plug-in's side of the add-on interface: scanning add-on files into
// the registry, refusing broken ones with a message naming the file, running
// instances in the engine (events at their sample times, pin states, MIDI,
// sleep, GUI data both ways, text pins) with the same numbers as the module
// driven directly, and letting go of the library after the last instance.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/addon_test_host.h"
#include "document/plugin_module.h"
#include "engine/msg_queue.h"
#include "registry/module_info_plugin.h"
#include "registry/module_registry.h"
#include "support/graph_harness.h"
#include "support/message_capture.h"

namespace {

using mvtest::BuiltLibrary;
using mvtest::GraphHarness;

std::string Probe(const std::string& kind) {
  return BuiltLibrary("addon_probes/probe_" + kind + ".mvp");
}

bool Mapped(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

struct TempFolder {
  TempFolder() {
    char pattern[] = "/tmp/mv_addons_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

std::string Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return to;
}

TEST(AddonScan, RegistersTheDeliveredModulesByTheirOwnIds) {
  Module_Registry registry;
  MessageCapture messages;
  EXPECT_EQ(registry.ScanFile("", "rms_detector.mvp", BuiltLibrary("rms_detector.mvp")), 1);
  EXPECT_EQ(registry.ScanFile("Addons", "NoteTrack.MVP", BuiltLibrary("notetrack_cv.mvp")), 1);
  // Only add-on extensions are scanned.
  EXPECT_EQ(registry.ScanFile("", "rms_detector.dll", BuiltLibrary("rms_detector.mvp")), 0);
  EXPECT_EQ(registry.ScanFile("", "notes.mv1", BuiltLibrary("notetrack_cv.mvp")), 0);
  EXPECT_TRUE(messages.messages.empty());

  auto* rms = dynamic_cast<Module_Info_Plugin*>(
      registry.FindModule("RMS detector with attack & release control"));
  ASSERT_NE(rms, nullptr);
  EXPECT_EQ(rms->GetName(), "RMS detector");
  EXPECT_EQ(rms->GetFlags(), 0x1100u);
  EXPECT_EQ(rms->GetDescription().rfind("attack and release in seconds.", 0), 0u);
  ASSERT_EQ(rms->GetPins().size(), 4u);
  EXPECT_EQ(rms->GetPins()[3].GetName(), "Output");
  EXPECT_EQ(rms->GetPins()[3].GetDirection(), DR_OUT);

  auto* track = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("kelmora NoteTrack3"));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetGroupText(), "Addons");
  ASSERT_EQ(track->GetPins().size(), 6u);
  EXPECT_EQ(track->GetPins()[3].GetName(), "  Pitch");
  EXPECT_EQ(track->GetPins()[2].GetEnumList(), "-3=0,-2=1,-1=2,0=3,+1=4,+2=5,+3=6");
  EXPECT_EQ(track->GetPins()[1].GetDirection(), DR_PARAMETER);

  // The scan leaves no library loaded; the first instance loads it and
  // keeps it.
  EXPECT_FALSE(rms->IsLoaded());
  std::unique_ptr<ug_base> instance(rms->CreateDspObject());
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(rms->IsLoaded());
}

TEST(AddonScan, RefusesBrokenFilesWithAMessageNamingThem) {
  TempFolder folder;
  const std::string junk = folder.path + "/junk.mvp";
  std::ofstream(junk) << "this is not a shared library";
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {junk, "Can't load MV Plugin("},
      {folder.path + "/missing.mvp", "Can't load MV Plugin("},
      {Probe("no_main"), "Can't load MV Plugin. (dosn't export 'main()' function)."},
      {Probe("null_module"), "Can't load MV Plugin. ('main()' made no module)."},
      {Probe("bad_magic"), "Can't load MV Plugin. ('main()' made no module)."},
      {Probe("endless_pins"), "Can't load MV Plugin. (more than 256 pins)."},
      {Probe("unterminated_name"), "Can't load MV Plugin. (pin 2 has a text without end)."},
  };
  for (const auto& c : cases) {
    Module_Registry registry;
    const size_t before = registry.Types().size();
    MessageCapture messages;
    EXPECT_EQ(registry.ScanFile("", "x.mvp", c.path), 0) << c.path;
    EXPECT_EQ(registry.Types().size(), before);
    ASSERT_EQ(messages.messages.size(), 1u) << c.path;
    EXPECT_EQ(messages.messages[0].rfind(c.says, 0), 0u) << messages.messages[0];
    EXPECT_NE(messages.messages[0].find(c.path), std::string::npos) << messages.messages[0];
    EXPECT_FALSE(Mapped(c.path)) << "left loaded: " << c.path;
  }
}

TEST(AddonScan, AnIdFoundTwiceKeepsTheFirstAndNamesBothFiles) {
  TempFolder folder;
  const std::string copy = Copy(BuiltLibrary("rms_detector.mvp"), folder.path + "/other.mvp");
  Module_Registry registry;
  MessageCapture messages;
  EXPECT_EQ(registry.ScanFile("", "a.mvp", BuiltLibrary("rms_detector.mvp")), 1);
  EXPECT_EQ(registry.ScanFile("", "a.mvp", BuiltLibrary("rms_detector.mvp")),
            0);  // same file: silent
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(registry.ScanFile("", "other.mvp", copy), 0);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], "Module FOUND TWICE!, only one loaded\n" + copy + "\n" +
                                      BuiltLibrary("rms_detector.mvp"));
  auto* kept = dynamic_cast<Module_Info_Plugin*>(
      registry.FindModule("RMS detector with attack & release control"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetDllPath(), BuiltLibrary("rms_detector.mvp"));
}

// ---- running in the engine

Module_Info_Plugin* Scan(Module_Registry& registry, const std::string& path,
                         const std::string& id) {
  registry.ScanFile("", "m.mvp", path);
  return dynamic_cast<Module_Info_Plugin*>(registry.FindModule(id));
}

std::vector<float> RmsInEngine(Module_Info_Plugin* type, int block, int64_t samples) {
  GraphHarness h(block);
  auto* signal = h.Add<mvtest::ug_test_signal>();
  auto* times = h.Add<mvtest::ug_test_steps>();
  times->initial_steps = {{0, 0.003f}};
  ug_base* rms = h.Adopt(type->CreateDspObject());
  h.Connect(signal, 0, rms, 0);
  h.Connect(times, 0, rms, 1);
  h.Connect(times, 0, rms, 2);
  auto* probe = h.Probe(rms, 3);
  h.Start();
  h.Run(samples, block);
  return probe->samples;
}

TEST(AddonInEngine, TheRmsDetectorGivesTheSameNumbersAsDrivenDirectlyAtAnyBlockSize) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, BuiltLibrary("rms_detector.mvp"),
                                  "RMS detector with attack & release control");
  ASSERT_NE(type, nullptr);
  constexpr int64_t kSamples = 5000;
  std::vector<float> input(kSamples);
  for (int64_t t = 0; t < kSamples; ++t) input[t] = mvtest::ug_test_signal::At(t);
  mvtest::AddonTestHost direct(BuiltLibrary("rms_detector.mvp"), 64);
  direct.Open();
  direct.HoldAudio(1, 0.003f);
  direct.HoldAudio(2, 0.003f);
  direct.SendState(0, MV_ST_RUN);
  const std::vector<float> expected = direct.Render(0, input, 3);
  for (int block : {1, 7, 64, 4096}) {
    const std::vector<float> got = RmsInEngine(type, block, kSamples);
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(got[i], expected[i]) << "block " << block << " at " << i;
  }
}

TEST(AddonInEngine, TwoInstancesKeepTheirOwnState) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, BuiltLibrary("rms_detector.mvp"),
                                  "RMS detector with attack & release control");
  ASSERT_NE(type, nullptr);
  GraphHarness a(64), b(64);
  auto* loud = a.Add<mvtest::ug_test_signal>();
  ug_base* first = a.Adopt(type->CreateDspObject());
  ug_base* second = b.Adopt(type->CreateDspObject());
  a.Connect(loud, 0, first, 0);
  auto* pa = a.Probe(first, 3);
  auto* pb = b.Probe(second, 3);
  a.Start();
  b.Start();
  for (int i = 0; i < 20; ++i) {
    a.Run(64, 64);
    b.Run(64, 64);
  }
  // Zero attack and release: each output follows its own input.
  const float x = mvtest::ug_test_signal::At(64 * 20 - 1);
  EXPECT_FLOAT_EQ(pa->samples.back(), float(std::log10(double(x) * x) + 1.0));
  EXPECT_FLOAT_EQ(pb->samples.back(), -1000.0f);  // silence, untouched by the other
}

struct ProbeGraph {
  explicit ProbeGraph(Module_Info_Plugin* type, int block = 64) : h(block) {
    signal = h.Add<mvtest::ug_test_signal>();
    midi = h.Add<mvtest::ug_test_midi_source>();
    module = h.Adopt(type->CreateDspObject());
    h.Connect(signal, 0, module, 0);
    h.Connect(midi, 0, module, 3);
    h.SetInput(module, 1, "3");
    h.SetInput(module, 2, "hello");
    h.SetInput(module, 6, "0.5");
    audio = h.Probe(module, 4);
    midi_out = h.Probe(module, 5);
    module->SetHandle(77);
    h.Master().RegisterTarget(module, 77);
  }
  GraphHarness h;
  mvtest::ug_test_signal* signal;
  mvtest::ug_test_midi_source* midi;
  ug_base* module;
  mvtest::ug_probe* audio;
  mvtest::ug_probe* midi_out;
};

// One message from the DSP-to-GUI queue: handle, id, payload.
struct GuiMessage {
  uint32_t handle = 0, id = 0;
  std::vector<uint8_t> payload;
};
std::vector<GuiMessage> Drain(lock_free_fifo& queue) {
  std::vector<GuiMessage> out;
  while (queue.BeginRead()) {
    GuiMessage m;
    queue.ReadBytes(&m.handle, 4);
    queue.ReadBytes(&m.id, 4);
    m.payload.resize(queue.UnreadInMessage());
    queue.ReadBytes(m.payload.data(), m.payload.size());
    queue.EndRead();
    out.push_back(std::move(m));
  }
  return out;
}

TEST(AddonInEngine, AudioMidiAndPinValuesReachTheModuleAtTheirSampleTimes) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, Probe("full"), "test probe module");
  ASSERT_NE(type, nullptr);
  for (int block : {1, 7, 64}) {
    ProbeGraph g(type, block);
    g.midi->Send(100, 0x90 | 60 << 8 | 100 << 16);
    g.midi->Send(101, 0x80 | 60 << 8);
    g.h.Start();
    g.h.Run(256, block);
    for (int64_t t = 0; t < 256; ++t)
      ASSERT_EQ(g.audio->samples[t], mvtest::ug_test_signal::At(t) * 1.5f)
          << "block " << block << " at " << t;
    // MIDI comes back at its sample time, the input index in data 2.
    EXPECT_EQ(g.midi_out->midi,
              (std::vector<mvtest::MidiRecord>{{100, 0x90 | 60 << 8}, {101, 0x80 | 60 << 8}}))
        << "block " << block;
  }
}

TEST(AddonInEngine, GuiDataReachesTheModuleAndItsAnswerTheGui) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, Probe("full"), "test probe module");
  ASSERT_NE(type, nullptr);
  ProbeGraph g(type);
  g.h.Start();
  g.h.Run(64, 64);
  // The text set before the start reached the module as a pin change: its
  // variable points at the host's copy of "hello".
  const std::vector<uint8_t> text = {'t', 'x', 'e', 't', 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
  const std::vector<GuiMessage> at_start = Drain(g.h.gui_queue);
  ASSERT_FALSE(at_start.empty());
  for (const GuiMessage& m : at_start) EXPECT_EQ(m.payload, text);
  {
    my_msg_que_output_stream s(&g.h.Master().UiQueue(), 77, kMsgSdk);
    const int32_t word = 41, count = 3;
    s.Write(&word, 4);
    s.Write(&count, 4);
    s.Write("abc", 3);
    s.Send();
  }
  g.h.Run(64, 64);
  const std::vector<GuiMessage> got = Drain(g.h.gui_queue);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].handle, 77u);
  EXPECT_EQ(got[0].id, kMsgSdk);
  const std::vector<uint8_t> echo = {42, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(got[0].payload, echo);
  EXPECT_EQ(got[1].payload, text);
}

TEST(AddonInEngine, AStaticModuleSleepsAndAnEventWakesIt) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, Probe("full"), "test probe module");
  ASSERT_NE(type, nullptr);
  GraphHarness h(64);
  auto* midi = h.Add<mvtest::ug_test_midi_source>();
  ug_base* module = h.Adopt(type->CreateDspObject());
  h.Connect(midi, 0, module, 3);
  auto* out = h.Probe(module, 5);
  h.Start();
  h.Run(64 * 4, 64);
  EXPECT_FALSE(h.IsAwake(module));  // no streaming input: one block, then HOST_SLEEP
  midi->Send(64 * 6 + 5, 0xB0 | 7 << 8);
  h.Run(64 * 4, 64);
  EXPECT_EQ(out->midi, (std::vector<mvtest::MidiRecord>{{64 * 6 + 5, 0xB0 | 7 << 8}}));
}

TEST(AddonInEngine, TheLibraryStaysUntilTheLastInstanceIsGone) {
  TempFolder folder;
  const std::string path = Copy(BuiltLibrary("notetrack_cv.mvp"), folder.path + "/track.mvp");
  auto registry = std::make_unique<Module_Registry>();
  Module_Info_Plugin* type = Scan(*registry, path, "kelmora NoteTrack3");
  ASSERT_NE(type, nullptr);
  EXPECT_FALSE(Mapped(path));
  std::unique_ptr<ug_base> a(type->CreateDspObject());
  std::unique_ptr<ug_base> b(type->CreateDspObject());
  type->ReloadDll();  // lets go of the type's own reference and reads again
  type->FreeDll();
  registry.reset();  // the type is gone too
  EXPECT_TRUE(Mapped(path));
  a.reset();
  EXPECT_TRUE(Mapped(path));
  b.reset();
  EXPECT_FALSE(Mapped(path));
}

}  // namespace

namespace {

TEST(AddonDocument, ReloadDllIsTheModulesOneFeatureAndReadsTheLibraryAgain) {
  Module_Registry registry;
  registry.ScanFile("", "track.mvp", BuiltLibrary("notetrack_cv.mvp"));
  auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("kelmora NoteTrack3"));
  ASSERT_NE(type, nullptr);
  CPlugin module(type);
  EXPECT_EQ(module.GetModuleId().str(), "kelmora NoteTrack3");
  EXPECT_EQ(module.PlugCount(), 6);
  EXPECT_FALSE(module.IsDisabled());
  feature_info info;
  ASSERT_TRUE(module.GetFeatureInfo(0, info));
  EXPECT_EQ(info.name.str(), "Reload DLL");
  EXPECT_FALSE(module.GetFeatureInfo(1, info));
  auto* trigger = dynamic_cast<generic_event*>(info.variable);
  ASSERT_NE(trigger, nullptr);
  EXPECT_FALSE(type->IsLoaded());
  trigger->Trigger();  // no document, so no engine to stop
  EXPECT_TRUE(type->IsLoaded());
  EXPECT_EQ(type->GetPins().size(), 6u);
}

}  // namespace

namespace {

TEST(AddonMakeModule, TwoTypesFromOneLibraryAreDrivenThroughMakeModuleWithEventsAtTheirSamples) {
  Module_Registry registry;
  MessageCapture messages;
  EXPECT_EQ(registry.ScanFile("", "two.mvp", Probe("make_module")), 2);
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_NE(registry.FindModule("make module probe 1"), nullptr);
  auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("make module probe 0"));
  ASSERT_NE(type, nullptr);
  ASSERT_EQ(type->GetPins().size(), 4u);
  for (int block : {1, 7, 64}) {
    GraphHarness h(block);
    auto* signal = h.Add<mvtest::ug_test_signal>();
    auto* midi = h.Add<mvtest::ug_test_midi_source>();
    ug_base* module = h.Adopt(type->CreateDspObject());
    ASSERT_NE(dynamic_cast<ug_plugin2*>(module), nullptr);
    h.Connect(signal, 0, module, 0);
    h.Connect(midi, 0, module, 1);
    auto* audio = h.Probe(module, 2);
    auto* midi_out = h.Probe(module, 3);
    midi->Send(37, 0x90 | 60 << 8 | 20 << 16);  // gain 2 from sample 37
    h.Start();
    h.Run(128, block);
    for (int64_t t = 0; t < 128; ++t)
      ASSERT_EQ(audio->samples[t], mvtest::ug_test_signal::At(t) * (t < 37 ? 1.0f : 2.0f))
          << block << " " << t;
    EXPECT_EQ(midi_out->midi, (std::vector<mvtest::MidiRecord>{{37, 0x90 | 60 << 8 | 20 << 16}}));
  }
}

}  // namespace

namespace {

// The host callback's answers that the delivered modules do not ask for,
// on a wrapper in a running graph.
TEST(AddonHostCallback, AnswersEveryOpcodeAndIgnoresPinsItDoesNotHave) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, Probe("full"), "test probe module");
  ASSERT_NE(type, nullptr);
  GraphHarness h(64);
  auto* signal = h.Add<mvtest::ug_test_signal>();
  auto* module = static_cast<ug_plugin*>(h.Adopt(type->CreateDspObject()));
  h.Connect(signal, 0, module, 0);
  h.Probe(module, 4);
  module->SetHandle(91);
  h.Start();
  h.Run(64, 64);
  auto call = [&](int32_t opcode, int32_t index = 0, void* pointer = nullptr) {
    return ug_plugin::StaticHostCallback(module->Module(), opcode, index, 0, pointer, 0.0f);
  };
  EXPECT_EQ(call(HOST_GET_VERSION), 95710);
  EXPECT_EQ(call(HOST_IS_PIN_CONNECTED, 0), 1);
  EXPECT_EQ(call(HOST_IS_PIN_CONNECTED, 1), 0);
  EXPECT_EQ(call(HOST_GET_PIN_BUFFER, 0),
            reinterpret_cast<intptr_t>(module->GetPlug(0)->GetSamplePtr()));
  EXPECT_EQ(call(HOST_GET_INPUT_COUNT), 1);
  EXPECT_EQ(call(HOST_GET_OUTPUT_COUNT), 1);
  EXPECT_EQ(call(HOST_GET_PIN_COUNT), 7);
  EXPECT_EQ(call(HOST_GET_HANDLE), 91);
  EXPECT_EQ(call(HOST_GET_SAMPLE_CLOCK), 64);
  ModuleStruct* word = nullptr;
  EXPECT_EQ(call(HOST_GET_MASTER_STRUCT, 0, &word), 1);
  EXPECT_EQ(word, module->Module());
  EXPECT_EQ(call(HOST_GET_NEXT_CLONE, 0, &word), 1);
  EXPECT_EQ(word, nullptr);  // no voices: the chain ends here
  char vendor[50] = "x";
  EXPECT_EQ(call(HOST_GET_VENDOR_TEXT, 0, vendor), 1);
  EXPECT_EQ(call(HOST_PROCESS_FUNCTION_CHANGED), 0);
  EXPECT_EQ(call(99), 0);
  // Pins it does not have, and a message larger than any queue: nothing.
  for (int pin : {-1, 7, 1000}) {
    EXPECT_EQ(call(HOST_IS_PIN_CONNECTED, pin), 0);
    EXPECT_EQ(call(HOST_GET_PIN_BUFFER, pin), 0);
    EXPECT_EQ(call(HOST_SET_PIN_STATE, pin), 0);
  }
  EXPECT_EQ(
      ug_plugin::StaticHostCallback(module->Module(), HOST_SEND_TO_GUI, 1 << 30, 0, vendor, 0.0f),
      0);
  EXPECT_TRUE(Drain(h.gui_queue).empty());
}

}  // namespace

namespace {

TEST(AddonMakeModule, TheDocumentModuleOwnsAGuiPartThatTalksThroughTheGuiCallback) {
  Module_Registry registry;
  registry.ScanFile("", "two.mvp", Probe("make_module"));
  auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("make module probe 1"));
  ASSERT_NE(type, nullptr);
  std::unique_ptr<CDocOb> object(type->CreateDocObject());
  auto* module = dynamic_cast<CPlugin2*>(object.get());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->PlugCount(), 4);
  module->Init(false);
  ASSERT_NE(module->GuiPart(), nullptr);
  EXPECT_EQ(module->DrawWidth(), 120);  // asked for on GUI_OPEN
  EXPECT_EQ(module->DrawHeight(), 40);
  EXPECT_EQ(module->GuiFlags(), 3u);
  EXPECT_EQ(CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()),
                                         GUIHOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f),
            4);
  EXPECT_EQ(CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()),
                                         GUIHOST_GET_HANDLE, 0, 0, nullptr, 0.0f),
            module->GetHandle());
  // An "sdk" message from the DSP part reaches the GUI part.
  const uint8_t message[] = {9, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
  memory_msg_stream stream(message, sizeof message);
  module->OnMessage(kMsgSdk, &stream);
  EXPECT_EQ(module->DrawWidth(), 2);
  EXPECT_EQ(module->DrawHeight(), 9);
  // A count past the message is not read.
  const uint8_t lying[] = {9, 0, 0, 0, 200, 0, 0, 0, 'h'};
  memory_msg_stream short_stream(lying, sizeof lying);
  module->OnMessage(kMsgSdk, &short_stream);
  EXPECT_EQ(module->DrawWidth(), 2);
  // Without an engine, data for the DSP part is dropped.
  EXPECT_EQ(
      CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()),
                                   GUIHOST_SEND_TO_DSP, 2, 0, const_cast<uint8_t*>(message), 0.0f),
      0);
  // "Reload DLL" closes the part and opens a new one; destroying the
  // module closes that one (the library frees both parts).
  module->ReloadModule();
  ASSERT_NE(module->GuiPart(), nullptr);
  EXPECT_EQ(module->DrawWidth(), 120);
}

}  // namespace
