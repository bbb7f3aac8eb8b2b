// The SoundFont modules in documents played by the plug-in: a patch with a
// "Soundfont Player" (bank file in the data folder) and a "Soundfont
// Oscillator" (bank embedded in the document) loads, builds and plays each
// note at its pitch and level; a missing bank is reported and plays
// silence; the banks are freed with the plug-in (ASan watches).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "modules/module_test_util.h"
#include "support/fluidsynth_render.h"
#include "support/sf2_writer.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::AddTypedModule;
using docwriter::DocTree;

constexpr double kRate = 44100.0;
constexpr int kFrames = 88064;  // 172 host blocks of 512
constexpr int kNoteOn = 1000;
constexpr int kNoteOff = 30000;
constexpr int kGateOn = 2000;

// Program 0 of bank 0: a looped sine of 100 samples at root key 60 (441 Hz
// at 44.1 kHz), amplitude 20000.
std::vector<uint8_t> SineBank() {
  sf2test::Sample s;
  s.data.resize(4000);
  for (size_t i = 0; i < s.data.size(); ++i)
    s.data[i] =
        static_cast<int16_t>(std::lrint(20000.0 * std::sin(2 * std::numbers::pi * i / 100)));
  s.loop_start = 1000;
  s.loop_end = 4000;
  return sf2test::Write(sf2test::OneSampleBank(s, {{54, 1}}));
}

// Synth: "MIDI In" -> player -> Out 0 (4 voices); "In 0" gates the
// oscillator (Pitch 5 V: key 69) -> Out 1.
std::vector<uint8_t> SoundfontDocument(const std::string& player_bank,
                                       const std::string& osc_bank) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int midi = t.AddPort(synth, io, "MIDI In", 0, DT_MIDI);
  const int gate = t.AddPort(synth, io, "In 0", 0, DT_FSAMPLE);
  const int out0 = t.AddPort(synth, io, "Out 0", 1, DT_FSAMPLE);
  const int out1 = t.AddPort(synth, io, "Out 1", 1, DT_FSAMPLE);
  t.AddPlug(synth, 1, "4");
  const auto player = AddTypedModule(t, synth, "Soundfont Player", "SF", {}, "Ctl_SamplePlay2");
  docwriter::DocModule& player_module = t.Module(t.Plug(player[0]).module);
  player_module.value_type = DT_TEXT;
  player_module.texts = {player_bank};
  const auto osc = AddTypedModule(t, synth, "Soundfont Oscillator", "Osc", {}, "Cosc_sf");
  docwriter::DocModule& osc_module = t.Module(t.Plug(osc[0]).module);
  osc_module.value_type = DT_TEXT;
  osc_module.texts = {osc_bank};
  t.AddWire(synth, midi, player[0]);
  t.AddWire(synth, player[1], out0);
  t.AddWire(synth, gate, osc[3]);
  t.AddWire(synth, osc[6], out1);
  docwriter::DocHeader header;
  header.files.push_back({"embedded.sf2", SineBank()});
  return docwriter::WriteDocument(t, root, header, 95710);
}

struct Rendered {
  std::vector<float> player, osc;
  std::string messages;
};

// Note 64 on channel 1 from kNoteOn to kNoteOff, the gate high from
// kGateOn, in host blocks of 512.
Rendered Play(const std::vector<uint8_t>& document, bool bank_in_data_folder) {
  shelltest::Plugin p(document);
  if (bank_in_data_folder) {
    std::filesystem::create_directories(p.dir / "mv_vst");
    shelltest::WriteFile(p.dir / "mv_vst/piano.sf2", SineBank());
  }
  Rendered r;
  testing::internal::CaptureStderr();
  AEffect* e = p.Create();
  EXPECT_NE(e, nullptr);
  if (e == nullptr) {
    r.messages = testing::internal::GetCapturedStderr();
    return r;
  }
  shelltest::Start(*p.host, e, static_cast<float>(kRate), 512);
  r.messages = testing::internal::GetCapturedStderr();
  EXPECT_GE(e->numOutputs, 2);
  std::vector<float> in(kFrames, 0.0f), out0(kFrames), out1(kFrames);
  std::fill(in.begin() + kGateOn, in.end(), 0.5f);
  const struct {
    int frame;
    uint8_t status, key, velocity;
  } notes[] = {{kNoteOn, 0x90, 64, 100}, {kNoteOff, 0x80, 64, 0}};
  std::vector<float> spare(512);
  for (int pos = 0; pos < kFrames; pos += 512) {
    for (const auto& n : notes) {
      if (n.frame < pos || n.frame >= pos + 512) continue;
      VstMidiEvent m{};
      m.type = kVstMidiType;
      m.byteSize = sizeof m;
      m.deltaFrames = n.frame - pos;
      m.midiData[0] = static_cast<char>(n.status);
      m.midiData[1] = static_cast<char>(n.key);
      m.midiData[2] = static_cast<char>(n.velocity);
      VstEvents list{};
      list.numEvents = 1;
      list.events[0] = reinterpret_cast<VstEvent*>(&m);
      p.host->dispatch(e, effProcessEvents, 0, 0, &list);
    }
    std::vector<float*> ins(static_cast<size_t>(std::max(e->numInputs, 1)), spare.data());
    ins[0] = in.data() + pos;
    std::vector<float*> outs(static_cast<size_t>(e->numOutputs), spare.data());
    outs[0] = out0.data() + pos;
    outs[1] = out1.data() + pos;
    e->processReplacing(e, ins.data(), outs.data(), 512);
  }
  p.host->close(e);
  r.player = out0;
  r.osc = out1;
  return r;
}

double Cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

TEST(SoundfontDocument, BothModulesLoadTheirBanksAndPlay) {
  const Rendered r = Play(SoundfontDocument("piano.sf2", "embedded.sf2"), true);
  EXPECT_EQ(r.messages, "");
  ASSERT_EQ(r.player.size(), static_cast<size_t>(kFrames));
  // The player: silent before the note, key 64 four semitones above the
  // root at the sample's level, silent after the release.
  for (int n = 0; n < kNoteOn; ++n) ASSERT_EQ(r.player[n], 0.0f) << n;
  const std::span<const float> held = std::span<const float>(r.player).subspan(5000, 16384);
  EXPECT_NEAR(Cents(mvtest::MeasureFrequency(held, kRate, 8192), 441.0 * std::exp2(4.0 / 12)), 0.0,
              1.0);
  EXPECT_NEAR(mvtest::peakLevel(held), 0.25 * 20000 / 32768, 0.01);
  EXPECT_EQ(mvtest::peakLevel(std::span<const float>(r.player).subspan(kNoteOff + 20000)), 0.0);
  // The oscillator: nothing before its gate, then key 69 (5 V).
  for (int n = 0; n < kGateOn; ++n) ASSERT_EQ(r.osc[n], 0.0f) << n;
  const std::span<const float> gated = std::span<const float>(r.osc).subspan(6000, 16384);
  EXPECT_NEAR(Cents(mvtest::MeasureFrequency(gated, kRate, 8192), 441.0 * std::exp2(9.0 / 12)), 0.0,
              1.0);
  EXPECT_NEAR(mvtest::peakLevel(gated), 0.25 * 20000 / 32768, 0.01);
}

TEST(SoundfontDocument, AMissingBankIsReportedAndPlaysSilence) {
  const Rendered r = Play(SoundfontDocument("nothere.sf2", "embedded.sf2"), false);
  EXPECT_NE(r.messages.find("SF: Can't load file: nothere.sf2"), std::string::npos) << r.messages;
  ASSERT_EQ(r.player.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(mvtest::peakLevel(r.player), 0.0);
  EXPECT_GT(mvtest::peakLevel(r.osc), 0.1) << "the other module plays on";
}

// Three presets of looped sines at root key 60: bank 0 program 0 at 441 Hz,
// bank 0 program 5 at 882 Hz, bank 1 program 5 at 551.25 Hz.
std::vector<uint8_t> ThreePresetBank() {
  sf2test::Bank b;
  const int periods[] = {100, 50, 80};
  const uint16_t programs[] = {0, 5, 5}, banks[] = {0, 0, 1};
  for (uint16_t i = 0; i < 3; ++i) {
    sf2test::Sample s;
    s.name = "s" + std::to_string(i);
    s.data.resize(4000);
    for (size_t n = 0; n < s.data.size(); ++n)
      s.data[n] = static_cast<int16_t>(
          std::lrint(20000.0 * std::sin(2 * std::numbers::pi * n / periods[i])));
    s.loop_start = 1600;
    s.loop_end = 4000;
    b.samples.push_back(s);
    b.instruments.push_back({s.name, {{{54, 1}, {53, i}}}});
    b.presets.push_back({s.name, programs[i], banks[i], {{{41, i}}}});
  }
  return sf2test::Write(b);
}

// A player whose control holds `value` (the bank's name and, optionally,
// the channel choices) and whose plugs hold `plugs` (by plug number).
std::vector<uint8_t> PlayerDocument(const std::string& value,
                                    const std::map<int, std::string>& plugs) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int midi = t.AddPort(synth, io, "MIDI In", 0, DT_MIDI);
  const int out0 = t.AddPort(synth, io, "Out 0", 1, DT_FSAMPLE);
  t.AddPlug(synth, 1, "4");
  const auto player = AddTypedModule(t, synth, "Soundfont Player", "SF", plugs, "Ctl_SamplePlay2");
  docwriter::DocModule& player_module = t.Module(t.Plug(player[0]).module);
  player_module.value_type = DT_TEXT;
  player_module.texts = {value};
  t.AddWire(synth, midi, player[0]);
  t.AddWire(synth, player[1], out0);
  docwriter::DocHeader header;
  header.files.push_back({"three.sf2", ThreePresetBank()});
  return docwriter::WriteDocument(t, root, header, 95710);
}

// Plays `midi` (frame, status, data 1, data 2) in host blocks of 512;
// returns output 0.
std::vector<float> PlayMidi(const std::vector<uint8_t>& document,
                            const std::vector<std::array<int, 4>>& midi, int frames) {
  shelltest::Plugin p(document);
  AEffect* e = p.Create();
  EXPECT_NE(e, nullptr);
  if (e == nullptr) return {};
  shelltest::Start(*p.host, e, static_cast<float>(kRate), 512);
  std::vector<float> out0(frames);
  std::vector<float> spare(512);
  for (int pos = 0; pos < frames; pos += 512) {
    std::vector<VstMidiEvent> events;
    for (const auto& m : midi) {
      if (m[0] < pos || m[0] >= pos + 512) continue;
      VstMidiEvent v{};
      v.type = kVstMidiType;
      v.byteSize = sizeof v;
      v.deltaFrames = m[0] - pos;
      for (int i = 0; i < 3; ++i) v.midiData[i] = static_cast<char>(m[i + 1]);
      events.push_back(v);
    }
    if (!events.empty()) {
      std::vector<uint8_t> list(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
      auto* l = reinterpret_cast<VstEvents*>(list.data());
      l->numEvents = static_cast<int32_t>(events.size());
      for (size_t i = 0; i < events.size(); ++i)
        l->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
      p.host->dispatch(e, effProcessEvents, 0, 0, l);
    }
    std::vector<float*> ins(static_cast<size_t>(std::max(e->numInputs, 1)), spare.data());
    std::vector<float*> outs(static_cast<size_t>(e->numOutputs), spare.data());
    outs[0] = out0.data() + pos;
    const int n = std::min(512, frames - pos);
    e->processReplacing(e, ins.data(), outs.data(), n);
  }
  p.host->close(e);
  return out0;
}

double HeldFrequency(const std::vector<float>& x) {
  if (x.size() < 30000 || mvtest::peakLevel(std::span<const float>(x).subspan(5000)) < 0.01)
    return 0.0;
  return mvtest::MeasureFrequency(std::span<const float>(x).subspan(5000, 16384), kRate, 8192);
}

// Which preset plays after a program change (and bank select) from the
// host, also in the first block, after the choices the control stores, or
// after the "Bank" and "Patch" values of a document whose control names
// only its file, compared with FluidSynth's choice for the same bank,
// program and notes. A program the bank lacks plays nothing (FluidSynth
// would fall back to another preset).
TEST(SoundfontDocument, ProgramChoicesPlayThePresetFluidSynthPlays) {
  const std::string selections =
      ",  1   5 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,"
      "  0   0 1,128   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,";
  const std::string bank_path =
      ::testing::TempDir() + "mv_three_" + std::to_string(getpid()) + ".sf2";
  shelltest::WriteFile(bank_path, ThreePresetBank());
  constexpr int kBankPlug = 3, kPatchPlug = 4;
  struct Case {
    const char* what;
    std::string value;
    std::map<int, std::string> plugs;
    std::vector<std::array<int, 4>> midi;   // ours
    std::vector<std::array<int, 4>> fluid;  // FluidSynth's: the same choice by MIDI
    double hz;
  };
  const std::array<int, 4> note = {1000, 0x90, 60, 100};
  const Case cases[] = {
      {"no choice", "three.sf2", {}, {note}, {note}, 441.0},
      {"program change in the first sample",
       "three.sf2",
       {},
       {{0, 0xC0, 5, 0}, note},
       {{0, 0xC0, 5, 0}, note},
       882.0},
      {"bank select and program change in the first sample",
       "three.sf2",
       {},
       {{0, 0xB0, 0, 1}, {0, 0xC0, 5, 0}, note},
       {{0, 0xB0, 0, 1}, {0, 0xC0, 5, 0}, note},
       551.25},
      {"program change later in the first block",
       "three.sf2",
       {},
       {{300, 0xC0, 5, 0}, note},
       {{300, 0xC0, 5, 0}, note},
       882.0},
      {"program change later",
       "three.sf2",
       {},
       {{600, 0xC0, 5, 0}, note},
       {{600, 0xC0, 5, 0}, note},
       882.0},
      {"the control's stored choice",
       "three.sf2" + selections,
       {},
       {note},
       {{0, 0xB0, 0, 1}, {0, 0xC0, 5, 0}, note},
       551.25},
      {"the document's Patch value",
       "three.sf2",
       {{kPatchPlug, "5"}},
       {note},
       {{0, 0xC0, 5, 0}, note},
       882.0},
      {"the document's Bank and Patch values",
       "three.sf2",
       {{kBankPlug, "1"}, {kPatchPlug, "5"}},
       {note},
       {{0, 0xB0, 0, 1}, {0, 0xC0, 5, 0}, note},
       551.25},
      {"a program change in the first sample over the document's Patch value",
       "three.sf2",
       {{kPatchPlug, "5"}},
       {{0, 0xC0, 0, 0}, note},
       {{0, 0xC0, 5, 0}, {0, 0xC0, 0, 0}, note},
       441.0},
      {"a program the bank lacks", "three.sf2", {{kPatchPlug, "3"}}, {note}, {}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ours = PlayMidi(PlayerDocument(c.value, c.plugs), c.midi, 30000);
    EXPECT_NEAR(HeldFrequency(ours), c.hz, 0.01);
    if (c.fluid.empty() || !mvtest::HasFluidSynth()) continue;
    std::vector<std::pair<int64_t, uint32_t>> events;
    for (const auto& m : c.fluid)
      events.push_back({m[0], static_cast<uint32_t>(m[1] | m[2] << 8 | m[3] << 16)});
    events.push_back({29000, 0x80 | 60 << 8});
    const auto theirs = mvtest::RenderWithFluidSynth(mvtest::MidiFileAt44k(events), bank_path);
    ASSERT_GE(theirs.size(), 30000u);
    EXPECT_NEAR(HeldFrequency(std::vector<float>(theirs.begin(), theirs.begin() + 30000)), c.hz,
                0.01);
  }
  std::remove(bank_path.c_str());
}

}  // namespace
