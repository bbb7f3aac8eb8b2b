// Other VST 2 plug-ins hosted inside the patch, end to end: the test
// halver inside the plug-in container must halve every sample exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "registry/vst_hosting/vst_wrapper.h"
#include "tools/docwriter/typed_modules.h"
#include "tools/docwriter/vst_plugin_record.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;
using shelltest::Plugin;
using shelltest::Start;

const std::string kHalverPath = std::string(MV_BINARY_DIR) + "/tests/plugins/vst_halver.so";

// "Synth": host channels 0 and 1 through a "VST Plugin" hosting `name` to
// outputs 0 and 1; with `bypass`, channel 0 also goes straight to output 2.
std::vector<uint8_t> HostingDocument(const std::string& name, bool bypass = false,
                                     docwriter::VstPluginRecord record = {}, bool midi = false,
                                     bool aligned = false) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int in0 = t.AddPort(synth, io, "In 0", 0, 5);
  const int in1 = t.AddPort(synth, io, "In 1", 0, 5);
  const int out0 = t.AddPort(synth, io, "Out 0", 1, 5);
  const int out1 = t.AddPort(synth, io, "Out 1", 1, 5);
  // With MIDI, the plug "MIDI Automation" is on.
  std::map<int, std::string> values;
  if (midi) values[7] = "1";
  if (aligned) values[6] = "1";  // "Data Alignment Fix"
  std::vector<int> plugs =
      docwriter::AddTypedModule(t, synth, "VST Plugin", "Hosted", values, "Ctl_VST_Plugin");
  const int vst = t.Plug(plugs[0]).module;
  // Two "Signal in" and two "Signal Out" plugs, in pin order.
  const int in_a = t.AddPlug(vst, 3, "0"), in_b = t.AddPlug(vst, 3, "0");
  const int out_a = t.AddPlug(vst, 4, ""), out_b = t.AddPlug(vst, 4, "");
  t.Module(vst).plugs = {plugs[0], plugs[1], plugs[2], in_a,     in_b,
                         out_a,    out_b,    plugs[3], plugs[4], plugs[5]};
  t.AddWire(synth, in0, in_a);
  t.AddWire(synth, in1, in_b);
  t.AddWire(synth, out_a, out0);
  t.AddWire(synth, out_b, out1);
  if (bypass) {
    const int out2 = t.AddPort(synth, io, "Out 2", 1, 5);
    t.AddWire(synth, in0, out2);
  }
  if (midi) {
    // Host MIDI into the hosted plug-in, its MIDI back to the host.
    const int midi_in = t.AddPort(synth, io, "MIDI In", 0, 2);
    const int midi_out = t.AddPort(synth, io, "MIDI Out", 1, 2);
    t.AddWire(synth, midi_in, plugs[0]);
    t.AddWire(synth, plugs[2], midi_out);
  }
  record.plugin_name = name;
  t.Module(vst).tail = docwriter::VstPluginRecordWriter(record);
  return docwriter::WriteDocument(t, root, DocHeader{}, 95710);
}

// The library's data folder gets the halver (under a sub-folder, as
// installed plug-ins usually are).
void InstallHalver(const Plugin& p) {
  const std::filesystem::path folder = std::filesystem::path(p.dir / "mv_vst") / "vst";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kHalverPath, folder / "vst_halver.so");
}

// Runs `channels` inputs (one signal each) in blocks of `block`; answers the
// outputs.
std::vector<std::vector<float>> RunChannels(AEffect* e, const std::vector<std::vector<float>>& in,
                                            int outputs, int block) {
  const size_t frames = in[0].size();
  std::vector<std::vector<float>> out(static_cast<size_t>(outputs),
                                      std::vector<float>(frames, 7.0f));
  for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), frames - pos));
    std::vector<float*> ip, op;
    for (auto& c : in) ip.push_back(const_cast<float*>(c.data()) + pos);
    for (auto& c : out) op.push_back(c.data() + pos);
    e->processReplacing(e, ip.data(), op.data(), n);
  }
  return out;
}

std::vector<float> Signal(size_t frames, float scale) {
  std::vector<float> s(frames);
  for (size_t i = 0; i < frames; ++i)
    s[i] = scale * static_cast<float>((i * 7919) % 2001) / 1000.0f - scale;
  return s;
}

TEST(HostedPlugin, HalverInsideThePatchHalvesExactlyAtAnyBlockSize) {
  for (int block : {64, 7, 500}) {
    Plugin p(HostingDocument("VST_HALVER.so"));
    InstallHalver(p);
    AEffect* e = p.Create();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->numInputs, 2);
    ASSERT_EQ(e->numOutputs, 2);
    Start(*p.host, e, 44100.0f, block);
    const std::vector<std::vector<float>> in = {Signal(1500, 0.9f), Signal(1500, -0.4f)};
    const auto out = RunChannels(e, in, 2, block);
    for (size_t c = 0; c < 2; ++c)
      for (size_t i = 0; i < in[c].size(); ++i)
        ASSERT_EQ(out[c][i], in[c][i] * 0.5f)
            << "block " << block << " channel " << c << " sample " << i;
    p.host->close(e);
  }
}

// The halver's bank: both programs as {name, gain, tone}, program 0 current.
std::vector<uint8_t> HalverBank(float gain0, float gain1) {
  std::vector<uint8_t> bank = {'M', 'v', 'H', 'b', 2, 0, 0, 0, 0, 0, 0, 0};
  const auto record = [&](const char* name, float gain) {
    std::vector<uint8_t> r(28 + 8, 0);
    std::memcpy(r.data(), name, std::strlen(name));
    std::memcpy(r.data() + 28, &gain, 4);
    const float tone = 0.25f;
    std::memcpy(r.data() + 32, &tone, 4);
    bank.insert(bank.end(), r.begin(), r.end());
  };
  record("Quarter", gain0);
  record("Other", gain1);
  return bank;
}

docwriter::VstPluginRecord HalverRecord(std::vector<uint8_t> bank) {
  docwriter::VstPluginRecord r;
  r.plugin_id = 0;
  r.chunks = true;
  r.param_count = 2;
  r.bank_chunk = std::move(bank);
  r.programs = {{"Quarter", {}, {}}, {"Other", {}, {}}};
  return r;
}

float OutputGain(const std::vector<uint8_t>& document) {
  Plugin p(document);
  InstallHalver(p);
  AEffect* e = p.Create();
  EXPECT_NE(e, nullptr);
  if (e == nullptr) return -1.0f;
  Start(*p.host, e, 44100.0f, 64);
  const std::vector<std::vector<float>> in = {std::vector<float>(64, 0.5f),
                                              std::vector<float>(64, 0.5f)};
  const auto out = RunChannels(e, in, 2, 64);
  p.host->close(e);
  return out[0][63] / 0.5f;
}

// With the alignment fix the plug-in always gets 32 samples; host blocks of
// whole 32-sample spans pass without delay.
TEST(HostedPlugin, AlignmentFixKeepsWhole32SampleSpansExact) {
  for (int block : {32, 64}) {
    Plugin p(HostingDocument("vst_halver.so", false, {}, false, true));
    InstallHalver(p);
    AEffect* e = p.Create();
    ASSERT_NE(e, nullptr);
    Start(*p.host, e, 44100.0f, block);
    const std::vector<std::vector<float>> in = {Signal(640, 0.9f), Signal(640, -0.4f)};
    const auto out = RunChannels(e, in, 2, block);
    for (size_t c = 0; c < 2; ++c)
      for (size_t i = 0; i < in[c].size(); ++i)
        ASSERT_EQ(out[c][i], in[c][i] * 0.5f)
            << "block " << block << " channel " << c << " sample " << i;
    p.host->close(e);
  }
}

TEST(HostedPlugin, StoredChunkIsAppliedOnLoadAndAHostileOneIsRefused) {
  EXPECT_EQ(
      OutputGain(HostingDocument("vst_halver.so", false, HalverRecord(HalverBank(0.25f, 0.5f)))),
      0.25f);
  // The plug-in refuses a chunk that is not its own; it keeps its defaults.
  std::vector<uint8_t> garbage(4000, 0xEE);
  EXPECT_EQ(OutputGain(HostingDocument("vst_halver.so", false, HalverRecord(garbage))), 0.5f);
  // A layout that does not match the plug-in (one program only) is not applied.
  docwriter::VstPluginRecord mismatched = HalverRecord(HalverBank(0.25f, 0.5f));
  mismatched.programs.resize(1);
  EXPECT_EQ(OutputGain(HostingDocument("vst_halver.so", false, mismatched)), 0.5f);
}

VstMidiEvent Midi(int delta, uint8_t a, uint8_t b, uint8_t c) {
  VstMidiEvent m{};
  m.type = kVstMidiType;
  m.byteSize = sizeof(VstMidiEvent);
  m.deltaFrames = delta;
  m.midiData[0] = static_cast<char>(a);
  m.midiData[1] = static_cast<char>(b);
  m.midiData[2] = static_cast<char>(c);
  return m;
}

// The halver sends every event back with the deltaFrames it received: what
// the host gets shows the timing and bytes the hosted plug-in saw.
TEST(HostedPlugin, HostMidiReachesTheHostedPluginAtItsSampleAndItsMidiComesBack) {
  Plugin p(HostingDocument("vst_halver.so", false, {}, true));
  InstallHalver(p);
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 512);
  std::vector<VstMidiEvent> events = {Midi(10, 0x90, 60, 100), Midi(300, 0x80, 60, 0),
                                      Midi(301, 0xC3, 5, 0x44), Midi(302, 0xF8, 0, 0)};
  std::vector<uint8_t> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
  auto* list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<VstInt32>(events.size());
  for (size_t i = 0; i < events.size(); ++i)
    list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
  p.host->dispatch(e, effProcessEvents, 0, 0, list);
  const std::vector<std::vector<float>> in = {std::vector<float>(1024, 0.0f),
                                              std::vector<float>(1024, 0.0f)};
  RunChannels(e, in, 2, 512);
  std::vector<std::pair<int, std::vector<uint8_t>>> got;
  for (const auto& block : p.host->midiFromPlugin)
    for (const VstMidiEvent& m : block)
      got.push_back({m.deltaFrames,
                     {uint8_t(m.midiData[0]), uint8_t(m.midiData[1]), uint8_t(m.midiData[2])}});
  // System messages never reach a hosted plug-in; a program change carries 0xFF.
  const std::vector<std::pair<int, std::vector<uint8_t>>> want = {
      {10, {0x90, 60, 100}}, {300, {0x80, 60, 0}}, {301, {0xC3, 5, 0xFF}}};
  EXPECT_EQ(got, want);
  p.host->close(e);
}

// The library named by its own document: the second load of the same file
// is refused instead of recursing; the bypass still plays.
// The halver's gain (parameter 0) follows controller 7 (high 7 bits) and 39
// (low 7 bits); its tone (parameter 1) is on controller 64.
TEST(HostedPlugin, MidiControllersMoveTheHostedParametersTheyAreAssignedTo) {
  docwriter::VstPluginRecord record = HalverRecord(HalverBank(0.5f, 0.5f));
  record.controller_words = {docwriter::VstControllerWord(7, 0),
                             docwriter::VstControllerWord(64, 0)};
  Plugin p(HostingDocument("vst_halver.so", false, record, true));
  InstallHalver(p);
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 64);
  std::vector<VstMidiEvent> events = {Midi(16, 0xB0, 7, 32), Midi(16, 0xB0, 39, 64),
                                      Midi(40, 0xB0, 64, 127)};
  std::vector<uint8_t> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
  auto* list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<VstInt32>(events.size());
  for (size_t i = 0; i < events.size(); ++i)
    list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
  p.host->dispatch(e, effProcessEvents, 0, 0, list);
  const std::vector<std::vector<float>> in = {std::vector<float>(64, 1.0f),
                                              std::vector<float>(64, 1.0f)};
  const auto out = RunChannels(e, in, 2, 64);
  EXPECT_EQ(out[0][15], 0.5f);
  // Gain from sample 16 on: 14-bit value (32 << 7 | 64) over 16256.
  EXPECT_EQ(out[0][16], static_cast<float>(32 * 128 + 64) / 16256.0f);
  p.host->close(e);
}

TEST(HostedPlugin, APatchHostingItsOwnLibraryIsRefusedNotRecursed) {
  Plugin p(HostingDocument("mv_vst.so", true));
  std::filesystem::create_directories(p.dir / "mv_vst");
  std::filesystem::create_symlink(p.dir / "mv_vst.so", p.dir / "mv_vst/mv_vst.so");
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 64);
  const std::vector<std::vector<float>> in = {Signal(128, 0.5f), Signal(128, 0.25f)};
  const auto out = RunChannels(e, in, 3, 64);
  EXPECT_EQ(out[2], in[0]);
  p.host->close(e);
}

TEST(HostedPlugin, MissingOrBrokenLibraryDisablesOnlyThatModule) {
  for (const std::string name : {"missing.so", "not_a_plugin.so", "../vst_halver.so"}) {
    Plugin p(HostingDocument(name, true));
    std::filesystem::create_directories(p.dir / "mv_vst");
    // A file by that name that is no library at all.
    if (name == "not_a_plugin.so") {
      FILE* f = std::fopen((p.dir / "mv_vst/not_a_plugin.so").c_str(), "w");
      std::fputs("not an ELF file", f);
      std::fclose(f);
    }
    AEffect* e = p.Create();
    ASSERT_NE(e, nullptr) << name;
    Start(*p.host, e, 44100.0f, 64);
    const std::vector<std::vector<float>> in = {Signal(256, 0.5f), Signal(256, 0.25f)};
    const auto out = RunChannels(e, in, 3, 64);
    // The bypass still plays; the hosted outputs are silent.
    EXPECT_EQ(out[2], in[0]) << name;
    for (float s : out[0]) ASSERT_EQ(s, 0.0f) << name;
    p.host->close(e);
  }
}

// Debian's own VST 2 plug-ins (dpf-plugins-vst), linked into the data folder.
const std::string kSystemPlugins = "/usr/lib/vst/";

void InstallSystemPlugin(const Plugin& p, const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(p.dir / "mv_vst") / "vst";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(kSystemPlugins + file, folder / file);
}

// The plug-in run directly, as a host runs it: the same rate, block size
// and parameter values, one call per `block` samples.
std::vector<float> RunDirect(const std::string& path, const std::vector<float>& values,
                             const std::vector<float>& in, int block) {
  VST_HostApp owner;
  VST_Wrapper w(&owner);
  EXPECT_EQ(w.Open(path), 0);
  if (!w.IsLoaded()) return {};
  AEffect* e = w.Effect();
  for (size_t i = 0; i < values.size(); ++i)
    e->setParameter(e, static_cast<VstInt32>(i), values[i]);
  w.SetSampleRate(44100.0f);
  w.SetBlockSize(block);
  w.Resume();
  w.SetSampleRate(44100.0f);
  w.SetBlockSize(block);
  std::vector<float> out(in.size(), 0.0f);
  for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
    float* ip = const_cast<float*>(in.data()) + pos;
    float* op = out.data() + pos;
    e->processReplacing(e, &ip, &op,
                        static_cast<VstInt32>(std::min<size_t>(block, in.size() - pos)));
  }
  w.Suspend();
  return out;
}

// MaFreeverb between the host's input and output, with parameter values
// kept in the document, gives the samples of MaFreeverb run directly.
TEST(HostedPlugin, MaFreeverbInsideThePatchGivesTheSamplesOfThePluginRunDirectly) {
  const std::string file = "MaFreeverb-vst.so";
  if (!std::filesystem::exists(kSystemPlugins + file)) GTEST_SKIP() << "dpf-plugins-vst missing";
  const std::vector<float> values = {0.7f, 0.2f, 0.8f, 0.3f};
  docwriter::VstPluginRecord record;
  record.param_count = 4;
  record.programs = {{"Default", values, {}}};
  const int host_block = 256;
  const int sub_block = MvAudioMaster::ChooseSubBlockSize(host_block);
  Plugin p(HostingDocument(file, false, record));
  InstallSystemPlugin(p, file);
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, host_block);
  std::vector<float> in = Signal(8192, 0.5f);
  for (size_t i = 2048; i < in.size(); ++i) in[i] = 0.0f;  // and the tail
  ASSERT_GE(e->numOutputs, 1);
  const auto out = RunChannels(e, {in, in}, e->numOutputs, host_block);
  p.host->close(e);
  const std::vector<float> direct = RunDirect(kSystemPlugins + file, values, in, sub_block);
  ASSERT_EQ(direct.size(), in.size());
  float level = 0.0f;
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[0][i], direct[i]) << "sample " << i;
    level = std::max(level, std::abs(direct[i]));
  }
  EXPECT_GT(level, 0.01f);
}

// Kars plays a note from the host at its sample, at the note's pitch.
TEST(HostedPlugin, KarsInsideThePatchPlaysHostNotesAtTheirSampleAndPitch) {
  const std::string file = "Kars-vst.so";
  if (!std::filesystem::exists(kSystemPlugins + file)) GTEST_SKIP() << "dpf-plugins-vst missing";
  Plugin p(HostingDocument(file, false, {}, true));
  InstallSystemPlugin(p, file);
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  const int block = 512;
  Start(*p.host, e, 44100.0f, block);
  const int note_at = 300;  // inside the second sub-block of the first host block
  std::vector<VstMidiEvent> events = {Midi(note_at, 0x90, 69, 127)};
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&events[0]);
  p.host->dispatch(e, effProcessEvents, 0, 0, &list);
  const auto out =
      RunChannels(e, {std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f)}, 2, block);
  p.host->close(e);
  for (int i = 0; i < note_at; ++i) ASSERT_EQ(out[0][static_cast<size_t>(i)], 0.0f) << i;
  float onset = 0.0f;
  for (int i = note_at; i < note_at + 64; ++i)
    onset = std::max(onset, std::abs(out[0][static_cast<size_t>(i)]));
  EXPECT_GT(onset, 0.0f);
  // Pitch: the lag of the strongest autocorrelation between 2 and 20 ms.
  const size_t from = 2048, length = 4096;
  double best = -1.0;
  int best_lag = 0;
  for (int lag = 88; lag < 882; ++lag) {
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
      sum += static_cast<double>(out[0][i]) * out[0][i + static_cast<size_t>(lag)];
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  ASSERT_GT(best, 0.0);
  EXPECT_NEAR(44100.0 / best_lag, 440.0, 440.0 * 0.02);
}

// A time record the hosted plug-in hands to its host reaches the outer host.
TEST(HostedPlugin, TheHostedPluginsSetTimeReachesTheOuterHost) {
  Plugin p(HostingDocument("vst_knobs.so"));
  const std::filesystem::path folder = std::filesystem::path(p.dir / "mv_vst") / "vst";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(MV_BINARY_DIR) + "/tests/plugins/vst_knobs.so",
                             folder / "vst_knobs.so");
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 64);
  RunChannels(e, {Signal(128, 0.5f), Signal(128, 0.5f)}, 2, 64);
  const auto calls = p.host->callsOf(audioMasterSetTime);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].ptr, nullptr);
  EXPECT_EQ(calls[0].effect, e);
  p.host->close(e);
}

// The plug-in hosting another copy of itself whose patch hosts nothing: the
// copy passes the host's audio through, so the outer patch does too.
TEST(HostedPlugin, ACopyOfThePluginWithAPatchThatHostsNothingPlaysInside) {
  Plugin p(HostingDocument("inner.so", true));
  const std::filesystem::path folder = std::filesystem::path(p.dir / "mv_vst") / "vst";
  std::filesystem::create_directories(folder);
  Plugin inner(shelltest::PassThroughDocument(2, DocHeader{}));
  std::filesystem::copy_file(inner.dir / "mv_vst.so", folder / "inner.so");
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 64);
  const std::vector<std::vector<float>> in = {Signal(640, 0.5f), Signal(640, -0.25f)};
  const auto out = RunChannels(e, in, 3, 64);
  p.host->close(e);
  EXPECT_EQ(out[2], in[0]);
  for (size_t c = 0; c < 2; ++c) EXPECT_EQ(out[c], in[c]) << "channel " << c;
}

}  // namespace
