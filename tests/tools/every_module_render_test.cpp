// A patch holding every module type the registry lists, played by mvhost
// through the plug-in (its document in the ".dat" file beside a link to the
// plug-in) from a short MIDI phrase. Each placed module's audio outputs are
// summed into the patch's sound and its MIDI outputs leave through the
// plug-in's MIDI output, so the render and the MIDI that reaches the host
// both match their references (tests/golden/every_module.wav and
// every_module_midi.txt, MV_UPDATE_GOLDEN=1 rewrites them). The WAVE,
// MIDI and SoundFont files that modules read are embedded in the document.
// A type that cannot be placed so is listed below with the reason, as is a
// placed one whose outputs are not heard.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/interface_object.h"
#include "engine/ug_base.h"
#include "engine/voice_list.h"
#include "registry/addons/module_info_plugin.h"
#include "registry/module_registry.h"
#include "support/audio_analysis.h"
#include "support/golden_audio.h"
#include "support/golden_text.h"
#include "support/plugin_document.h"
#include "support/process_runner.h"
#include "support/sf2_writer.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"
#include "tools/midi_bytes.h"
#include "tools/mvhost/wav_file.h"

namespace {

namespace fs = std::filesystem;
using docwriter::AddTypedModule;
using docwriter::DocTree;

const std::string kMvhost = std::string(MV_BINARY_DIR) + "/tools/mvhost/mvhost";
const std::string kPlugin = std::string(MV_BINARY_DIR) + "/mv_vst.so";

constexpr int kRate = 44100;
constexpr double kSeconds = 3.0;

// Types the patch does not hold, and why.
struct LeftOut {
  const char* id;
  const char* reason;
};
const LeftOut kLeftOut[] = {
    // No DSP half: they compute on the GUI thread from panel values, which
    // a render without the editor never changes.
    {"Bool Splitter", "GUI side only"},
    {"Bools to List", "GUI side only"},
    {"Control Group", "GUI side only"},
    {"Float To Bool", "GUI side only"},
    {"Image", "GUI side only"},
    {"Image to Frame", "GUI side only"},
    {"Increment", "GUI side only"},
    {"Increment2", "GUI side only"},
    {"Int to List", "GUI side only"},
    {"Joystick Image", "GUI side only"},
    {"List Entry2", "GUI side only"},
    {"List To Bools", "GUI side only"},
    {"Spring", "GUI side only"},
    {"System Command2", "GUI side only"},
    {"Text Entry2", "GUI side only"},
    {"Text To Float", "GUI side only"},
    {"Tinted Image", "GUI side only"},
    {"UiAnimationScaleDb", "GUI side only"},
    {"UiFloatScaler", "GUI side only"},
    {"PatchMemListIn_B", "GUI side only"},
    {"Panel Group", "panel layout, no DSP half"},
    {"Paged Group", "panel layout, no DSP half"},
    {"Sub Panel", "panel layout, no DSP half"},
    {"Line", "structure drawing, no DSP half"},
    {"Group", "structure drawing, no DSP half"},
    // Devices, files, processes, other libraries.
    {"Sound In", "a sound-card device"},
    {"Sound Out", "a sound-card device"},
    {"Audio Out", "writes a WAVE file or plays to a device"},
    {"Wave Recorder", "writes a WAVE file"},
    {"MIDI Recorder", "writes a Standard MIDI File"},
    {"OS Command", "starts a process"},
    {"VST Plugin", "hosts another plug-in library"},
    {"Plugin", "loads an add-on library"},
    {"MIDI In", "a MIDI device"},
    {"MIDI Out", "a MIDI device"},
    // Disabled by the engine when the patch is built ("This patch contains
    // an obsolete module, it will be disabled").
    {"Switch", "obsolete, disabled"},
    {"Switch2", "obsolete, disabled"},
    {"Button", "obsolete, disabled"},
    {"Z-Filter obsolete", "obsolete, disabled"},
    // Not reproducible by design.
    {"random", "seeded from the clock"},
    {"Thrasher", "seeded from the clock"},
    {"VoiceMonitor", "placed by the engine where a voice's sound leaves its voices"},
    // Made by the shell around every patch (so in every render).
    {"VST Input", "added by the plug-in shell"},
    {"VST Output", "added by the plug-in shell"},
};

// What feeds an input of a placed module.
enum class Feed { kSignal, kPitch, kGate, kVelocity, kLfo, kEnvelope, kMidi, kClock, kChoice };

// A placed type: its values by pin index, the feeds of its inputs by pin
// index (the first audio input with neither gets the signal, MIDI inputs
// get the MIDI), the document class when not the type's own, and why its
// outputs reach neither the sound nor the MIDI output when they do not.
// Spare plugs (auto-duplicating) are written once each and wired like the
// others.
struct Placed {
  const char* id;
  std::map<int, std::string> values = {};
  std::map<int, Feed> feeds = {};
  const char* cls = "";
  const char* unheard = nullptr;
  std::vector<std::string> texts = {};  // a text control's value per program
  double value = 0.0;                   // a value control's, in every program
};

// The files embedded in the document.
constexpr const char* kWaveFile = "tone.wav";
constexpr const char* kMidiFile = "phrase.mid";
constexpr const char* kBankFile = "bank.sf2";

// Why a placed module's outputs are not heard.
constexpr const char* kPanelOnly = "shows on the panel only";
constexpr const char* kPanelValue = "sends the value set on its panel, which a render never moves";

const Placed kPlaced[] = {
    {"ADSR", {{1, "1"}, {2, "4"}, {3, "5"}, {4, "3"}, {5, "10"}}, {{0, Feed::kGate}}},
    {"Slider", {}, {}, "Ctl_Slider", nullptr, {}, 4.0},
    {"Text Entry", {}, {}, "", kPanelValue},
    {"List Entry", {}, {}, "", kPanelValue},
    {"Level Adj", {}, {{1, Feed::kLfo}}},
    {"SV Filter", {{2, "7"}}, {{1, Feed::kEnvelope}}},
    {"VCA", {}, {{1, Feed::kEnvelope}}},
    {"Drum Trigger"},
    {"Delay", {{3, "0.01"}}},
    {"MIDI Adder(obsolete)", {{3, "0.005"}}},
    {"Clipper", {{1, "2"}, {2, "-1"}}},
    {"Monitor"},
    {"Filter2 obsolete", {}, {{1, Feed::kLfo}}},
    {"Filter obs", {{4, "1"}}, {{1, Feed::kLfo}}},
    {"Inverter"},
    {"Notesource", {}, {}, "", "has no outputs: it only plays its container's voices"},
    {"Controllers"},
    {"X-Mix", {}, {{1, Feed::kLfo}, {2, Feed::kEnvelope}}},
    {"Pan", {}, {{1, Feed::kLfo}}},
    {"Switch (1->Many)", {}, {{0, Feed::kChoice}}},
    {"Switch (Many->1)", {}, {{0, Feed::kChoice}}},
    {"Peak Follower"},
    {"Step Sequencer"},
    {"1 KHz Tone"},
    {"1 Pole HP", {{1, "7"}}},
    {"1 Pole LP", {{1, "3"}}},
    {"8 Stage Env", {{1, "2"}}, {{0, Feed::kGate}}},
    {"All Pass", {{2, "2"}}, {{1, Feed::kLfo}}},
    {"AND Gate", {}, {{1, Feed::kGate}}},
    {"Binary Counter", {{1, "0"}}, {{0, Feed::kClock}}},
    {"Ceil"},
    {"Comparator", {}, {{1, Feed::kLfo}}},
    {"Control Plugs", {}, {}, "", "has only a bare spare plug, for its panel controls"},
    {"Decade Counter", {{1, "0"}}, {{0, Feed::kClock}}},
    {"Delay2", {{3, "0.02"}}},
    {"Denormal Cleaner"},
    {"Denormal Detector",
     {},
     {},
     "",
     "reports denormal numbers on the panel; the patch makes none"},
    {"Divide", {{1, "4"}}},
    {"Drum Sequencer"},
    {"Feedback Delay"},
    {"Fixed Values", {{0, "3"}}, {}, "", "its spare output stays at 0 V as written here"},
    {"Float Adder"},
    {"Floor"},
    {"Freq Analyser", {}, {}, "", kPanelOnly},
    {"Freq Response Test", {}, {}, "", kPanelOnly},
    {"GenProg", {}, {{1, Feed::kSignal}}, "", kPanelOnly},
    {"GenProg Trigger"},
    {"KeyBoard", {}, {}, "", "sends the notes played on its panel"},
    {"LED Indicator", {}, {}, "", kPanelOnly},
    {"MIDI Adder2"},
    {"MIDI Automator", {}, {}, "CMidiAutomator", "sends controller changes made on the panel"},
    {"MIDI Automator Output", {}, {}, "", "sends controller changes made on the panel"},
    {"MIDI Filter", {{4, "60"}}},
    {"MIDI Monitor", {}, {}, "", kPanelOnly},
    {"Monostable", {{1, "0.1"}}, {{0, Feed::kClock}}},
    {"Moog Filter", {{2, "6"}}, {{1, Feed::kEnvelope}}},
    {"Multiply", {}, {{1, Feed::kLfo}}},
    {"Multistage Env",
     {{1, "10"}},
     {{0, Feed::kGate}},
     "Ctl_Env_Edit",
     nullptr,
     {"(0.01,1.0)S(0.2,0.6)(0.5,0.0)"}},
    // The files they read are embedded in the document.
    {"Wave Player", {{1, "5"}, {4, kWaveFile}}, {{0, Feed::kGate}}},
    {"Audio In", {{1, "6"}, {4, kWaveFile}, {5, "0"}}, {{0, Feed::kGate}}},
    {"MIDI Player", {{0, kMidiFile}, {1, "12"}}},
    {"Soundfont Player", {}, {}, "Ctl_SamplePlay2", nullptr, {kBankFile}},
    {"Soundfont Oscillator",
     {},
     {{3, Feed::kGate}, {4, Feed::kPitch}, {5, Feed::kVelocity}},
     "Cosc_sf",
     nullptr,
     {kBankFile}},
    {"Sample Player obsolete",
     {{2, kBankFile}},
     {},
     "",
     "obsolete: its outputs are silent by design"},
    {"NAND Gate", {}, {{1, Feed::kGate}}},
    {"NOR Gate", {}, {{1, Feed::kGate}}},
    {"NOT Gate", {}, {{0, Feed::kClock}}},
    {"OR Gate", {}, {{1, Feed::kGate}}},
    {"Oscillator", {{2, "2"}, {4, "0"}}, {{0, Feed::kPitch}, {1, Feed::kLfo}}},
    {"Parametric EQ", {{5, "1"}}, {{1, Feed::kLfo}}},
    {"Patch Mem - Text in", {}, {}, "", kPanelValue},
    {"Patch Select", {}, {}, "", "passes program changes on; the phrase has none"},
    {"Patch Parameter - Level Out", {}, {}, "", kPanelOnly},
    {"Peak Meter", {}, {}, "", kPanelOnly},
    {"Phase Dist Osc", {{3, "1"}, {4, "5"}}, {{0, Feed::kPitch}, {1, Feed::kEnvelope}}},
    {"Quantiser"},
    {"Rectifier"},
    {"Ring Modulator", {}, {{1, Feed::kLfo}}},
    {"Sample and Hold", {}, {{1, Feed::kClock}}},
    {"Shift Register", {{2, "0"}}, {{0, Feed::kClock}, {1, Feed::kGate}}},
    {"Step Counter", {{1, "0"}}, {{0, Feed::kClock}}},
    {"Step Counter2", {{1, "0"}}, {{0, Feed::kClock}}},
    {"Subtract", {}, {{1, Feed::kLfo}}},
    {"Trigger to MIDI", {}, {{0, Feed::kGate}, {1, Feed::kPitch}, {2, Feed::kVelocity}}},
    {"Voice Combiner"},
    {"Volt Meter", {}, {}, "", kPanelOnly},
    {"XOR Gate", {}, {{1, Feed::kGate}}},
    {"PatchMemListIn2", {}, {}, "", kPanelValue},
    {"VoltsToFloat", {}, {}, "", kPanelOnly},
    {"PatchMemFloatOut", {}, {}, "", kPanelOnly},
    {"PatchMemFloatOutB", {}, {}, "", kPanelOnly},
};

// Format 0, 500 ticks per quarter at 120 bpm: a tick is 1 ms. Notes,
// drums, controllers, pitch bend and pressure on channel 1.
mvtest::Bytes PhraseFile() {
  struct Ev {
    int ms;
    mvtest::Bytes bytes;
  };
  const std::vector<Ev> evs = {
      {100, {0x90, 60, 100}},     {300, {0xB0, 1, 64}},       {400, {0xE0, 0x00, 0x50}},
      {500, {0xD0, 90}},          {700, {0x90, 67, 80}},      {900, {0x80, 60, 0}},
      {1000, {0xB0, 7, 100}},     {1100, {0x90, 36, 127}},    {1150, {0x80, 36, 0}},
      {1200, {0x90, 38, 110}},    {1250, {0x80, 38, 0}},      {1300, {0x80, 67, 0}},
      {1500, {0x90, 72, 120}},    {1600, {0xE0, 0x7F, 0x7F}}, {2100, {0x80, 72, 0}},
      {2200, {0xE0, 0x00, 0x40}},
  };
  mvtest::Bytes body;
  int last = 0;
  for (const auto& e : evs) {
    mvtest::appendVarLen(body, static_cast<std::uint32_t>(e.ms - last));
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    last = e.ms;
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return mvtest::concat({mvtest::header(0, 1, 500), mvtest::chunk("MTrk", body)});
}

// A quarter second of a 330 Hz sine at half scale, 16-bit mono.
std::vector<uint8_t> ToneFile() {
  mvhost::AudioBuffer audio;
  audio.sampleRate = kRate;
  audio.channels = 1;
  for (int i = 0; i < kRate / 4; ++i)
    audio.samples.push_back(
        static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 330 * i / kRate)));
  return mvhost::encodeWav(audio, mvhost::SampleFormat::Pcm16);
}

// Program 0 of bank 0: a looped sine of 100 samples at root key 60.
std::vector<uint8_t> SineBank() {
  sf2test::Sample sample;
  sample.data.resize(4000);
  for (size_t i = 0; i < sample.data.size(); ++i)
    sample.data[i] =
        static_cast<int16_t>(std::lrint(20000.0 * std::sin(2 * std::numbers::pi * i / 100)));
  sample.loop_start = 1000;
  sample.loop_end = 4000;
  return sf2test::Write(sf2test::OneSampleBank(sample, {{54, 1}}));
}

// A container inside `parent` with a MIDI input fed from `midi`, an audio
// output into `audio_bus` and a MIDI output into `midi_bus`.
struct Box {
  int container, midi, audio_out, midi_out;
};
Box AddBox(DocTree& t, int parent, const std::string& title, int midi, int audio_bus, int midi_bus,
           const std::string& voices) {
  Box b;
  b.container = t.AddContainer(parent, "Container", title);
  const int io = t.AddModule(b.container, "IO Mod", title + " IO");
  const int in = t.AddIOPlug(b.container, "MIDI In", 0, DT_MIDI);
  b.midi = t.AddIOPlug(io, "MIDI In", 1, DT_MIDI);
  t.Pair(in, b.midi);
  const int out = t.AddIOPlug(b.container, "Out", 1, DT_FSAMPLE);
  b.audio_out = t.AddIOPlug(io, "Out", 0, DT_FSAMPLE);
  t.Pair(out, b.audio_out);
  const int mout = t.AddIOPlug(b.container, "MIDI Out", 1, DT_MIDI);
  b.midi_out = t.AddIOPlug(io, "MIDI Out", 0, DT_MIDI);
  t.Pair(mout, b.midi_out);
  t.AddPlug(b.container, 1, voices);
  t.AddWire(parent, midi, in);
  t.AddWire(parent, out, audio_bus);
  t.AddWire(parent, mout, midi_bus);
  return b;
}

// A type whose DSP object chooses the voices of its container.
bool IsNoteSource(const std::string& id) {
  const std::unique_ptr<ug_base> object(GetModuleRegistry().FindModule(id)->CreateDspObject());
  return dynamic_cast<const VoiceNoteSource*>(object.get()) != nullptr;
}

// The document: the plug-in container holds "Voices" (two voices,
// with the keys, a signal, an LFO, an envelope and a clock as feeds and
// every placed type but the note sources) and one container for each other
// note source (two on one level do not build). Audio outputs are summed
// into the one output, MIDI outputs into the plug-in's MIDI output. The
// outputs of type `cut` are left unwired (to show that it is heard).
std::vector<uint8_t> EveryModuleDocument(const std::string& cut = "") {
  testdoc::PluginDocument d;
  DocTree& t = d.t;
  const int patch = d.synth;
  const int patch_midi = d.Port("MIDI In", DR_IN, DT_MIDI);
  const int patch_out = d.Port("Out", DR_OUT, DT_FSAMPLE);
  const int patch_midi_out = d.Port("MIDI Out", DR_OUT, DT_MIDI);
  // Every container's sound through one linear VCA: the sum of many
  // full-level outputs scaled to below full scale.
  const auto mix = AddTypedModule(t, patch, "VCA", "Mix", {{1, "0.5"}, {3, "1"}});
  t.AddWire(patch, mix[2], patch_out);

  const Box synth = AddBox(t, patch, "Voices", patch_midi, mix[0], patch_midi_out, "2");
  const int c = synth.container;
  const int midi = synth.midi;
  const auto keys = AddTypedModule(t, c, "Midi to CV", "Keys");
  t.AddWire(c, midi, keys[0]);
  const auto saw = AddTypedModule(t, c, "Oscillator", "Signal", {{2, "1"}});
  t.AddWire(c, keys[4], saw[0]);
  const auto lfo = AddTypedModule(t, c, "Oscillator", "LFO", {{0, "1.5"}, {2, "0"}});
  const auto env = AddTypedModule(t, c, "ADSR", "Envelope", {{1, "1"}, {4, "3"}});
  t.AddWire(c, keys[3], env[0]);
  // A pulse wave at 110 Hz as a clock.
  const auto clock = AddTypedModule(t, c, "Oscillator", "Clock", {{0, "3"}, {2, "4"}});
  // A list choice stepping with the LFO, for the switches.
  const auto chooser = AddTypedModule(t, c, "Voltage To List", "Chooser");
  t.AddWire(c, lfo[3], chooser[0]);
  // A knob (a patch parameter) through "FloatToVolts" into the sound.
  const int knob = t.AddModule(c, "PatchMemFloatIn", "Knob", "ui_param_float_in2");
  t.AddPinFeaturePlug(knob, 0, "Name", DR_IN, DT_TEXT, "Knob");
  const int knob_value = t.AddPinFeaturePlug(knob, 1, "Value", DR_IN, DT_FLOAT, "3");
  t.AddPinFeaturePlug(knob, 2, "Animation Position", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(knob, 3, "Min Value", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(knob, 4, "Max Value", DR_IN, DT_FLOAT, "10");
  const int knob_out = t.AddPlug(knob, 5, "");
  t.AddPatchParameter(c, knob_value, docwriter::FloatParameter(0, "Knob", {3.0f}));
  const auto volts = AddTypedModule(t, c, "FloatToVolts", "Knob V");
  t.AddWire(c, knob_out, volts[1]);
  t.AddWire(c, volts[2], synth.audio_out);
  // Both wave shapers on the signal, their curves in the patch memory.
  int handle = 1;
  for (const auto& [type, cls, curve] :
       {std::tuple{"WaveShaper", "Ctl_WaveShape", "(-5,5)(0,2)(5,-5)"},
        std::tuple{"WaveShaper2", "Ctl_WaveShape2", "x * x / 5"}}) {
    const int m = t.AddModule(c, type, type, cls);
    const int in = t.AddPlug(m, 0, "0");
    const int out = t.AddPlug(m, 1, "");
    t.AddPlug(m, 2, "0");
    const int text = t.AddPinFeaturePlug(m, 3, "shape", DR_IN, DT_TEXT, curve);
    t.AddPatchParameter(c, text, docwriter::TextParameter(handle++, type, {curve}));
    t.AddWire(c, saw[3], in);
    if (cut != type) t.AddWire(c, out, synth.audio_out);
  }

  const std::map<Feed, int> feeds = {
      {Feed::kSignal, saw[3]},    {Feed::kPitch, keys[4]},  {Feed::kGate, keys[3]},
      {Feed::kVelocity, keys[5]}, {Feed::kLfo, lfo[3]},     {Feed::kEnvelope, env[6]},
      {Feed::kMidi, midi},        {Feed::kClock, clock[3]}, {Feed::kChoice, chooser[1]}};
  const Module_Registry& registry = GetModuleRegistry();
  for (const Placed& p : kPlaced) {
    const Module_Info* type = registry.FindModule(p.id);
    // A note source plays in a container of its own, from the MIDI alone.
    const bool own_box = IsNoteSource(p.id);
    const Box box = own_box ? AddBox(t, patch, std::string(p.id) + " Box", patch_midi, mix[0],
                                     patch_midi_out, "1")
                            : synth;
    const int in = box.container;
    std::vector<int> plugs = AddTypedModule(t, in, p.id, p.id, p.values, p.cls);
    if (plugs.empty()) continue;  // nothing to wire
    const int module = t.Plug(plugs[0]).module;
    if (p.value != 0.0) t.Module(module).doubles.assign(128, p.value);
    if (!p.texts.empty()) {
      t.Module(module).value_type = DT_TEXT;
      t.Module(module).texts = p.texts;
    }
    // The plug of each pin, in pin order: the fixed plugs as written, one
    // spare for each auto-duplicating pin.
    const InterfaceObjectArray& pins = type->GetPins();
    std::vector<int> plug_of(pins.size());
    for (size_t i = 0, k = 0; i < pins.size(); ++i)
      plug_of[i] =
          pins[i].GetFlags() & (IO_AUTODUPLICATE | IO_BARE)
              ? t.AddPlug(module, static_cast<int>(i),
                          p.values.count(static_cast<int>(i)) ? p.values.at(static_cast<int>(i))
                                                              : pins[i].GetDefault())
              : plugs[k++];
    bool signal_fed = own_box;
    for (size_t i = 0; i < pins.size(); ++i) {
      const InterfaceObject& pin = pins[i];
      const int plug = plug_of[i];
      const bool audio = pin.GetDataType() == DT_FSAMPLE;
      const bool midi_plug = pin.GetDataType() == DT_MIDI;
      if (pin.GetDirection() == DR_IN) {
        auto feed = p.feeds.find(static_cast<int>(i));
        if (feed != p.feeds.end() && !own_box) {
          t.AddWire(in, feeds.at(feed->second), plug);
        } else if (audio && !signal_fed && p.values.count(static_cast<int>(i)) == 0) {
          t.AddWire(in, saw[3], plug);
          signal_fed = true;
        } else if (midi_plug) {
          t.AddWire(in, box.midi, plug);
        }
      } else if (pin.GetDirection() == DR_OUT && cut != p.id) {
        if (audio) t.AddWire(in, plug, box.audio_out);
        if (midi_plug) t.AddWire(in, plug, box.midi_out);
      }
    }
  }

  d.header.files = {{kWaveFile, ToneFile()}, {kMidiFile, PhraseFile()}, {kBankFile, SineBank()}};
  d.header.flags = 1;  // synth
  d.header.program_count = 1;
  t.Module(patch).program_names = {"Every Module"};
  return d.Write();
}

struct Render {
  std::vector<float> mono;
  std::string midi;  // mvhost's MIDI lines
  std::string err;
};

// Plays the document through the plug-in: a link to it with the document
// beside it, in a folder of its own.
Render RenderDocument(const std::vector<uint8_t>& doc) {
  Render out;
  char name[] = "/tmp/every_module_XXXXXX";
  if (mkdtemp(name) == nullptr) return out;
  const fs::path dir = name;
  const fs::path plugin = dir / "every_module.so";
  fs::create_symlink(kPlugin, plugin);
  mvhost::writeFileBytes((dir / "every_module.dat").string(), doc);
  mvhost::writeFileBytes((dir / "phrase.mid").string(), PhraseFile());
  const std::string wav = (dir / "out.wav").string();
  auto r = mvtest::runProcess({kMvhost, plugin.string(), "--midi", (dir / "phrase.mid").string(),
                               "--seconds", "3", "--out", wav, "--print-midi"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  if (r.exitCode == 0) {
    const auto audio = mvhost::readWav(mvhost::readFileBytes(wav, 1u << 28));
    EXPECT_EQ(audio.sampleRate, kRate);
    out.mono = mvtest::channelOf(audio.samples, audio.channels, 0);
  }
  out.midi = r.out;
  out.err = r.err;
  fs::remove_all(dir);
  return out;
}

TEST(EveryModuleRender, EveryRegisteredTypeIsPlacedOrListed) {
  std::set<std::string> known;
  for (const Placed& p : kPlaced) EXPECT_TRUE(known.insert(p.id).second) << p.id << " twice";
  for (const LeftOut& l : kLeftOut) EXPECT_TRUE(known.insert(l.id).second) << l.id << " twice";
  // The patch's frame.
  known.insert({"Midi to CV", "Container", "IO Mod", "Voltage To List", "PatchMemFloatIn",
                "FloatToVolts", "WaveShaper", "WaveShaper2"});
  for (const auto& [id, type] : GetModuleRegistry().Types()) {
    if (dynamic_cast<const Module_Info_Plugin*>(type.get()) != nullptr) continue;  // add-ons
    EXPECT_EQ(known.count(id), 1u) << "\"" << id << "\" is neither placed nor listed";
  }
  for (const LeftOut& l : kLeftOut) {
    const Module_Info* type = GetModuleRegistry().FindModule(l.id);
    ASSERT_NE(type, nullptr) << l.id;
    // "GUI side only" and layout types have no DSP half, the others have one.
    const bool gui_only = std::string(l.reason).find("DSP half") != std::string::npos ||
                          std::string(l.reason) == "GUI side only";
    EXPECT_EQ(type->GetDspCreator() == nullptr, gui_only) << l.id;
  }
}

class EveryModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { render_ = RenderDocument(EveryModuleDocument()); }
  void SetUp() override {
    if (render_.mono.empty()) GTEST_SKIP() << "the patch did not render";
  }
  static inline Render render_;
};

// It builds and plays without a message (no module refused or disabled, no
// sample that is not a number), loud but below full scale.
TEST_F(EveryModule, PlaysWithoutAMessage) {
  EXPECT_EQ(render_.err, "");
  ASSERT_EQ(render_.mono.size(), static_cast<size_t>(kSeconds * kRate));
  EXPECT_GT(mvtest::peakLevel(render_.mono), 0.2);
  EXPECT_LT(mvtest::peakLevel(render_.mono), 1.0);
  EXPECT_GT(std::count(render_.midi.begin(), render_.midi.end(), '\n'), 100);
}

// The render and the MIDI sent to the host as they were when the references
// were taken: a change in any placed module's arithmetic or timing shows.
TEST_F(EveryModule, MatchesItsReferenceRender) {
  EXPECT_TRUE(testsupport::MatchesGoldenAudio(render_.mono, kRate, "every_module"));
  EXPECT_TRUE(testsupport::MatchesGoldenText(render_.midi, "every_module_midi"));
}

// Each module that is not listed as unheard is heard: the render without its
// outputs differs from the full one beyond the reference limits (or sends
// other MIDI). Checked for every such module once; here for a few, each in
// another part of the patch.
TEST_F(EveryModule, LeavingOutOneModuleShowsInTheRender) {
  const testsupport::AudioLimits limits = testsupport::kReferenceRenderLimits;
  for (const char* id :
       {"Moog Filter", "Decade Counter", "Drum Trigger", "WaveShaper2", "Soundfont Oscillator"}) {
    const Render r = RenderDocument(EveryModuleDocument(id));
    ASSERT_EQ(r.mono.size(), render_.mono.size()) << id;
    double peak = 0.0, sum = 0.0;
    for (size_t i = 0; i < r.mono.size(); ++i) {
      const double d = std::fabs(static_cast<double>(r.mono[i]) - render_.mono[i]);
      peak = std::max(peak, d);
      sum += d * d;
    }
    const double rms = std::sqrt(sum / static_cast<double>(r.mono.size()));
    EXPECT_TRUE(peak > limits.peak || rms > limits.rms) << id << ": " << peak << ", " << rms;
  }
  EXPECT_NE(RenderDocument(EveryModuleDocument("MIDI Filter")).midi, render_.midi);
}

}  // namespace
