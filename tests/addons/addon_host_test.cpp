// The plug-in's side of the add-on interface: scanning add-on files into
// the registry, refusing broken ones with a message naming the file, running
// instances in the engine (events at their sample times, pin states, MIDI,
// sleep, GUI data both ways, text pins) with the same numbers as the module
// driven directly, and letting go of the library after the last instance.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/addon_test_host.h"
#include "document/modules/plugin_module.h"
#include "document/plug.h"
#include "engine/queues/msg_queue.h"
#include "registry/addons/module_info_plugin.h"
#include "registry/module_registry.h"
#include "support/graph_harness.h"
#include "support/message_capture.h"

namespace {

using mvtest::BuiltLibrary;
using mvtest::GraphHarness;

// Exercises the add-on host from three sides: files scanned through a Module_Registry, DSP objects
// run in a GraphHarness, and document modules called through their host callbacks. The engine
// tests scan a library, look its type up by id and create instances from that type, so the
// registry has to live as long as the type pointer is used. MessageCapture collects the texts
// meant for the user. The probe libraries answer in a fixed way (echoed MIDI, an id word plus one,
// a requested drawing size), and those answers are the evidence that a call arrived with the right
// values.
std::string Probe(const std::string& kind) {
  return BuiltLibrary("addon_probes/probe_" + kind + ".mvp");
}

// RTLD_NOLOAD yields a handle only when the library is already in the process, so asking does not
// load it. A successful dlopen still adds a reference, and without the dlclose this check would
// itself keep the library mapped.
bool Mapped(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

// A fresh folder for one test, removed with its contents when the object goes out of scope.
// Libraries copied into it get paths that no other test loads.
struct TempFolder {
  TempFolder() {
    // mkdtemp writes the unique name over the six X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/mv_addons_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// Copies byte for byte and returns the target path, so a call can stand where a path is needed.
// Both streams close on return, which leaves the file complete before anyone loads it. The copy is
// a separate file, so the dynamic loader treats it as a different library from its source.
std::string Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return to;
}

TEST(AddonScan, RegistersTheDeliveredModulesByTheirOwnIds) {
  Module_Registry registry;
  MessageCapture messages;
  // The result is the number of types registered. The second argument is the file name whose
  // extension is judged, the third the file that is opened; the next scan shows that the
  // extension's case does not matter.
  EXPECT_EQ(registry.ScanFile("", "rms_detector.mvp", BuiltLibrary("rms_detector.mvp")), 1);
  EXPECT_EQ(registry.ScanFile("Addons", "NoteTrack.MVP", BuiltLibrary("notetrack_cv.mvp")), 1);
  // Only add-on extensions are scanned.
  EXPECT_EQ(registry.ScanFile("", "rms_detector.dll", BuiltLibrary("rms_detector.mvp")), 0);
  // The path leads to a valid add-on here as well, so the 0 comes from the name's extension alone,
  // and a skipped file causes no message.
  EXPECT_EQ(registry.ScanFile("", "notes.mv1", BuiltLibrary("notetrack_cv.mvp")), 0);
  EXPECT_TRUE(messages.messages.empty());

  auto* rms = dynamic_cast<Module_Info_Plugin*>(
      registry.FindModule("RMS detector with attack & release control"));
  ASSERT_NE(rms, nullptr);
  EXPECT_EQ(rms->GetName(), "RMS detector");
  EXPECT_EQ(rms->GetFlags(), 0x1100u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // rest of the description is left open.
  EXPECT_EQ(rms->GetDescription().rfind("attack and release in seconds.", 0), 0u);
  ASSERT_EQ(rms->GetPins().size(), 4u);
  EXPECT_EQ(rms->GetPins()[3].GetName(), "Output");
  EXPECT_EQ(rms->GetPins()[3].GetDirection(), DR_OUT);

  auto* track = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("kelmora NoteTrack3"));
  ASSERT_NE(track, nullptr);
  // The first argument of ScanFile comes back as the group text of the type.
  EXPECT_EQ(track->GetGroupText(), "Addons");
  ASSERT_EQ(track->GetPins().size(), 6u);
  EXPECT_EQ(track->GetPins()[3].GetName(), "  Pitch");
  EXPECT_EQ(track->GetPins()[2].GetEnumList(), "-3=0,-2=1,-1=2,0=3,+1=4,+2=5,+3=6");
  EXPECT_EQ(track->GetPins()[1].GetDirection(), DR_PARAMETER);

  // The scan leaves no library loaded; the first instance loads it and
  // keeps it.
  EXPECT_FALSE(rms->IsLoaded());
  // Declared after the registry, so the instance is destroyed before the type that made it.
  std::unique_ptr<ug_base> instance(rms->CreateDspObject());
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(rms->IsLoaded());
}

// Each case breaks one step of the scan: loading the file, finding main, getting a module from it,
// its magic, its dispatcher, its properties, its pins. The endless probe answers true for any pin
// index and is stopped by the limit of 256; in the last case pin 2 is the probe's kText, counted
// from 0.
TEST(AddonScan, RefusesBrokenFilesWithAMessageNamingThem) {
  TempFolder folder;
  const std::string junk = folder.path + "/junk.mvp";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // scan opens the file.
  std::ofstream(junk) << "this is not a shared library";
  // `says` holds the start of the expected message. The path is checked separately, because the
  // text between the two can be the system loader's own.
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {junk, "Can't load MV Plugin("},
      {folder.path + "/missing.mvp", "Can't load MV Plugin("},
      {Probe("no_main"), "Can't load MV Plugin. (dosn't export 'main()' function)."},
      {Probe("null_module"), "Can't load MV Plugin. ('main()' made no module)."},
      {Probe("bad_magic"),
       "Can't load MV Plugin. (wrong interface version: magic 0x4D56507A, not 0x4D56507B)."},
      {Probe("null_dispatcher"), "Can't load MV Plugin. (its module has a null dispatcher)."},
      {Probe("silent_dispatcher"),
       "Can't load MV Plugin. (its dispatcher answered 0 to every property question)."},
      {Probe("endless_pins"), "Can't load MV Plugin. (more than 256 pins)."},
      {Probe("unterminated_name"), "Can't load MV Plugin. (pin 2 has a text without end)."},
  };
  for (const auto& c : cases) {
    Module_Registry registry;
    // Compared with the count after the scan, so the test does not depend on how many types a new
    // registry starts with.
    const size_t before = registry.Types().size();
    MessageCapture messages;
    // The name x.mvp passes the extension check whatever the real file is called, so the refusal
    // has to come from the file's content.
    EXPECT_EQ(registry.ScanFile("", "x.mvp", c.path), 0) << c.path;
    EXPECT_EQ(registry.Types().size(), before);
    // An ASSERT, because the next lines read messages[0].
    ASSERT_EQ(messages.messages.size(), 1u) << c.path;
    EXPECT_EQ(messages.messages[0].rfind(c.says, 0), 0u) << messages.messages[0];
    EXPECT_NE(messages.messages[0].find(c.path), std::string::npos) << messages.messages[0];
    // A refusal must also release the library. For the files that could not be loaded at all this
    // holds by itself.
    EXPECT_FALSE(Mapped(c.path)) << "left loaded: " << c.path;
  }
}

// A file claiming a module at every index, all broken: one message for the
// file, not one per index.
TEST(AddonScan, ABrokenFileWithManyModulesGetsOneMessage) {
  Module_Registry registry;
  MessageCapture messages;
  const std::string path = Probe("many_broken");
  // The probe's getModuleProperties answers 1 for any index, so the scan has no natural end and
  // stops at 256 modules. Each of them fails on the same wrong magic.
  EXPECT_EQ(registry.ScanFile("", "many_broken.mvp", path), 0);
  ASSERT_EQ(messages.messages.size(), 1u);
  // The single message gives one reason, the file, and a tally of refused modules against claimed
  // ones.
  EXPECT_EQ(messages.messages[0],
            "Can't load MV Plugin. (wrong interface version: magic 0x4D56507A, not 0x4D56507B). (" +
                path + "). 256 of its 256 modules refused.");
}

// An add-on read from a staged copy is named by the file it becomes.
TEST(AddonScan, MessagesNameTheAddonNotItsStagedCopy) {
  TempFolder folder;
  const std::string staged = Copy(Probe("null_module"), folder.path + "/filter.mvp.staged-Ab3dE9");
  const std::string addon = folder.path + "/filter.mvp";
  Module_Registry registry;
  MessageCapture messages;
  // The third argument is the file to open, the fourth the path to show in messages. The exact
  // comparison below would fail if the staged name appeared anywhere.
  EXPECT_EQ(registry.ScanFile("", "filter.mvp", staged, addon), 0);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0],
            "Can't load MV Plugin. ('main()' made no module). (" + addon + ").");
  // Now loading itself fails. The loader's error text normally names the file it was given, so the
  // staged path could slip in that way too. The file is rewritten in place, which relies on the
  // first scan having let go of the library.
  std::ofstream(staged) << "not a library";
  EXPECT_EQ(registry.ScanFile("", "filter.mvp", staged, addon), 0);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1].find("staged"), std::string::npos) << messages.messages[1];
  EXPECT_NE(messages.messages[1].find(addon), std::string::npos) << messages.messages[1];
}

TEST(AddonScan, AnIdFoundTwiceKeepsTheFirstAndNamesBothFiles) {
  TempFolder folder;
  // The same library under a second path: the ids are equal, the files are not.
  const std::string copy = Copy(BuiltLibrary("rms_detector.mvp"), folder.path + "/other.mvp");
  Module_Registry registry;
  MessageCapture messages;
  EXPECT_EQ(registry.ScanFile("", "a.mvp", BuiltLibrary("rms_detector.mvp")), 1);
  EXPECT_EQ(registry.ScanFile("", "a.mvp", BuiltLibrary("rms_detector.mvp")),
            0);  // same file: silent
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(registry.ScanFile("", "other.mvp", copy), 0);
  // The message lists the file just refused first and the one already registered second.
  // GetDllPath below confirms that the first registration was not replaced.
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
  // The count is not checked here; callers assert on the returned pointer, which is null when the
  // type found is not an add-on type. The registry owns the type, so the pointer must not outlive
  // it. The name m.mvp serves only the extension check.
  registry.ScanFile("", "m.mvp", path);
  return dynamic_cast<Module_Info_Plugin*>(registry.FindModule(id));
}

// Runs the detector in a new graph and returns its output. `block` sets both the harness's block
// size and the run's, so a caller can compare the same samples cut in different ways.
std::vector<float> RmsInEngine(Module_Info_Plugin* type, int block, int64_t samples) {
  GraphHarness h(block);
  auto* signal = h.Add<mvtest::ug_test_signal>();
  auto* times = h.Add<mvtest::ug_test_steps>();
  // One source holds 0.003 from sample 0 and feeds both time pins, 1 and 2, matching the two
  // HoldAudio calls of the direct run.
  times->initial_steps = {{0, 0.003f}};
  ug_base* rms = h.Adopt(type->CreateDspObject());
  h.Connect(signal, 0, rms, 0);
  h.Connect(times, 0, rms, 1);
  h.Connect(times, 0, rms, 2);
  auto* probe = h.Probe(rms, 3);
  h.Start();
  h.Run(samples, block);
  // The vector is copied out here, since the probe belongs to a graph that ends with this
  // function.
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
  // The reference is computed once, at block size 64, outside the engine. Every engine run is then
  // compared with it bit for bit, so a state kept per block instead of per sample would show.
  mvtest::AddonTestHost direct(BuiltLibrary("rms_detector.mvp"), 64);
  direct.Open();
  direct.HoldAudio(1, 0.003f);
  direct.HoldAudio(2, 0.003f);
  direct.SendState(0, MV_ST_RUN);
  const std::vector<float> expected = direct.Render(0, input, 3);
  for (int block : {1, 7, 64, 4096}) {
    const std::vector<float> got = RmsInEngine(type, block, kSamples);
    // 5000 is no multiple of 7, 64 or 4096, so a run can end in a partial block. A longer
    // recording is accepted, and the comparison covers the expected length.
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
  // Two separate graphs; the input of the second module stays unconnected, so anything but silence
  // there would have come from the first instance.
  GraphHarness a(64), b(64);
  auto* loud = a.Add<mvtest::ug_test_signal>();
  ug_base* first = a.Adopt(type->CreateDspObject());
  ug_base* second = b.Adopt(type->CreateDspObject());
  a.Connect(loud, 0, first, 0);
  auto* pa = a.Probe(first, 3);
  auto* pb = b.Probe(second, 3);
  a.Start();
  b.Start();
  // The runs alternate block by block. State shared through a static in the library would be
  // overwritten by the other instance between two blocks, which running them one after the other
  // could hide.
  for (int i = 0; i < 20; ++i) {
    a.Run(64, 64);
    b.Run(64, 64);
  }
  // Zero attack and release: each output follows its own input.
  const float x = mvtest::ug_test_signal::At(64 * 20 - 1);
  // After 20 blocks of 64 samples the last recorded index is 1279, the sample x was taken from.
  // The expected output is log10(x * x) + 1.
  EXPECT_FLOAT_EQ(pa->samples.back(), float(std::log10(double(x) * x) + 1.0));
  EXPECT_FLOAT_EQ(pb->samples.back(), -1000.0f);  // silence, untouched by the other
}

// The full probe with its pins wired: 0 audio in, 1 gain, 2 text, 3 MIDI in, 4 audio out, 5 MIDI
// out, 6 level. Gain 3 times level 0.5 scales the signal by 1.5. The raw pointers are for use
// while `h` lives and are not deleted here.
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
    // The same handle is given to the module and registered with the scheduler: messages sent to
    // 77 find the module, and its answers to the GUI carry 77.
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
  // The handle says which module a message belongs to, the id which kind it is; the payload is
  // what follows these two words.
  uint32_t handle = 0, id = 0;
  std::vector<uint8_t> payload;
};
// Empties the queue and returns its messages in order. A second call therefore returns only what
// was sent since the first.
std::vector<GuiMessage> Drain(lock_free_fifo& queue) {
  std::vector<GuiMessage> out;
  while (queue.BeginRead()) {
    GuiMessage m;
    queue.ReadBytes(&m.handle, 4);
    queue.ReadBytes(&m.id, 4);
    // Handle and id have already been read, so the unread rest of the message is exactly the
    // payload. Asking earlier would count their eight bytes too.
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
    // A MIDI word holds the status in the low byte, data 1 in bits 8 to 15 and data 2 in bits 16
    // to 23. Sample 100 lies inside a block for two of the sizes: offset 2 of a 7-sample block,
    // offset 36 of a 64-sample one.
    g.midi->Send(100, 0x90 | 60 << 8 | 100 << 16);
    g.midi->Send(101, 0x80 | 60 << 8);
    g.h.Start();
    g.h.Run(256, block);
    // 1.5 is gain 3 times level 0.5, exact in float, so equality holds without a tolerance. It is
    // demanded from sample 0 on: the pin values must be in place before the first block.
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
  // The payload is the id word 0x74657874 in little-endian order, which reads 't', 'x', 'e', 't',
  // then the count 5 and the five characters. The number of messages at the start is left open,
  // but each must carry this text.
  const std::vector<GuiMessage> at_start = Drain(g.h.gui_queue);
  // Without this check the loop below would pass on an empty queue.
  ASSERT_FALSE(at_start.empty());
  for (const GuiMessage& m : at_start) EXPECT_EQ(m.payload, text);
  {
    // Written in the layout the probe receives: id word, byte count, then that many bytes. The
    // message goes out with Send, and the next Run lets the module answer it.
    my_msg_que_output_stream s(&g.h.Master().UiQueue(), 77, kMsgSdk);
    const int32_t word = 41, count = 3;
    s.Write(&word, 4);
    s.Write(&count, 4);
    s.Write("abc", 3);
    s.Send();
  }
  g.h.Run(64, 64);
  const std::vector<GuiMessage> got = Drain(g.h.gui_queue);
  // The probe answers one message with two: the data with its id word raised from 41 to 42, then
  // its text. Their order is part of the check.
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
  // With the audio input unconnected the probe selects ProcessStatic and counts down one block
  // size, 64. The first block brings the count to 0 and it asks to sleep, well before these four
  // blocks end.
  h.Run(64 * 4, 64);
  EXPECT_FALSE(h.IsAwake(module));  // no streaming input: one block, then HOST_SLEEP
  // The clock stands at 256, so sample 389 lies two blocks ahead, at offset 5 of its block. The
  // sleeping module must be woken for that block and still see the event at its exact sample.
  midi->Send(64 * 6 + 5, 0xB0 | 7 << 8);
  h.Run(64 * 4, 64);
  EXPECT_EQ(out->midi, (std::vector<mvtest::MidiRecord>{{64 * 6 + 5, 0xB0 | 7 << 8}}));
}

TEST(AddonInEngine, TheLibraryStaysUntilTheLastInstanceIsGone) {
  TempFolder folder;
  // A private copy, because an instance of the delivered file elsewhere in the process would keep
  // that one mapped and spoil the checks.
  const std::string path = Copy(BuiltLibrary("notetrack_cv.mvp"), folder.path + "/track.mvp");
  auto registry = std::make_unique<Module_Registry>();
  Module_Info_Plugin* type = Scan(*registry, path, "kelmora NoteTrack3");
  ASSERT_NE(type, nullptr);
  // The scan has already released the library, so the mappings seen below come from the instances
  // and the type.
  EXPECT_FALSE(Mapped(path));
  std::unique_ptr<ug_base> a(type->CreateDspObject());
  std::unique_ptr<ug_base> b(type->CreateDspObject());
  type->ReloadDll();  // lets go of the type's own reference and reads again
  type->FreeDll();
  // From here `type` dangles. The two instances must hold the library by themselves, since their
  // code lives in it.
  registry.reset();  // the type is gone too
  EXPECT_TRUE(Mapped(path));
  a.reset();
  // One instance is gone and the other still needs the code; an unload here would leave it calling
  // into unmapped memory.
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
  // Built straight from the type, with no document or container around it, so the reload below has
  // to cope without them.
  CPlugin module(type);
  EXPECT_EQ(module.GetModuleId().str(), "kelmora NoteTrack3");
  EXPECT_EQ(module.PlugCount(), 6);
  EXPECT_FALSE(module.IsDisabled());
  feature_info info;
  ASSERT_TRUE(module.GetFeatureInfo(0, info));
  EXPECT_EQ(info.name.str(), "Reload DLL");
  // Index 1 being refused is what shows that index 0 is the one feature.
  EXPECT_FALSE(module.GetFeatureInfo(1, info));
  auto* trigger = dynamic_cast<generic_event*>(info.variable);
  ASSERT_NE(trigger, nullptr);
  // The state before the trigger. Without it the later IsLoaded check could pass although the
  // trigger did nothing.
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
  // This library's main returns null, so a result of 2 is possible only if the host goes through
  // makeModule. Its getModuleProperties refuses indexes above 1, which ends the count.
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
    // A type made by makeModule is wrapped by ug_plugin2; the probe made by main is handled as
    // ug_plugin in the callback tests.
    ASSERT_NE(dynamic_cast<ug_plugin2*>(module), nullptr);
    h.Connect(signal, 0, module, 0);
    h.Connect(midi, 0, module, 1);
    auto* audio = h.Probe(module, 2);
    auto* midi_out = h.Probe(module, 3);
    // The probe divides the velocity by 10, so 20 gives gain 2. With 7-sample blocks, sample 37 is
    // offset 2 of the block starting at 35: the module has to be run up to the event, given the
    // event, then run for the rest.
    midi->Send(37, 0x90 | 60 << 8 | 20 << 16);  // gain 2 from sample 37
    h.Start();
    h.Run(128, block);
    for (int64_t t = 0; t < 128; ++t)
      ASSERT_EQ(audio->samples[t], mvtest::ug_test_signal::At(t) * (t < 37 ? 1.0f : 2.0f))
          << block << " " << t;
    // Unlike the full probe, this one sends the word back unchanged, so the velocity stays in data
    // 2.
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
  // static_cast relies on the type being one that main creates, which the Scan above selected.
  auto* module = static_cast<ug_plugin*>(h.Adopt(type->CreateDspObject()));
  h.Connect(signal, 0, module, 0);
  h.Probe(module, 4);
  module->SetHandle(91);
  h.Start();
  h.Run(64, 64);
  // Calls the callback as the module itself would, identified by its ModuleStruct. The value
  // argument is fixed at 0.
  auto call = [&](int32_t opcode, int32_t index = 0, void* pointer = nullptr) {
    return ug_plugin::StaticHostCallback(module->Module(), opcode, index, 0, pointer, 0.0f);
  };
  EXPECT_EQ(call(HOST_GET_VERSION), 95710);
  EXPECT_EQ(call(HOST_IS_PIN_CONNECTED, 0), 1);
  EXPECT_EQ(call(HOST_IS_PIN_CONNECTED, 1), 0);
  EXPECT_EQ(call(HOST_GET_PIN_BUFFER, 0),
            reinterpret_cast<intptr_t>(module->GetPlug(0)->GetSamplePtr()));
  // Both counts are 1 although the probe has four inputs and two outputs, so they do not count
  // pins of every type. HOST_GET_PIN_COUNT does, the parameter pin included: seven.
  EXPECT_EQ(call(HOST_GET_INPUT_COUNT), 1);
  EXPECT_EQ(call(HOST_GET_OUTPUT_COUNT), 1);
  EXPECT_EQ(call(HOST_GET_PIN_COUNT), 7);
  EXPECT_EQ(call(HOST_GET_HANDLE), 91);
  // One run of 64 samples has been made, so the clock stands at 64.
  EXPECT_EQ(call(HOST_GET_SAMPLE_CLOCK), 64);
  ModuleStruct* word = nullptr;
  EXPECT_EQ(call(HOST_GET_MASTER_STRUCT, 0, &word), 1);
  EXPECT_EQ(word, module->Module());
  // `word` still holds the module from the call before, so the null seen next must have been
  // written by this call.
  EXPECT_EQ(call(HOST_GET_NEXT_CLONE, 0, &word), 1);
  EXPECT_EQ(word, nullptr);  // no voices: the chain ends here
  char vendor[50] = "x";
  EXPECT_EQ(call(HOST_GET_VENDOR_TEXT, 0, vendor), 1);
  EXPECT_EQ(call(HOST_PROCESS_FUNCTION_CHANGED), 0);
  EXPECT_EQ(call(99), 0);
  // Pins it does not have, and a message larger than any queue: nothing.
  for (int pin : {-1, 7, 1000}) {
    // Index 7 is the first past the last pin, -1 lies before the first. Each must be refused
    // before it is used to look up a plug.
    EXPECT_EQ(call(HOST_IS_PIN_CONNECTED, pin), 0);
    EXPECT_EQ(call(HOST_GET_PIN_BUFFER, pin), 0);
    EXPECT_EQ(call(HOST_SET_PIN_STATE, pin), 0);
  }
  // For this opcode the index is the byte count. The buffer behind the pointer has 50 bytes, so
  // the size must be rejected before anything is copied from it.
  EXPECT_EQ(
      ug_plugin::StaticHostCallback(module->Module(), HOST_SEND_TO_GUI, 1 << 30, 0, vendor, 0.0f),
      0);
  EXPECT_TRUE(Drain(h.gui_queue).empty());
}

// The application behind the engine: the outer host's time and callback,
// the document's vendor text, the data folder.
class ApplicationHarness : public GraphHarness, public AddonHostServices {
 public:
  using GraphHarness::GraphHarness;
  // Records the filter and returns the address of a member, so the pointer a module receives stays
  // valid while the harness lives and shows later changes to `time`.
  const VstTimeInfo* GetHostTimeInfo(int32_t filter) override {
    filters.push_back(filter);
    return &time;
  }
  std::string_view VendorText() override { return vendor; }
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* pointer,
                     float opt) override {
    // Keeps the arguments as they arrived, so a test can see whether one was altered or cut on the
    // way. The answer 1234 cannot be confused with the 0 the callback gives when it does nothing.
    calls.push_back({opcode, index, value, pointer, opt});
    return 1234;
  }
  VstTimeInfo time{};
  std::string vendor;
  std::vector<int32_t> filters;
  std::vector<MvVstHostCall> calls;
};

TEST(AddonHostCallback, ReachesTheApplicationForTimeVendorHostCallsAndFileNames) {
  Module_Registry registry;
  Module_Info_Plugin* type = Scan(registry, Probe("full"), "test probe module");
  ASSERT_NE(type, nullptr);
  ApplicationHarness h(64);
  h.data_folder = "/data/patches";
  h.time.samplePos = 1000.0;
  h.time.sampleRate = 44100.0;
  h.vendor = std::string(60, 'v');  // longer than the module's buffer
  auto* module = static_cast<ug_plugin*>(h.Adopt(type->CreateDspObject()));
  // A name with a backslash and no extension, so resolving it has to convert the separator, add
  // the pin's file type and put the data folder in front.
  h.SetInput(module, 2, "drums\\kick");
  h.Start();
  h.Run(64, 64);
  auto call = [&](int32_t opcode, int32_t index, intptr_t value, void* pointer) {
    return ug_plugin::StaticHostCallback(module->Module(), opcode, index, value, pointer, 0.0f);
  };

  const auto* time = reinterpret_cast<const VstTimeInfo*>(call(HOST_GET_TIME_INFO, 0, 0, nullptr));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->samplePos, 1000.0);
  // In the VST time flags the low byte reports transport state, while the requests for optional
  // fields start at bit 8, so a filter should have nothing there.
  EXPECT_EQ(h.filters.back() & 0xFF, 0);

  char vendor[64];
  // Filling the buffer first makes an overrun visible: 49 letters and the zero take bytes 0 to 49,
  // and byte 50 must still be 'x'.
  std::memset(vendor, 'x', sizeof vendor);
  EXPECT_EQ(call(HOST_GET_VENDOR_TEXT, 0, 0, vendor), 1);
  EXPECT_EQ(std::string(vendor), std::string(49, 'v'));  // cut to 50 bytes with the zero
  EXPECT_EQ(vendor[50], 'x');

  int answer_buffer = 0;
  // The value does not fit in 32 bits, so passing it through a narrower type on the way would be
  // noticed.
  MvVstHostCall host_call{audioMasterGetTime, 3, intptr_t{1} << 40, &answer_buffer, 0.25f};
  EXPECT_EQ(call(HOST_CALL_VST_HOST, 0, 0, &host_call), 1234);
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].opcode, audioMasterGetTime);
  EXPECT_EQ(h.calls[0].index, 3);
  EXPECT_EQ(h.calls[0].value, intptr_t{1} << 40);
  EXPECT_EQ(h.calls[0].pointer, &answer_buffer);
  EXPECT_EQ(h.calls[0].opt, 0.25f);
  // Without a record there is nothing to forward; the answer is 0 and not the application's 1234.
  EXPECT_EQ(call(HOST_CALL_VST_HOST, 0, 0, nullptr), 0);

  // The text pin's name with its file type and the data folder, cut to the
  // buffer; a pin that holds no text writes nothing.
  char path[64] = "untouched";
  // The index is the pin and the value the buffer size in bytes. The result travels in the buffer;
  // the call itself answers 0 whether it wrote or not.
  EXPECT_EQ(call(HOST_RESOLVE_FILE_NAME, 2, sizeof path, path), 0);
  EXPECT_EQ(std::string(path), "/data/patches/drums/kick.wav");
  // A size of 10 leaves room for nine characters and the zero, and "/data/pat" has nine.
  EXPECT_EQ(call(HOST_RESOLVE_FILE_NAME, 2, 10, path), 0);
  EXPECT_EQ(std::string(path), "/data/pat");
  std::strcpy(path, "untouched");
  // Pin 0 is audio and pin 1 an enum; 7 and -1 do not exist.
  for (int pin : {0, 1, 7, -1}) EXPECT_EQ(call(HOST_RESOLVE_FILE_NAME, pin, sizeof path, path), 0);
  EXPECT_EQ(std::string(path), "untouched");

  // The wide form keeps the name's own extension and writes in place.
  char16_t wide[64] = u"loops/beat.aif";
  // The name is read from the buffer and not from a pin. The size counts 16-bit units, not bytes.
  EXPECT_EQ(call(HOST_RESOLVE_FILE_NAME_WIDE, 0, 64, wide), 0);
  EXPECT_EQ(std::u16string(wide), u"/data/patches/loops/beat.aif");
  char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
  // No zero lies within the four units, so the host must stop looking at the given size. The name
  // cannot be taken as complete and the buffer stays as it was.
  EXPECT_EQ(call(HOST_RESOLVE_FILE_NAME_WIDE, 0, 4, unterminated), 0);
  EXPECT_EQ(std::u16string(unterminated, 4), u"abcd");
}

}  // namespace

namespace {

TEST(AddonMakeModule, TheDocumentModuleOwnsAGuiPartThatTalksThroughTheGuiCallback) {
  Module_Registry registry;
  registry.ScanFile("", "two.mvp", Probe("make_module"));
  auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("make module probe 1"));
  ASSERT_NE(type, nullptr);
  // `object` owns the module; the CPlugin2 pointer below is a view of the same object.
  std::unique_ptr<CDocOb> object(type->CreateDocObject());
  auto* module = dynamic_cast<CPlugin2*>(object.get());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->PlugCount(), 4);
  module->Init(false);
  ASSERT_NE(module->GuiPart(), nullptr);
  EXPECT_EQ(module->DrawWidth(), 120);  // asked for on GUI_OPEN
  EXPECT_EQ(module->DrawHeight(), 40);
  EXPECT_EQ(module->GuiFlags(), 3u);
  // A new module's boxes fit that area (the panel's with the title above).
  const CRect panel = module->GetRect(kPanelView);
  EXPECT_EQ(CSize(panel.Width(), panel.Height()), CSize(120, 40 + kOwnerDrawTitleHeight));
  const CRect structure = module->GetRect(kStructureView);
  EXPECT_EQ(CSize(structure.Width(), structure.Height()), CSize(120, 40));
  EXPECT_EQ(CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()),
                                         GUIHOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f),
            4);
  EXPECT_EQ(CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()),
                                         GUIHOST_GET_HANDLE, 0, 0, nullptr, 0.0f),
            module->GetHandle());
  // An "sdk" message from the DSP part reaches the GUI part.
  const uint8_t message[] = {9, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
  // Little-endian words: id 9, byte count 2, then "hi". The probe asks for an area of count by id,
  // so the drawing size becomes 2 x 9.
  memory_msg_stream stream(message, sizeof message);
  module->OnMessage(kMsgSdk, &stream);
  EXPECT_EQ(module->DrawWidth(), 2);
  EXPECT_EQ(module->DrawHeight(), 9);
  // A count past the message is not read.
  const uint8_t lying[] = {9, 0, 0, 0, 200, 0, 0, 0, 'h'};
  memory_msg_stream short_stream(lying, sizeof lying);
  // The message claims 200 bytes and holds one. Had it been passed on, the probe would have asked
  // for a width of 200.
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
  // The width was 2 before the reload, so 120 proves that a new part was opened and made its own
  // request.
  EXPECT_EQ(module->DrawWidth(), 120);
}

}  // namespace

namespace {

// The GUI callback's pin opcodes on plugs the GUI part adds itself: values
// by type both ways, texts, list texts, and GUI_PIN_CHANGED for every
// change (the probe answers it by asking for a (pin) x 7 area).
class GuiPinCallback : public ::testing::Test {
 protected:
  // Scans the probe and creates a document module with an open GUI part. Each test gets a new
  // module, which starts with the type's four pins, so the first plug a test adds has index 4.
  void SetUp() override {
    registry.ScanFile("", "two.mvp", Probe("make_module"));
    auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("make module probe 1"));
    ASSERT_NE(type, nullptr);
    object.reset(type->CreateDocObject());
    module = dynamic_cast<CPlugin2*>(object.get());
    ASSERT_NE(module, nullptr);
    module->Init(false);
    ASSERT_NE(module->GuiPart(), nullptr);
  }
  // Calls the host as the GUI part would. The pointer is taken as const so that literals can be
  // passed; the interface itself has no const.
  intptr_t Call(int32_t opcode, int32_t index, intptr_t value = 0, const void* pointer = nullptr,
                float opt = 0.0f) {
    return CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()), opcode,
                                        index, value, const_cast<void*>(pointer), opt);
  }
  // Adds a plug; answers its index.
  int AddPin(const char* name, int direction, int type) {
    // For GUIHOST_ADD_PIN the index carries the data type and the value the direction. New plugs
    // go to the end, so the count before the call is the index of the new one.
    const int before = module->PlugCount();
    EXPECT_EQ(Call(GUIHOST_ADD_PIN, type, direction, name), 0);
    EXPECT_EQ(module->PlugCount(), before + 1) << name;
    EXPECT_EQ(module->GetPlug(before)->GetName().str(), name);
    return before;
  }
  // The call answers 0 either way, so the start pattern is the way to tell: if it comes back,
  // nothing was written.
  int32_t Word(int pin, int32_t start = 0x5A5A5A5A) {
    int32_t word = start;
    EXPECT_EQ(Call(GUIHOST_GET_PIN_VALUE, pin, 0, &word), 0);
    return word;
  }
  // The pin the GUI part last heard of, then forgotten.
  int ChangedPin() {
    // The probe answers GUI_PIN_CHANGED with a (pin) x 7 request, so height 7 means a change was
    // heard and the width names the pin. Setting the size to 0 x 0 afterwards keeps an old answer
    // from being counted again. Several changes in a row leave the last one.
    const int pin = module->DrawHeight() == 7 ? module->DrawWidth() : -1;
    Call(GUIHOST_SET_SIZE, 0, 0);
    return pin;
  }

  // Members are destroyed in reverse order, so the module goes before the registry that holds its
  // type.
  Module_Registry registry;
  std::unique_ptr<CDocOb> object;
  CPlugin2* module = nullptr;
};

TEST_F(GuiPinCallback, ValuesOfEachTypeGoBothWaysAndEachChangeIsHeard) {
  const int choice = AddPin("Choice", DR_IN, datatype::kEnum);
  const int on = AddPin("On", DR_IN, datatype::kBool);
  const int amount = AddPin("Amount", DR_IN, datatype::kFloat);
  const int count = AddPin("Count", DR_IN, datatype::kInt);
  // Forgets whatever adding the pins may have triggered, so the checks start clean.
  ChangedPin();
  // `word` is what reading the pin back must give. 0xFFFD taken as 16 signed bits is 65533 - 65536
  // = -3, and any nonzero value for a bool becomes 1. The float pin takes 2.5 from the option and
  // ignores the 99.
  const struct {
    int pin;
    intptr_t value;
    float opt;
    int32_t word;
  } cases[] = {
      {choice, 0xFFFD, 0.0f, -3},  // 16 bits, sign-extended
      {on, 5, 0.0f, 1},
      {amount, 99, 2.5f, 0x40200000},  // the float option, bit for bit
      {count, 123456, 0.0f, 123456},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(GUIHOST_SET_PIN_VALUE, c.pin, c.value, nullptr, c.opt), 0);
    EXPECT_EQ(Word(c.pin), c.word) << c.pin;
    EXPECT_EQ(ChangedPin(), c.pin);
    // Setting the value it already has must stay silent; otherwise a GUI part that writes a pin
    // while answering a change could keep itself going.
    Call(GUIHOST_SET_PIN_VALUE, c.pin, c.value, nullptr, c.opt);  // unchanged: not heard
    EXPECT_EQ(ChangedPin(), -1);
  }
  EXPECT_EQ(module->GetPlug(amount)->GetValueText().str(), "2.5");

  // An output reaches the variable its control is bound to.
  const int level = AddPin("Level", DR_OUT, datatype::kFloat);
  variable<float, MetaData_float> target;
  // An output plug has no value of its own to check here; attaching a variable gives its control
  // something to write to and read from.
  ASSERT_TRUE(module->GetPlug(level)->GetBoundControl()->Attach(&target));
  ChangedPin();
  Call(GUIHOST_SET_PIN_VALUE, level, 0, nullptr, -1.25f);
  EXPECT_EQ(target.Value(), -1.25f);
  EXPECT_EQ(ChangedPin(), level);
  target.SetValue(4.0f);  // a change from elsewhere is heard too
  EXPECT_EQ(ChangedPin(), level);
  float read = 0;
  const int32_t word = Word(level);
  // The value word holds the float's bits, so they are copied and not converted as a number.
  std::memcpy(&read, &word, sizeof read);
  EXPECT_EQ(read, 4.0f);

  // Audio, MIDI and text pins, pins it does not have: nothing written.
  const int name = AddPin("Name", DR_IN, datatype::kText);
  // Pins 0 and 1 are the probe's audio and MIDI inputs. Their values cannot be expressed as one
  // word, just as a text cannot.
  for (int pin : {0, 1, name, -1, 1000}) {
    EXPECT_EQ(Word(pin), 0x5A5A5A5A) << pin;
    EXPECT_EQ(Call(GUIHOST_SET_PIN_VALUE, pin, 1, nullptr, 1.0f), 0);
  }
}

TEST_F(GuiPinCallback, TextsAndListsOfPins) {
  const int name = AddPin("Name", DR_IN, datatype::kText);
  const int shown = AddPin("Shown", DR_OUT, datatype::kText);
  const int choice = AddPin("Choice", DR_IN, datatype::kEnum);
  ChangedPin();
  EXPECT_EQ(Call(GUIHOST_SET_PIN_TEXT, name, 0, "kick.wav"), 0);
  EXPECT_EQ(ChangedPin(), name);
  // The answer is a pointer into the host's own buffer, so it is neither freed nor kept beyond the
  // next request.
  const auto* first = reinterpret_cast<const char*>(Call(GUIHOST_GET_PIN_TEXT, name));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "kick.wav");
  // One buffer for every call: the next answer overwrites it.
  Call(GUIHOST_SET_PIN_VALUE, choice, 7);
  // The same address with new content: a caller that needs the earlier text has to copy it first.
  EXPECT_EQ(reinterpret_cast<const char*>(Call(GUIHOST_GET_PIN_TEXT, choice)), first);
  EXPECT_STREQ(first, "7");
  // Cut to 499 characters.
  const std::string long_text(600, 'x');
  Call(GUIHOST_SET_PIN_TEXT, name, 0, long_text.c_str());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Call(GUIHOST_GET_PIN_TEXT, name))),
            std::string(499, 'x'));
  // An output's text is its bound variable's.
  variable<CString, MetaData_filename> shown_text(CString("on screen"));
  ASSERT_TRUE(module->GetPlug(shown)->GetBoundControl()->Attach(&shown_text));
  EXPECT_STREQ(reinterpret_cast<const char*>(Call(GUIHOST_GET_PIN_TEXT, shown)), "on screen");
  Call(GUIHOST_SET_PIN_TEXT, shown, 0, "new");
  EXPECT_EQ(shown_text.Value().str(), "new");

  // List texts: an input's enum list changes, an output's does not.
  Call(GUIHOST_SET_PIN_LIST, choice, 0, "low,mid,high");
  char16_t wide[32];
  EXPECT_EQ(Call(GUIHOST_GET_PIN_LIST_WIDE, choice, 32, wide), 0);
  EXPECT_EQ(std::u16string(wide), u"low,mid,high");
  // Four units hold "low" and the zero; the rest of the list is cut off.
  EXPECT_EQ(Call(GUIHOST_GET_PIN_LIST_WIDE, choice, 4, wide), 0);
  EXPECT_EQ(std::u16string(wide), u"low");
  const int out_choice = AddPin("Picked", DR_OUT, datatype::kEnum);
  variable<short, MetaData_enum> picked;
  picked.list = "a,b";
  ASSERT_TRUE(module->GetPlug(out_choice)->GetBoundControl()->Attach(&picked));
  Call(GUIHOST_SET_PIN_LIST, out_choice, 0, "changed");
  // The list belongs to the variable bound to the output, which may serve other users too, so the
  // GUI part cannot replace it.
  EXPECT_EQ(picked.list, "a,b");
  // A text pin's list is its file type.
  Call(GUIHOST_SET_PIN_LIST, name, 0, "wav");
  auto* text = dynamic_cast<variable_base<CString, MetaData_filename>*>(
      module->GetPlug(name)->GetBoundVariable());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetMetaData()->extension, "wav");
}

TEST_F(GuiPinCallback, AbsurdRequestsChangeNothing) {
  const int before = module->PlugCount();
  // In turn: no name, a type the GUI part may not add, an unknown type, an unknown direction. Each
  // answers 0 like a success, so the unchanged plug count is the real check.
  EXPECT_EQ(Call(GUIHOST_ADD_PIN, datatype::kFloat, DR_IN, nullptr), 0);
  EXPECT_EQ(Call(GUIHOST_ADD_PIN, datatype::kAudio, DR_IN, "audio"), 0);
  EXPECT_EQ(Call(GUIHOST_ADD_PIN, 77, DR_IN, "odd type"), 0);
  EXPECT_EQ(Call(GUIHOST_ADD_PIN, datatype::kFloat, 9, "odd direction"), 0);
  EXPECT_EQ(module->PlugCount(), before);
  char16_t wide[4] = {u'z', u'z', u'z', u'z'};
  // `before` is the first index past the last plug, the nearest miss; the other two lie far
  // outside on either side.
  for (int pin : {-1, before, 1 << 30}) {
    EXPECT_EQ(Call(GUIHOST_SET_PIN_TEXT, pin, 0, "x"), 0);
    // A missing pin gives an empty string and not null, so a caller can read the answer without
    // testing it.
    EXPECT_STREQ(reinterpret_cast<const char*>(Call(GUIHOST_GET_PIN_TEXT, pin)), "");
    EXPECT_EQ(Call(GUIHOST_SET_PIN_LIST, pin, 0, "x"), 0);
    EXPECT_EQ(Call(GUIHOST_GET_PIN_LIST_WIDE, pin, 4, wide), 0);
    EXPECT_EQ(Call(GUIHOST_MAKE_PATCH_PARAMETER, pin), 0);
  }
  EXPECT_EQ(wide[0], u'z');
  // No patch manager outside a document: nothing made, nothing broken.
  EXPECT_EQ(Call(GUIHOST_MAKE_PATCH_PARAMETER, 0), 0);
  EXPECT_FALSE(module->IsWindowed());
  Call(GUIHOST_SET_WINDOWED, 1);
  EXPECT_TRUE(module->IsWindowed());
}

}  // namespace
