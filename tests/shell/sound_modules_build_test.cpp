// The delay, filter, oscillator and envelope modules in documents played by
// the plug-in: a patch holding every one of them loads, builds and plays the
// same at any host block size; a loop through "Feedback Delay" builds and
// echoes once per sub-block, with "Delay Time Out" reporting that delay,
// and the same loop without it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/feedback_delay.h"
#include "engine/audio_master.h"
#include "fuzz/engine_build_run.h"
#include "modules/sources/delays/ug_feedback_delay.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocTree;

// Host input -> VCA "Mix" -> host output 0, Mix -> loop -> Mix; "Delay Time
// Out" of the feedback delay (when used) -> host output 1.
std::vector<uint8_t> LoopDocument(bool through_feedback_delay) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  // The direction flags of a pair are opposite: a host input is 0 on the container and 1 on the IO
  // Mod, which acts as its source inside. The outputs below are the other way round.
  const int in = t.AddIOPlug(synth, "In", 0, 5);
  const int in_inner = t.AddIOPlug(io, "In", 1, 5);
  t.Pair(in, in_inner);
  int outs[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = "Out " + std::to_string(k);
    const int o = t.AddIOPlug(synth, name, 1, 5);
    outs[k] = t.AddIOPlug(io, name, 0, 5);
    t.Pair(o, outs[k]);
  }
  // Signal, Volume, Output, Response Curve: 8 V linear.
  const auto mix = docwriter::AddTypedModule(t, synth, "VCA", "Mix", {{1, "8"}, {3, "1"}});
  t.AddWire(synth, in_inner, mix[0]);
  t.AddWire(synth, mix[2], outs[0]);
  // Both variants close the loop from Mix's output to its input and differ only in the module on
  // the way back. With a plain VCA there, host output 1 stays unwired.
  if (through_feedback_delay) {
    const auto fb =
        docwriter::AddTypedModule(t, synth, "Feedback Delay", "Loop", {}, "CFeedbackDelay");
    t.AddWire(synth, mix[2], fb[0]);
    // Mix's input now has two wires, the host's signal and the delayed one, so each echo passes
    // through Mix again.
    t.AddWire(synth, fb[1], mix[0]);
    t.AddWire(synth, fb[2], outs[1]);
  } else {
    const auto back = docwriter::AddTypedModule(t, synth, "VCA", "Back", {{1, "8"}, {3, "1"}});
    t.AddWire(synth, mix[2], back[0]);
    t.AddWire(synth, back[2], mix[0]);
  }
  return docwriter::WriteDocument(t, root, docwriter::DocHeader{}, 95710);
}

TEST(FeedbackDelayBuild, ALoopThroughItRunsWithOneSubBlockOfDelay) {
  shelltest::Plugin p(LoopDocument(true));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  // Messages about the patch appear on stderr while the effect starts, so the capture surrounds
  // just that call; an accepted loop prints nothing.
  testing::internal::CaptureStderr();
  shelltest::Start(*p.host, e, 44100.0f, 64);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const int sub = MvAudioMaster::ChooseSubBlockSize(64);
  std::vector<float> in(1024, 0.0f), out0(1024), out1(1024);
  // One impulse away from the start of the block: its echoes must keep the offset, at 5, 5 + sub,
  // 5 + 2 * sub.
  in[5] = 0.5f;
  for (int pos = 0; pos < 1024; pos += 64) {
    float* ip = in.data() + pos;
    float* op[2] = {out0.data() + pos, out1.data() + pos};
    e->processReplacing(e, &ip, op, 64);
  }
  // Each pass through the VCA scales by the same gain.
  ASSERT_GT(out0[5], 0.0f);
  // The impulse goes through Mix once before it is first heard, so output 5 holds 0.5 * gain. Echo
  // k has made k + 1 passes and is expected at 0.5 * gain^(k + 1), which for k = 1 is 0.5 * gain *
  // gain.
  const float gain = out0[5] / 0.5f;
  std::vector<size_t> echoes;
  for (size_t i = 0; i < out0.size(); ++i)
    if (std::fabs(out0[i]) > 1e-6f) echoes.push_back(i);
  // Guards the indexing below. Any sample above the threshold that lies between the expected
  // echoes would shift the list and fail the position check.
  ASSERT_GE(echoes.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(echoes[k], 5 + k * static_cast<size_t>(sub)) << k;
    EXPECT_NEAR(out0[echoes[k]], 0.5f * std::pow(gain, static_cast<float>(k + 1)), 1e-5f) << k;
  }
  // The delay is reported as one volt per millisecond, and a host sample of 1.0 is 10 V, hence the
  // factor 100 on seconds. A sub-block of 64 would give 64 / 44100 * 100, about 0.145.
  EXPECT_NEAR(out1[700], sub / 44100.0f * 100.0f, 1e-6f);
  p.host->close(e);
}

TEST(FeedbackDelayBuild, TheSameLoopWithoutItIsRefused) {
  shelltest::Plugin p(LoopDocument(false));
  AEffect* e = p.Create();
  // The instance is still made for a refused patch; the refusal shows up as a message during the
  // start, and the effect is closed as usual.
  ASSERT_NE(e, nullptr);
  testing::internal::CaptureStderr();
  shelltest::Start(*p.host, e, 44100.0f, 64);
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("This patch contains a FEEDBACK path"), std::string::npos) << reported;
  p.host->close(e);
}

// Host input -> Delay -> Delay2 -> "MIDI Adder(obsolete)" -> Moog Filter ->
// All Pass -> Parametric EQ -> VCA -> host output; the host input also gates
// a Multistage Env on the VCA, and a Phase Dist Osc is mixed in; the EQ's
// output loops back into the first delay through a Feedback Delay.
std::vector<uint8_t> EveryModuleDocument() {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int in = t.AddIOPlug(synth, "In", 0, 5);
  const int in_inner = t.AddIOPlug(io, "In", 1, 5);
  t.Pair(in, in_inner);
  const int o = t.AddIOPlug(synth, "Out", 1, 5);
  const int out = t.AddIOPlug(io, "Out", 0, 5);
  t.Pair(o, out);
  using docwriter::AddTypedModule;
  const auto delay = AddTypedModule(t, synth, "Delay", "Delay", {{3, "0.01"}, {4, "1"}});
  const auto delay2 =
      AddTypedModule(t, synth, "Delay2", "Delay2", {{1, "4"}, {3, "0.02"}, {5, "3"}});
  const auto old = AddTypedModule(t, synth, "MIDI Adder(obsolete)", "Old Delay", {{3, "0.005"}});
  const auto moog = AddTypedModule(t, synth, "Moog Filter", "Moog", {{1, "7"}, {2, "6"}});
  const auto ap = AddTypedModule(t, synth, "All Pass", "Phase");
  const auto eq = AddTypedModule(t, synth, "Parametric EQ", "EQ", {{5, "1"}});
  const auto pd = AddTypedModule(t, synth, "Phase Dist Osc", "PD", {{1, "3"}, {3, "1"}, {4, "5"}});
  const auto fb = AddTypedModule(t, synth, "Feedback Delay", "Loop", {}, "CFeedbackDelay");
  const auto env = AddTypedModule(t, synth, "Multistage Env", "Env", {}, "Ctl_Env_Edit");
  // AddTypedModule returns plug ids, so the module record is reached through one of its plugs. The
  // envelope's shape is text held by the module itself, not a plug default.
  docwriter::DocModule& env_module = t.Module(t.Plug(env[0]).module);
  env_module.value_type = DT_TEXT;
  env_module.texts = {"(0.01,1.0)S(0.02,0.6)(0.03,0.0)"};
  const auto vca = AddTypedModule(t, synth, "VCA", "Amp", {{3, "1"}});
  // Three signals meet at the first delay's input: the host's, the oscillator's and the loop's.
  t.AddWire(synth, in_inner, delay[0]);
  t.AddWire(synth, pd[2], delay[0]);
  t.AddWire(synth, fb[1], delay[0]);
  t.AddWire(synth, delay[2], delay2[0]);
  t.AddWire(synth, delay2[2], old[0]);
  t.AddWire(synth, old[2], moog[0]);
  t.AddWire(synth, moog[3], ap[0]);
  t.AddWire(synth, ap[3], eq[0]);
  // The EQ feeds both the way back and the VCA. The Feedback Delay is the only link that closes
  // this ring; a ring without one is refused, as the test above shows.
  t.AddWire(synth, eq[3], fb[0]);
  t.AddWire(synth, eq[3], vca[0]);
  // The same host input serves as audio for the delays and as the gate of the envelope, whose
  // output drives the VCA's Volume.
  t.AddWire(synth, in_inner, env[0]);
  t.AddWire(synth, env[2], vca[1]);
  t.AddWire(synth, vca[2], out);
  return docwriter::WriteDocument(t, root, docwriter::DocHeader{}, 95710);
}

TEST(SoundModulesBuild, APatchOfEveryModulePlaysTheSameAtAnyBlockSize) {
  const std::vector<uint8_t> doc = EveryModuleDocument();
  // A gate (0.5 = 5 V) from 100 to 1500, then rest.
  std::vector<float> input(6000, 0.0f);
  // The gate lasts 1400 frames, and the 4500 frames of silence after it let the release and the
  // delay tails be compared too.
  std::fill(input.begin() + 100, input.begin() + 1500, 0.5f);
  std::vector<std::vector<float>> outputs;
  // Every size stays within the 64 frames announced to Start. The mixed list puts block borders at
  // odd places, and the last one plays frame by frame.
  for (const std::vector<int>& sizes : {std::vector<int>{64}, {7, 64, 1, 33}, {1}}) {
    // A new instance for each list, so no delay line or filter state carries over from the run
    // before.
    shelltest::Plugin p(doc);
    AEffect* e = p.Create();
    ASSERT_NE(e, nullptr);
    testing::internal::CaptureStderr();
    shelltest::Start(*p.host, e, 44100.0f, 64);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    outputs.push_back(shelltest::RunBlocks(e, input, sizes));
    p.host->close(e);
  }
  const std::vector<float>& ref = outputs[0];
  // The reference is checked by itself first: three silent runs would also be equal, and the
  // energy bound rules that out.
  EXPECT_TRUE(std::all_of(ref.begin(), ref.end(), [](float v) { return std::isfinite(v); }));
  double energy = 0;
  for (float v : ref) energy += static_cast<double>(v) * v;
  EXPECT_GT(energy, 1.0);
  // Exact equality, with no tolerance: block borders must not change even the rounding of a
  // sample.
  EXPECT_EQ(outputs[1], ref);
  EXPECT_EQ(outputs[2], ref);
}

TEST(FeedbackDelayBuild, EachVoiceHasItsOwnPair) {
  // Keys -> phase-distortion oscillator -> Mix (its level from an envelope,
  // so it plays per voice), Mix -> Loop -> Mix, in a four-voice container.
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int midi = t.AddIOPlug(synth, "MIDI In", 0, 2);
  const int midi_in = t.AddIOPlug(io, "MIDI In", 1, 2);
  t.Pair(midi, midi_in);
  const int o = t.AddIOPlug(synth, "Out", 1, 5);
  const int out = t.AddIOPlug(io, "Out", 0, 5);
  t.Pair(o, out);
  // This sets the container's four voices, which the count of pairs at the end relies on.
  t.AddPlug(synth, 1, "4");
  const auto cv = docwriter::AddTypedModule(t, synth, "Midi to CV", "Keys");
  const auto pd = docwriter::AddTypedModule(t, synth, "Phase Dist Osc", "PD");
  const auto mix = docwriter::AddTypedModule(t, synth, "VCA", "Mix", {{1, "8"}, {3, "1"}});
  const auto fb =
      docwriter::AddTypedModule(t, synth, "Feedback Delay", "Loop", {}, "CFeedbackDelay");
  const auto env = docwriter::AddTypedModule(t, synth, "ADSR", "Env");
  t.AddWire(synth, midi_in, cv[0]);
  t.AddWire(synth, cv[3], env[0]);
  t.AddWire(synth, env[6], mix[1]);
  t.AddWire(synth, cv[4], pd[0]);
  t.AddWire(synth, pd[2], mix[0]);
  t.AddWire(synth, mix[2], fb[0]);
  t.AddWire(synth, fb[1], mix[0]);
  t.AddWire(synth, mix[2], out);
  std::vector<uint8_t> bytes = t.Write(root, 95710);
  bytes.insert(bytes.begin(), 0);  // format 95710
  int pairs = 0;
  // An ASSERT inside the lambda returns from the lambda only, and the test goes on. The checks
  // after the run still catch a callback that stopped early or was not called, since fewer than
  // four pairs are then counted.
  const auto r = enginerun::Run(bytes, [&](CContainer* tree) {
    CFeedbackDelay* module = nullptr;
    // The search goes one level down, into the containers directly below the top, which is where
    // "Loop" sits inside "Synth".
    for (CUG* m : tree->Modules())
      if (auto* c = DYNAMIC_DOWNCAST(CContainer, m))
        for (CUG* inner : c->Modules())
          if (auto* f = DYNAMIC_DOWNCAST(CFeedbackDelay, inner)) module = f;
    ASSERT_NE(module, nullptr);
    std::vector<const ug_feedback_delay_out*> seen;
    // The document has one module, but the engine clones its DSP object for the voices; the chain
    // starts at the module's own object and follows the clones.
    for (ug_base* u = module->GetDspObject(); u; u = u->NextClone()) {
      auto* in = dynamic_cast<ug_feedback_delay*>(u);
      ASSERT_NE(in, nullptr);
      ASSERT_NE(in->Partner(), nullptr);
      // The link must hold in both directions, and no output half may turn up twice: a shared half
      // would mix the echoes of different voices.
      EXPECT_EQ(in->Partner()->Partner(), in);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), in->Partner()), 0);
      seen.push_back(in->Partner());
      ++pairs;
    }
  });
  EXPECT_EQ(r.outcome, enginerun::Outcome::kRan) << (r.messages.empty() ? "" : r.messages[0]);
  // Four voices with one pair each.
  EXPECT_EQ(pairs, 4);
}

}  // namespace
