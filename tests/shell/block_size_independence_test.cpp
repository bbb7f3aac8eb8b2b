// Same input, same sound: the demo synth and a patch of the built module
// types, played through the plug-in by a host, give the same samples, bit
// for bit, whatever the host's block size (and so the engine's sub-block
// size). Notes, pitch bend, channel pressure and the sustain pedal land at
// arbitrary samples, also after the voices went quiet and were suspended.
//
// Not covered by design: a program change takes effect at the end of the
// sub-block it arrives in, so "Patch Select" program changes are left out of
// the played MIDI; host parameter writes carry no sample time (they land at
// a block start) and are made before the first block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::AddTypedModule;
using docwriter::DocTree;
using shelltest::Plugin;
using shelltest::Start;

constexpr int kFrames = 110250;  // 2.5 s at 44.1 kHz

struct TimedMidi {
  int frame;
  uint8_t status, data1, data2;
};

// Off the grid of every block size used, with voices reused, released,
// suspended and woken again, and a chord wider than the patch's voices.
const std::vector<TimedMidi> kPhrase = {
    {16317, 0x90, 64, 90},  {20011, 0x90, 67, 100},    {25555, 0xE0, 0x11, 0x50},
    {27001, 0xD0, 50, 0},   {30001, 0xB0, 64, 127},    {33333, 0x80, 64, 0},
    {36000, 0x90, 67, 0},   {40009, 0xB0, 64, 0},      {41117, 0xE0, 0x00, 0x40},
    {70123, 0x90, 60, 110}, {71003, 0xE0, 0x7F, 0x30}, {79999, 0x80, 60, 64},
    {95001, 0x90, 48, 80},  {95002, 0x90, 55, 81},     {95003, 0x90, 64, 82},
    {95517, 0x90, 71, 127}, {98001, 0xD0, 100, 0},     {103000, 0x80, 48, 0},
    {103001, 0x80, 55, 0},  {103013, 0x80, 64, 0},     {104111, 0x80, 71, 0},
};

// A phrase, its length and the host's blocks.
struct Performance {
  std::vector<TimedMidi> phrase;  // by frame
  int frames = kFrames;
};

// Renders the performance through a new effect at host blocks of the sizes
// in `blocks` (cycled), after announcing `max_block` as the largest block;
// returns the channels one after the other.
std::vector<float> Render(Plugin& p, const Performance& perf, const std::vector<int>& blocks,
                          int max_block) {
  AEffect* e = p.Create();
  EXPECT_NE(e, nullptr);
  if (!e) return {};
  Start(*p.host, e, 44100.0f, max_block);
  const int outs = e->numOutputs;
  const int ins = e->numInputs;
  const int frames = perf.frames;
  const std::vector<TimedMidi>& phrase = perf.phrase;
  std::vector<std::vector<float>> out(static_cast<size_t>(outs), std::vector<float>(frames));
  std::vector<float> silence(static_cast<size_t>(max_block), 0.0f);
  std::vector<float*> in_ptrs(static_cast<size_t>(ins), silence.data());
  std::vector<float*> out_ptrs(static_cast<size_t>(outs));
  std::vector<VstMidiEvent> events(phrase.size());
  std::vector<uint8_t> list(sizeof(VstEvents) + phrase.size() * sizeof(VstEvent*));
  size_t next = 0;
  size_t cycle = 0;
  for (int pos = 0; pos < frames;) {
    const int n = std::min(blocks[cycle++ % blocks.size()], frames - pos);
    auto* ev = reinterpret_cast<VstEvents*>(list.data());
    ev->numEvents = 0;
    for (; next < phrase.size() && phrase[next].frame < pos + n; ++next) {
      VstMidiEvent& m = events[next];
      std::memset(&m, 0, sizeof m);
      m.type = kVstMidiType;
      m.byteSize = sizeof m;
      m.deltaFrames = phrase[next].frame - pos;
      m.midiData[0] = static_cast<char>(phrase[next].status);
      m.midiData[1] = static_cast<char>(phrase[next].data1);
      m.midiData[2] = static_cast<char>(phrase[next].data2);
      ev->events[ev->numEvents++] = reinterpret_cast<VstEvent*>(&m);
    }
    if (ev->numEvents > 0) p.host->dispatch(e, effProcessEvents, 0, 0, ev);
    for (int c = 0; c < outs; ++c)
      out_ptrs[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data() + pos;
    e->processReplacing(e, in_ptrs.data(), out_ptrs.data(), n);
    pos += n;
  }
  p.host->close(e);
  std::vector<float> all;
  for (const auto& ch : out) all.insert(all.end(), ch.begin(), ch.end());
  return all;
}

// A host block size (or a cycle of them) and the largest block the host
// announced before.
struct HostBlocks {
  std::vector<int> blocks;
  int max_block;
};

// Blocks announced as the host's largest, so the engine's sub-block size
// follows them (1, 7, 16, 64, 63, 128), and blocks of 1 and 7 from a host
// that announced 512 and cuts its blocks smaller (as at automation points).
const std::vector<HostBlocks> kEveryBlockSize = {
    {{1}, 1},   {{7}, 7},   {{16}, 16},   {{64}, 64},   {{441}, 441},   {{4096}, 4096},
    {{1}, 512}, {{7}, 512}, {{128}, 128}, {{256}, 256}, {{1024}, 1024}, {{1, 4096, 7}, 4096}};

// Every block size from 1 to 1024 in turn, from a host that announced 1024.
HostBlocks EveryBlockSizeInACycle() {
  HostBlocks run{{}, 1024};
  for (int b = 1; b <= 1024; ++b) run.blocks.push_back(b);
  return run;
}

std::string Describe(const HostBlocks& run) {
  std::string text = "blocks";
  for (size_t i = 0; i < run.blocks.size() && i < 3; ++i)
    text += " " + std::to_string(run.blocks[i]);
  if (run.blocks.size() > 3) text += " ...";
  return text + " (largest " + std::to_string(run.max_block) + ")";
}

// Renders the performance at each of `runs` and compares with block 512.
void ExpectSameAtEveryBlockSize(Plugin& p, const Performance& perf = {kPhrase},
                                const std::vector<HostBlocks>& runs = kEveryBlockSize) {
  const std::vector<float> reference = Render(p, perf, {512}, 512);
  ASSERT_FALSE(reference.empty());
  float peak = 0.0f;
  for (float v : reference) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 0.01f) << "the phrase should sound";
  for (const HostBlocks& run : runs) {
    const std::vector<float> out = Render(p, perf, run.blocks, run.max_block);
    ASSERT_EQ(out.size(), reference.size());
    size_t first = 0;
    while (first < out.size() && std::memcmp(&out[first], &reference[first], sizeof(float)) == 0)
      ++first;
    EXPECT_EQ(first, out.size()) << Describe(run) << ": first differing sample "
                                 << first % static_cast<size_t>(perf.frames) << " of channel "
                                 << first / static_cast<size_t>(perf.frames);
  }
}

// Notes "KEY:START:LENGTH:VELOCITY" (seconds, channel 1) as a host places
// them: frames rounded to the nearest.
Performance Notes(const std::vector<std::array<double, 4>>& notes, double seconds) {
  Performance perf{{}, static_cast<int>(std::lround(seconds * 44100.0))};
  for (const auto& [key, start, length, velocity] : notes) {
    const auto k = static_cast<uint8_t>(key);
    perf.phrase.push_back(
        {static_cast<int>(std::lround(start * 44100.0)), 0x90, k, static_cast<uint8_t>(velocity)});
    perf.phrase.push_back({static_cast<int>(std::lround((start + length) * 44100.0)), 0x80, k, 64});
  }
  std::stable_sort(perf.phrase.begin(), perf.phrase.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });
  return perf;
}

// Random keys, velocities, starts and lengths (a fixed seed), overlapping.
// Many notes in a short time take voices that are released and still
// sounding, or quiet and about to be suspended.
Performance RandomNotes(uint32_t seed, int count, double seconds) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> key(24, 96), velocity(1, 127);
  std::uniform_real_distribution<double> start(0.0, seconds - 0.5), length(0.02, 0.4);
  std::vector<std::array<double, 4>> notes;
  for (int i = 0; i < count; ++i)
    notes.push_back({static_cast<double>(key(random)), start(random), length(random),
                     static_cast<double>(velocity(random))});
  return Notes(notes, seconds);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A knob like the demo's: a float patch parameter through "FloatToVolts".
int AddKnob(DocTree& t, int c, int handle, const char* name, float value) {
  const int m = t.AddModule(c, "PatchMemFloatIn", name, "ui_param_float_in2");
  t.AddPinFeaturePlug(m, 0, "Name", DR_IN, DT_TEXT, name);
  const int v = t.AddPinFeaturePlug(m, 1, "Value", DR_IN, DT_FLOAT, std::to_string(value));
  t.AddPinFeaturePlug(m, 2, "Animation Position", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(m, 3, "Min Value", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(m, 4, "Max Value", DR_IN, DT_FLOAT, "10");
  const int out = t.AddPlug(m, 5, "");
  t.AddPatchParameter(c, v, docwriter::FloatParameter(handle, name, {value}));
  const auto volts = AddTypedModule(t, c, "FloatToVolts", std::string(name) + " V");
  t.AddWire(c, out, volts[1]);
  return volts[2];
}

// Every module type that makes or shapes sound or control, in one patch:
// MIDI through "MIDI In"/"MIDI Adder2"/"MIDI Filter" to "Midi to CV"; two
// oscillators (saw, pulse with its width from an "8 Stage Env") cross-faded
// by aftertouch; "SV Filter" swept by the 8-stage envelope, then "1 Pole LP"
// and "1 Pole HP"; an "ADSR" scaled by velocity on a "VCA"; the voices
// meet in a "Voice Combiner" and leave through "Pan"; a "1 KHz Tone" at a
// low level on a second "VCA"; patch parameters through "FloatToVolts", a
// "Voltage To List", "Fixed Values", "Patch Select" and a "MIDI Out".
std::vector<uint8_t> EveryModuleDocument() {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int c = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(c, "IO Mod", "IO");
  const int midi = t.AddPort(c, io, "MIDI In", 0, 2);
  const int left = t.AddPort(c, io, "Left", 1, 5);
  const int right = t.AddPort(c, io, "Right", 1, 5);
  t.AddPlug(c, 1, "3");  // polyphony: the four-note chord steals a voice

  const int select = t.AddModule(c, "Patch Select", "Programs", "Ctl_PatchSel");
  t.AddPlug(select, 0, "-1");
  t.AddPlug(select, 1, "");
  t.AddPlug(select, 2, "");

  const auto midi_in = AddTypedModule(t, c, "MIDI In", "Device");
  const auto merge = AddTypedModule(t, c, "MIDI Adder2", "Merge");
  const auto filter_midi = AddTypedModule(t, c, "MIDI Filter", "Keys Only");
  const auto midi_out = AddTypedModule(t, c, "MIDI Out", "Nowhere");
  const auto cv = AddTypedModule(t, c, "Midi to CV", "Keys", {{9, "0.5"}});  // portamento
  const auto saw = AddTypedModule(t, c, "Oscillator", "Saw", {{2, "1"}});
  const auto pulse = AddTypedModule(t, c, "Oscillator", "Pulse", {{2, "4"}});
  const auto stages = AddTypedModule(t, c, "8 Stage Env", "Sweep");
  const auto xmix = AddTypedModule(t, c, "X-Mix", "Blend");
  const auto sv = AddTypedModule(t, c, "SV Filter", "Filter");
  const auto lp = AddTypedModule(t, c, "1 Pole LP", "Soften", {{1, "8"}});
  const auto hp = AddTypedModule(t, c, "1 Pole HP", "Thin", {{1, "2"}});
  const auto env = AddTypedModule(t, c, "ADSR", "Env", {{1, "2"}, {2, "4"}, {3, "5"}, {4, "3.5"}});
  const auto vca = AddTypedModule(t, c, "VCA", "Amp");
  const auto combine = AddTypedModule(t, c, "Voice Combiner", "Voices");
  const auto pan = AddTypedModule(t, c, "Pan", "Place", {{1, "1.5"}});
  const auto tone = AddTypedModule(t, c, "1 KHz Tone", "Tone");
  const auto tone_vca = AddTypedModule(t, c, "VCA", "Tone Amp", {{1, "1"}});
  const auto to_list = AddTypedModule(t, c, "Voltage To List", "Chooser");
  AddTypedModule(t, c, "Fixed Values", "Spare");
  const int level = AddKnob(t, c, 0, "Level", 6.0f);

  t.AddWire(c, midi, merge[1]);
  t.AddWire(c, midi_in[0], merge[1]);
  t.AddWire(c, merge[0], filter_midi[0]);
  t.AddWire(c, filter_midi[1], cv[0]);
  t.AddWire(c, filter_midi[1], midi_out[0]);
  t.AddWire(c, cv[4], saw[0]);
  t.AddWire(c, cv[4], pulse[0]);
  t.AddWire(c, cv[3], stages[0]);
  t.AddWire(c, cv[3], env[0]);
  t.AddWire(c, cv[5], env[5]);         // Velocity -> Overall Level
  t.AddWire(c, stages[18], pulse[1]);  // Signal Out -> Pulse Width
  t.AddWire(c, stages[18], sv[1]);     // -> Pitch
  t.AddWire(c, saw[3], xmix[0]);
  t.AddWire(c, pulse[3], xmix[1]);
  t.AddWire(c, cv[6], xmix[2]);  // Aftertouch -> Mix
  t.AddWire(c, cv[6], to_list[0]);
  t.AddWire(c, xmix[3], sv[0]);
  t.AddWire(c, sv[3], lp[0]);
  t.AddWire(c, lp[2], hp[0]);
  t.AddWire(c, hp[2], vca[0]);
  t.AddWire(c, env[6], vca[1]);
  t.AddWire(c, vca[2], combine[1]);
  t.AddWire(c, combine[0], pan[0]);
  t.AddWire(c, level, pan[4]);  // Volume
  t.AddWire(c, pan[2], left);
  t.AddWire(c, pan[3], right);
  t.AddWire(c, tone[0], tone_vca[0]);
  t.AddWire(c, tone_vca[2], right);

  docwriter::DocHeader header;
  header.flags = 1 | 2;  // synth, stereo
  header.program_count = 2;
  t.Module(c).program_names = {"One", "Two"};
  return docwriter::WriteDocument(t, root, header, 95710);
}

TEST(BlockSizeIndependence, TheDemoSoundsTheSameAtEveryHostBlockSize) {
  const std::vector<uint8_t> demo =
      ReadFile(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc");
  ASSERT_FALSE(demo.empty()) << "the demo patch is built with the plug-in";
  Plugin p(demo);
  ExpectSameAtEveryBlockSize(p);
}

// The demo's phrase as mvhost plays it, notes overlapping, and a random
// phrase at every block size from 1 to 1024 in turn.
TEST(BlockSizeIndependence, TheDemoSoundsTheSameForAnyPhraseAndAnyBlockCycle) {
  const std::vector<uint8_t> demo =
      ReadFile(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc");
  ASSERT_FALSE(demo.empty()) << "the demo patch is built with the plug-in";
  Plugin p(demo);
  {
    SCOPED_TRACE("60:0:0.4:100,64:0.37:0.5:90,67:1.01:0.3:120,72:1.5:1.0:110");
    ExpectSameAtEveryBlockSize(
        p,
        Notes({{60, 0, 0.4, 100}, {64, 0.37, 0.5, 90}, {67, 1.01, 0.3, 120}, {72, 1.5, 1.0, 110}},
              3.0));
  }
  {
    SCOPED_TRACE("random notes");
    ExpectSameAtEveryBlockSize(p, RandomNotes(20261218, 16, 4.0),
                               {EveryBlockSizeInACycle(), {{1}, 1}, {{64}, 64}});
  }
  {
    SCOPED_TRACE("crowded random notes");
    ExpectSameAtEveryBlockSize(p, RandomNotes(7, 48, 4.0),
                               {EveryBlockSizeInACycle(), {{1}, 1}, {{64}, 64}, {{441}, 441}});
  }
}

TEST(BlockSizeIndependence, APatchOfTheBuiltModulesSoundsTheSameAtEveryHostBlockSize) {
  Plugin p(EveryModuleDocument());
  ExpectSameAtEveryBlockSize(p);
}

}  // namespace
