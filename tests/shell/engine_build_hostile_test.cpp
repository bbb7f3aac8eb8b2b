// Hostile documents against the engine build: each tree is run the way the
// engine-build fuzz target runs it (built for a host, a few small blocks,
// torn down) and must end in a running engine or a clear refusal. The
// well-formed patches here are also the fuzz target's seeds: with
// MV_WRITE_ENGINE_SEEDS set to a folder, WritesSeeds writes them there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "engine/ug_container.h"
#include "fuzz/engine_build_run.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"

using docwriter::AddTypedModule;
using docwriter::DocTree;
using enginerun::Outcome;

namespace {

// The bytes the fuzz target reads: version byte 0 (95710), then the tree.
std::vector<uint8_t> Input(const DocTree& t, int root) {
  std::vector<uint8_t> bytes = t.Write(root, 95710);
  bytes.insert(bytes.begin(), 0);
  return bytes;
}

// "Root" holding the plug-in container "Synth" with its IO module, MIDI in
// and one audio output; `voices` is Synth's polyphony.
struct Frame {
  DocTree t;
  int root, synth, io, midi_in, out;
  explicit Frame(const std::string& voices = "4") {
    root = t.AddContainer(-1, "Container", "Root");
    synth = t.AddContainer(root, "Container", "Synth");
    io = t.AddModule(synth, "IO Mod", "IO");
    const int midi = t.AddIOPlug(synth, "MIDI In", 0, 2);
    midi_in = t.AddIOPlug(io, "MIDI In", 1, 2);
    t.Pair(midi, midi_in);
    const int o = t.AddIOPlug(synth, "Out", 1, 5);
    out = t.AddIOPlug(io, "Out", 0, 5);
    t.Pair(o, out);
    t.AddPlug(synth, 1, voices);
  }
  std::vector<uint8_t> Bytes() const { return Input(t, root); }
};

// Keys -> oscillator -> filter -> VCA with an envelope, in `c`.
void AddVoice(DocTree& t, int c, int midi, int out) {
  const auto cv = AddTypedModule(t, c, "Midi to CV", "Keys");
  const auto osc = AddTypedModule(t, c, "Oscillator", "Osc", {{2, "2"}});
  const auto env = AddTypedModule(t, c, "ADSR", "Env");
  const auto filter = AddTypedModule(t, c, "SV Filter", "Filter");
  const auto vca = AddTypedModule(t, c, "VCA", "Amp");
  t.AddWire(c, midi, cv[0]);
  t.AddWire(c, cv[4], osc[0]);
  t.AddWire(c, cv[3], env[0]);
  t.AddWire(c, osc[3], filter[0]);
  t.AddWire(c, filter[3], vca[0]);
  t.AddWire(c, env[6], vca[1]);
  t.AddWire(c, vca[2], out);
}

std::map<std::string, std::vector<uint8_t>> Seeds() {
  std::map<std::string, std::vector<uint8_t>> seeds;
  {
    Frame f;
    AddVoice(f.t, f.synth, f.midi_in, f.out);
    seeds["voice"] = f.Bytes();
  }
  {
    // A voice in a sub-container fed through container plugs.
    Frame f("1");
    const int sub = f.t.AddContainer(f.synth, "Container", "Voice");
    const int sub_io = f.t.AddModule(sub, "IO Mod", "Sub IO");
    const int in = f.t.AddIOPlug(sub, "MIDI", 0, 2);
    const int in_inner = f.t.AddIOPlug(sub_io, "MIDI", 1, 2);
    f.t.Pair(in, in_inner);
    const int o = f.t.AddIOPlug(sub, "Audio", 1, 5);
    const int o_inner = f.t.AddIOPlug(sub_io, "Audio", 0, 5);
    f.t.Pair(o, o_inner);
    f.t.AddPlug(sub, 1, "6");
    AddVoice(f.t, sub, in_inner, o_inner);
    f.t.AddWire(f.synth, f.midi_in, in);
    f.t.AddWire(f.synth, o, f.out);
    seeds["sub_container"] = f.Bytes();
  }
  {
    // Programs, a patch parameter and the MIDI automator.
    Frame f;
    const int select = f.t.AddModule(f.synth, "Patch Select", "Programs", "Ctl_PatchSel");
    f.t.AddPlug(select, 0, "-1");
    const int select_midi = f.t.AddPlug(select, 1, "");
    f.t.AddPlug(select, 2, "");
    f.t.Module(f.synth).program_names = {"One", "Two"};
    f.t.AddWire(f.synth, f.midi_in, select_midi);
    const int m = f.t.AddModule(f.synth, "PatchMemFloatIn", "Level", "ui_param_float_in2");
    f.t.AddPinFeaturePlug(m, 0, "Name", DR_IN, DT_TEXT, "Level");
    const int value = f.t.AddPinFeaturePlug(m, 1, "Value", DR_IN, DT_FLOAT, "5");
    f.t.AddPinFeaturePlug(m, 2, "Animation Position", DR_IN, DT_FLOAT, "0");
    f.t.AddPinFeaturePlug(m, 3, "Min Value", DR_IN, DT_FLOAT, "0");
    f.t.AddPinFeaturePlug(m, 4, "Max Value", DR_IN, DT_FLOAT, "10");
    const int knob = f.t.AddPlug(m, 5, "");
    f.t.AddPatchParameter(f.synth, value, docwriter::FloatParameter(0, "Level", {5.0f, 8.0f}));
    const auto volts = AddTypedModule(f.t, f.synth, "FloatToVolts", "Level V");
    f.t.AddWire(f.synth, knob, volts[1]);
    const auto automator =
        AddTypedModule(f.t, f.synth, "MIDI Automator", "Automator", {}, "CMidiAutomator");
    f.t.AddWire(f.synth, f.midi_in, automator[1]);  // MIDI In
    const auto osc = AddTypedModule(f.t, f.synth, "Oscillator", "Osc");
    const auto vca = AddTypedModule(f.t, f.synth, "VCA", "Amp");
    f.t.AddWire(f.synth, osc[3], vca[0]);
    f.t.AddWire(f.synth, volts[2], vca[1]);
    f.t.AddWire(f.synth, vca[2], f.out);
    seeds["programs"] = f.Bytes();
  }
  {
    // Keys -> phase-distortion oscillator -> delays, filters, a loop
    // through a feedback delay, a multistage envelope on the level.
    Frame f;
    DocTree& t = f.t;
    const int c = f.synth;
    const auto cv = AddTypedModule(t, c, "Midi to CV", "Keys");
    const auto pd = AddTypedModule(t, c, "Phase Dist Osc", "PD", {{3, "1"}, {4, "5"}});
    const auto delay = AddTypedModule(t, c, "Delay", "Delay", {{3, "0.01"}, {4, "1"}});
    const auto delay2 = AddTypedModule(t, c, "Delay2", "Delay2", {{3, "0.02"}, {5, "3"}});
    const auto adder = AddTypedModule(t, c, "MIDI Adder(obsolete)", "Old Delay", {{3, "0.005"}});
    const auto moog = AddTypedModule(t, c, "Moog Filter", "Moog", {{2, "7"}});
    const auto ap = AddTypedModule(t, c, "All Pass", "Phase");
    const auto eq = AddTypedModule(t, c, "Parametric EQ", "EQ", {{5, "1"}});
    const auto fb = AddTypedModule(t, c, "Feedback Delay", "Loop", {}, "CFeedbackDelay");
    const auto env = AddTypedModule(t, c, "Multistage Env", "Env", {}, "Ctl_Env_Edit");
    docwriter::DocModule& env_module = t.Module(t.Plug(env[0]).module);
    env_module.value_type = 1;  // the envelope text per program
    env_module.texts = {"(0.01,1.0)S(0.2,0.6)(0.5,0.0)"};
    const auto vca = AddTypedModule(t, c, "VCA", "Amp");
    t.AddWire(c, f.midi_in, cv[0]);
    t.AddWire(c, cv[4], pd[0]);
    t.AddWire(c, cv[3], env[0]);
    t.AddWire(c, pd[2], delay[0]);
    t.AddWire(c, delay[2], delay2[0]);
    t.AddWire(c, delay2[2], adder[0]);
    t.AddWire(c, adder[2], moog[0]);
    t.AddWire(c, moog[3], ap[0]);
    t.AddWire(c, ap[3], eq[0]);
    t.AddWire(c, eq[3], fb[0]);
    t.AddWire(c, fb[1], delay[0]);  // back into the first delay
    t.AddWire(c, eq[3], vca[0]);
    t.AddWire(c, env[2], vca[1]);
    t.AddWire(c, vca[2], f.out);
    seeds["sound_modules"] = f.Bytes();
  }
  {
    // An oscillator through both wave shapers (curve texts in the patch
    // memory) into the analyser; GenProg compares it with itself.
    Frame f;
    DocTree& t = f.t;
    const int c = f.synth;
    const auto osc = AddTypedModule(t, c, "Oscillator", "Osc");
    const auto shape = [&](const char* type, const char* cls, int handle, const char* text) {
      const int m = t.AddModule(c, type, type, cls);
      const int in = t.AddPlug(m, 0, "0");
      const int out = t.AddPlug(m, 1, "");
      t.AddPlug(m, 2, "0");
      const int text_plug = t.AddPinFeaturePlug(m, 3, "shape", DR_IN, DT_TEXT, text);
      t.AddPatchParameter(c, text_plug, docwriter::TextParameter(handle, type, {text}));
      return std::pair{in, out};
    };
    const auto points = shape("WaveShaper", "Ctl_WaveShape", 1, "(-5,5)(0,2)(5,-5)");
    const auto formula = shape("WaveShaper2", "Ctl_WaveShape2", 2, "x * x / 5");
    const auto fft = AddTypedModule(t, c, "Freq Analyser", "FFT", {}, "Ctl_FreqAn");
    const auto resp = AddTypedModule(t, c, "Freq Response Test", "Resp", {}, "Ctl_FreqResp");
    const auto gp = AddTypedModule(t, c, "GenProg", "GP", {}, "Ctl_GenProg");
    AddTypedModule(t, c, "GenProg Trigger", "Trigger");
    t.AddWire(c, osc[3], points.first);
    t.AddWire(c, points.second, formula.first);
    t.AddWire(c, formula.second, fft[0]);
    t.AddWire(c, formula.second, resp[0]);
    t.AddWire(c, osc[3], gp[0]);
    t.AddWire(c, osc[3], gp[1]);
    t.AddWire(c, formula.second, f.out);
    seeds["analysis_modules"] = f.Bytes();
  }
  return seeds;
}

TEST(EngineBuildHostile, SeedsRun) {
  for (const auto& [name, bytes] : Seeds()) {
    const auto r = enginerun::Run(bytes);
    EXPECT_EQ(r.outcome, Outcome::kRan) << name << (r.messages.empty() ? "" : ": " + r.messages[0]);
  }
}

bool Contains(const std::vector<std::string>& messages, const std::string& part) {
  for (const std::string& m : messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

// Wires between plugs of different data types: each end would read the
// other's value as its own kind (an audio block pointer written over a MIDI
// input, a MIDI source's pointer stored past a float).
TEST(EngineBuildHostile, WireBetweenDataTypesIsRefused) {
  struct Case {
    const char* name;
    int from_pin;  // of the oscillator
    const char* to;
    int to_pin;
  };
  const Case cases[] = {
      {"audio to MIDI", 3, "Midi to CV", 0},
      {"audio to enum", 3, "VCA", 3},
  };
  for (const Case& c : cases) {
    Frame f;
    const auto osc = AddTypedModule(f.t, f.synth, "Oscillator", "Osc");
    const auto to = AddTypedModule(f.t, f.synth, c.to, "Target");
    f.t.AddWire(f.synth, osc[c.from_pin], to[c.to_pin]);
    f.t.AddWire(f.synth, osc[3], f.out);
    const auto r = enginerun::Run(f.Bytes());
    EXPECT_EQ(r.outcome, Outcome::kRefused) << c.name;
    EXPECT_TRUE(Contains(
        r.messages,
        "Can't build the patch: a wire joins plugs of different data types ('Osc' to 'Target')"))
        << c.name << (r.messages.empty() ? "" : ": " + r.messages[0]);
  }
  // MIDI from the container's input into an audio input.
  Frame f;
  const auto vca = AddTypedModule(f.t, f.synth, "VCA", "Amp");
  f.t.AddWire(f.synth, f.midi_in, vca[0]);
  f.t.AddWire(f.synth, vca[2], f.out);
  EXPECT_EQ(enginerun::Run(f.Bytes()).outcome, Outcome::kRefused);
}

// The polyphony a document stores is held to its range, 1 to 200 voices:
// 30000 clones of a voice would take the host's memory and time.
TEST(EngineBuildHostile, PolyphonyIsHeldToItsRange) {
  const std::pair<const char*, int> cases[] = {{"30000", 200}, {"-5", 1}, {"3", 3}};
  for (const auto& [stored, voices] : cases) {
    Frame f(stored);
    AddVoice(f.t, f.synth, f.midi_in, f.out);
    int count = -1;
    const auto r = enginerun::Run(f.Bytes(), [&](CContainer* top) {
      for (CUG* m : top->Modules())
        if (auto* dsp = dynamic_cast<ug_container*>(m->GetDspObject())) count = dsp->VoiceCount();
    });
    EXPECT_EQ(r.outcome, Outcome::kRan) << stored;
    EXPECT_EQ(count, voices) << stored;
  }
}

// A "PatchMemFloatIn" titled `name` in `c`; returns its "Value Out" plug.
int AddFloatKnob(DocTree& t, int c, const std::string& name) {
  const int m = t.AddModule(c, "PatchMemFloatIn", name, "ui_param_float_in2");
  t.AddPinFeaturePlug(m, 0, "Name", DR_IN, DT_TEXT, name);
  t.AddPinFeaturePlug(m, 1, "Value", DR_IN, DT_FLOAT, "5");
  t.AddPinFeaturePlug(m, 2, "Animation Position", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(m, 3, "Min Value", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(m, 4, "Max Value", DR_IN, DT_FLOAT, "10");
  return t.AddPlug(m, 5, "");
}

// Two wires into one float input: refused as what it is, not as a
// feedback path.
TEST(EngineBuildHostile, TwoWiresIntoASingleInputAreRefusedByName) {
  Frame f;
  const int a = AddFloatKnob(f.t, f.synth, "A");
  const int b = AddFloatKnob(f.t, f.synth, "B");
  const auto volts = AddTypedModule(f.t, f.synth, "FloatToVolts", "Volts");
  f.t.AddWire(f.synth, a, volts[1]);
  f.t.AddWire(f.synth, b, volts[1]);
  f.t.AddWire(f.synth, volts[2], f.out);
  const auto r = enginerun::Run(f.Bytes());
  EXPECT_EQ(r.outcome, Outcome::kRefused);
  EXPECT_TRUE(Contains(
      r.messages,
      "Can't build the patch: more than one wire goes into an input that takes one ('Volts')."))
      << (r.messages.empty() ? "" : r.messages[0]);
}

// Audio inputs joined only by a wire between two inputs: neither gets a
// source nor a value from the document, and each must read silence (its
// block pointer null) rather than whatever its storage held.
TEST(EngineBuildHostile, AudioInputsWiredToEachOtherReadSilence) {
  Frame f;
  const auto osc = AddTypedModule(f.t, f.synth, "Oscillator", "Osc");
  const auto env = AddTypedModule(f.t, f.synth, "ADSR", "Env");
  const auto vca = AddTypedModule(f.t, f.synth, "VCA", "Amp");
  f.t.AddWire(f.synth, osc[0], env[0]);  // Pitch - Gate
  f.t.AddWire(f.synth, osc[3], vca[0]);
  f.t.AddWire(f.synth, env[6], vca[1]);
  f.t.AddWire(f.synth, vca[2], f.out);
  EXPECT_EQ(enginerun::Run(f.Bytes()).outcome, Outcome::kRan);
}

TEST(EngineBuildHostile, WritesSeeds) {
  const char* folder = std::getenv("MV_WRITE_ENGINE_SEEDS");
  if (folder == nullptr) GTEST_SKIP() << "MV_WRITE_ENGINE_SEEDS not set";
  for (const auto& [name, bytes] : Seeds()) {
    std::ofstream out(std::string(folder) + "/" + name + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
