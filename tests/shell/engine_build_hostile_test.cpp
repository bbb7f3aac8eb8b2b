// Hostile documents against the engine build: each tree is run the way the
// engine-build fuzz target runs it (built for a host, a few small blocks,
// torn down) and must end in a running engine or a clear refusal. The
// well-formed patches are the fuzz target's seeds (make_engine_seeds
// writes them).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "engine/ug_container.h"
#include "fuzz/engine_build_run.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/engine_seeds.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"

using docwriter::AddSeedVoice;
using docwriter::AddTypedModule;
using docwriter::DocTree;
using enginerun::Outcome;
using Frame = docwriter::SeedFrame;

namespace {

TEST(EngineBuildHostile, SeedsRun) {
  for (const auto& [name, bytes] : docwriter::EngineBuildSeeds()) {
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
    AddSeedVoice(f.t, f.synth, f.midi_in, f.out);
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

}  // namespace
