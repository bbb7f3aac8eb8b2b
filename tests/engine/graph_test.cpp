// Whole graphs through the harness: output independent of the host block
// size, events acting at their sample, adders, smart outputs.
#include <gtest/gtest.h>

#include "engine/mv_exception.h"
#include "modules/control/math_logic/ug_adder.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Builds small module graphs in a GraphHarness, runs them in host blocks of chosen sizes, and
// compares what the probes recorded: the samples and the state changes with their time stamps.
// Each case adds modules, connects them, places probes, calls Start and then Run; steps can be
// scheduled before or after Start. The cases share one rule, that results depend on sample time
// and not on how the host cuts it into blocks. Float comparisons are mostly exact, so the order in
// which an adder sums its inputs is part of what is checked.
struct Recorded {
  std::vector<float> mix, stepped;
  std::vector<StateRecord> mix_states, stepped_states;
};

// signal -> pass, steps: both into one pass input (an adder) -> probe "mix";
// steps2 -> pass -> pass -> probe "stepped" (sleeps between steps)
Recorded RenderWeb(int max_block, const std::function<void(GraphHarness&)>& run) {
  GraphHarness h(max_block);
  auto* sig = h.Add<ug_test_signal>();
  auto* p1 = h.Add<ug_test_pass>();
  auto* steps = h.Add<ug_test_steps>();
  // Steps at 63 and 64 lie on either side of a 64-sample boundary, so the value -0.2 lasts for a
  // single sample.
  steps->initial_steps = {{0, 0.1f}, {63, -0.2f}, {64, 0.3f}, {777, 0.0f}, {1500, 0.4f}};
  auto* mixer = h.Add<ug_test_pass>();
  h.Connect(sig, 0, p1, 0);
  h.Connect(p1, 1, mixer, 0);
  h.Connect(steps, 0, mixer, 0);
  auto* mix = h.Probe(mixer, 1);
  // Every change on this branch is a smooth ramp of 37 samples, which begins and ends inside
  // blocks for most of the block sizes tried.
  auto* steps2 = h.Add<ug_test_steps>(smart_output::SMOOTH, 37);
  auto* q1 = h.Add<ug_test_pass>();
  auto* q2 = h.Add<ug_test_pass>();
  h.Connect(steps2, 0, q1, 0);
  h.Connect(q1, 1, q2, 0);
  auto* stepped = h.Probe(q2, 1);
  h.Start();
  steps2->Step(5, 0.5f, 37);
  steps2->Step(1000, -0.25f, 37);
  steps2->Step(2999, 0.125f, 37);
  run(h);
  return {mix->samples, stepped->samples, mix->states, stepped->states};
}

TEST(Graph, OutputDoesNotDependOnHostBlockSize) {
  constexpr int kTotal = 4000;
  const Recorded ref = RenderWeb(1024, [](GraphHarness& h) { h.Run(kTotal, 1024); });
  ASSERT_EQ(ref.mix.size(), static_cast<size_t>(kTotal));
  // The harness is built for 1024 each time, so only the host block changes. Sizes 1, 7 and 441
  // are not multiples of 64, so their block ends drift across any 64-sample grid.
  for (int block : {64, 100, 441, 1, 7}) {
    const Recorded r = RenderWeb(1024, [&](GraphHarness& h) { h.Run(kTotal, block); });
    EXPECT_EQ(r.mix, ref.mix) << block;
    EXPECT_EQ(r.stepped, ref.stepped) << block;
    EXPECT_EQ(r.mix_states, ref.mix_states) << block;
    EXPECT_EQ(r.stepped_states, ref.stepped_states) << block;
  }
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Recorded r =
        RenderWeb(1024, [&](GraphHarness& h) { h.RunRandom(kTotal, seed, 1, 1024); });
    EXPECT_EQ(r.mix, ref.mix) << seed;
    EXPECT_EQ(r.stepped, ref.stepped) << seed;
    EXPECT_EQ(r.stepped_states, ref.stepped_states) << seed;
  }
  // A scheduler that chose another sub-block size for another host computes
  // the same samples.
  for (int max_block : {64, 441, 4410}) {
    // Here the maximum block given to the harness changes as well, and only the samples are
    // compared, not the state records.
    const Recorded r = RenderWeb(max_block, [&](GraphHarness& h) { h.Run(kTotal, max_block); });
    EXPECT_EQ(r.mix, ref.mix) << max_block;
    EXPECT_EQ(r.stepped, ref.stepped) << max_block;
  }
  // Sanity: the mix is the signal plus the step value, to the sample.
  for (int t = 0; t < kTotal; ++t) {
    const float step = t < 63 ? 0.1f : t < 64 ? -0.2f : t < 777 ? 0.3f : t < 1500 ? 0.0f : 0.4f;
    // Exact equality holds because the adder does one float addition per sample, of the same two
    // values as here.
    ASSERT_EQ(ref.mix[t], ug_test_signal::At(t) + step) << t;
  }
}

TEST(Graph, EventActsExactlyAtItsSample) {
  for (int block : {1, 64, 100, 441}) {
    // The positions lie on and next to multiples of 64 and the 441-sample block end, where an
    // event could slip by one sample.
    for (int64_t k : {0, 1, 63, 64, 65, 127, 128, 440, 441, 1000}) {
      GraphHarness h(128);
      auto* steps = h.Add<ug_test_steps>();
      auto* pass = h.Add<ug_test_pass>();
      h.Connect(steps, 0, pass, 0);
      auto* probe = h.Probe(pass, 1);
      steps->initial_steps = {{k, 0.5f}};
      h.Start();
      h.Run(1200, block);
      // Looks at three samples before the event and three from it on, cut off at 0 for the first
      // two positions.
      for (int64_t t = std::max<int64_t>(0, k - 3); t < k + 3; ++t)
        ASSERT_EQ(probe->samples[t], t < k ? 0.0f : 0.5f) << "k " << k << " block " << block;
      ASSERT_EQ(probe->states.back(), (StateRecord{k, ST_STATIC}));
    }
  }
}

TEST(Graph, EventPostedBetweenBlocksForAnEarlierSampleActsNow) {
  GraphHarness h(64);
  auto* steps = h.Add<ug_test_steps>();
  auto* probe = h.Probe(steps, 0);
  h.Start();
  h.Run(200, 50);
  steps->Step(10, 0.5f);  // long past: applied at the next sample, 200
  h.Run(100, 50);
  EXPECT_EQ(probe->samples[199], 0.0f);
  EXPECT_EQ(probe->samples[200], 0.5f);
  // The state record carries 200, the sample where the step took effect, and not the 10 it was
  // posted for.
  EXPECT_EQ(probe->states.back(), (StateRecord{200, ST_STATIC}));
}

TEST(Adder, SecondSourceInsertsOneAdderAndSumsExactly) {
  GraphHarness h(64);
  auto* sig = h.Add<ug_test_signal>();
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{0, 0.3f}};
  auto* sink = h.Add<ug_test_pass>();
  h.Connect(steps, 0, sink, 0);
  // A single source is wired straight to the input; an adder appears only when a second one
  // arrives.
  EXPECT_EQ(h.adders_created, 0);
  h.Connect(sig, 0, sink, 0);
  EXPECT_EQ(h.adders_created, 1);
  auto* adder = dynamic_cast<ug_adder*>(sink->GetPlug(0)->Connections().front()->output->UG());
  ASSERT_NE(adder, nullptr);
  // The input now stands for the adder's plug 1, which is how a third source finds the existing
  // adder instead of creating another.
  EXPECT_EQ(sink->GetPlug(0)->Proxy(), adder->GetPlug(1));
  auto* probe = h.Probe(sink, 1);
  h.Start();
  h.Run(500, 100);
  // One static and one streaming input select the routine that adds a constant to a single stream.
  EXPECT_EQ(adder->ProcessRoutine(),
            static_cast<ug_base::process_func>(&ug_adder::OffsetAndAddRoutine));
  for (int t = 0; t < 500; ++t) ASSERT_EQ(probe->samples[t], 0.3f + ug_test_signal::At(t)) << t;
}

TEST(Adder, ThirdSourceGoesToTheSameAdder) {
  GraphHarness h(64);
  auto* sink = h.Add<ug_test_pass>();
  auto* a = h.Add<ug_test_steps>();
  auto* b = h.Add<ug_test_steps>();
  auto* c = h.Add<ug_test_steps>();
  a->initial_steps = {{0, 0.1f}};
  b->initial_steps = {{0, 0.2f}};
  c->initial_steps = {{0, 0.25f}, {300, -0.3f}};
  h.Connect(a, 0, sink, 0);
  h.Connect(b, 0, sink, 0);
  h.Connect(c, 0, sink, 0);
  EXPECT_EQ(h.adders_created, 1);
  auto* adder = static_cast<ug_adder*>(sink->GetPlug(0)->Connections().front()->output->UG());
  EXPECT_EQ(adder->Inputs().Count(), 3);
  auto* probe = h.Probe(sink, 1);
  h.Start();
  h.Run(1000, 441);
  // Static entries are summed last entry first.
  EXPECT_EQ(probe->samples[299], ((0.0f + 0.25f) + 0.2f) + 0.1f);
  // c was connected last, so it comes first in the sum; its step to -0.3 at 300 replaces only the
  // first term.
  EXPECT_EQ(probe->samples[300], ((0.0f - 0.3f) + 0.2f) + 0.1f);
  EXPECT_FALSE(h.IsAwake(adder));  // all static: one sub-block, then sleep
}

TEST(Adder, ManyStreamingSourcesSumInEntryOrder) {
  // Magnitudes far apart, so that any other grouping of the sum rounds
  // differently; with and without a static entry.
  const float targets[] = {3e7f, 0.3f, -3e7f, 0.7f, 1e6f, -0.1f, 2.5e7f, 0.05f, -1e6f};
  // One source without the static entry goes straight to the sink, so that combination also covers
  // the path with no adder.
  for (int sources : {1, 2, 3, 4, 5, 8, 9}) {
    for (bool with_static : {false, true}) {
      GraphHarness h(64);
      auto* sink = h.Add<ug_test_pass>();
      std::vector<ug_probe*> probes;
      for (int k = 0; k < sources; ++k) {
        auto* s = h.Add<ug_test_steps>(smart_output::LINEAR, 1000);
        s->Step(0, targets[k], 1000);  // streams for the whole test
        h.Connect(s, 0, sink, 0);
        // Each source gets its own probe, so the expected sum is built from the samples it really
        // sent and not from a recomputed ramp.
        probes.push_back(h.Probe(s, 0));
      }
      if (with_static) {
        auto* c = h.Add<ug_test_steps>();
        c->initial_steps = {{0, 0.4f}};
        h.Connect(c, 0, sink, 0);
      }
      auto* probe = h.Probe(sink, 1);
      h.Start();
      h.Run(300, 100);
      for (int t = 0; t < 300; ++t) {
        // The last entry first, as the static entries are summed.
        float expected =
            with_static ? 0.4f + probes[sources - 1]->samples[t] : probes[sources - 1]->samples[t];
        // With three sources and the static entry this gives ((0.4 + s2) + s1) + s0. Float
        // addition is not associative, so an adder that grouped the inputs in pairs would miss the
        // exact comparison.
        for (int k = sources - 2; k >= 0; --k) expected += probes[k]->samples[t];
        ASSERT_EQ(probe->samples[t], expected) << sources << " sources, sample " << t;
      }
    }
  }
}

TEST(Adder, NoInputWritesZeroAndSleeps) {
  GraphHarness h(64);
  auto* adder = h.Add<ug_adder>();
  auto* probe = h.Probe(adder, 0);
  h.Start();
  h.Run(300, 64);
  EXPECT_FALSE(h.IsAwake(adder));
  for (float v : probe->samples) ASSERT_EQ(v, 0.0f);
}

TEST(Adder, StreamingSourceTurningStaticKeepsItsLastSample) {
  GraphHarness h(64);
  auto* steps = h.Add<ug_test_steps>(smart_output::LINEAR, 100);
  auto* other = h.Add<ug_test_steps>();
  auto* sink = h.Add<ug_test_pass>();
  h.Connect(steps, 0, sink, 0);
  h.Connect(other, 0, sink, 0);
  auto* probe = h.Probe(sink, 1);
  h.Start();
  steps->Step(10, 1.0f, 100);  // ramps 10..109, static from 109
  h.Run(400, 100);
  EXPECT_EQ(probe->samples[109], 1.0f);
  EXPECT_EQ(probe->samples[399], 1.0f);
  // The ramp's first sample, 10, already holds 1/100, so sample 50 is the 41st and holds 0.41. The
  // tolerance allows for rounding along the ramp; the end value is checked exactly.
  EXPECT_NEAR(probe->samples[50], 0.41f, 1e-6);
}

TEST(Connect, SecondSourceOnAValueInputIsRefused) {
  // A minimal module whose plugs carry a single float instead of an audio buffer. Plug 0 is the
  // input and plug 1 the output.
  struct ug_float_in : ug_base {
    ug_base* Create() override { return new ug_float_in(); }
    void DescribePlugs(InterfaceObjectArray& l) override {
      l.emplace_back(&v, 0, "In", DR_IN, DT_FLOAT, "0", "", 0, "", nullptr);
      l.emplace_back(&v, 0, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "", nullptr);
    }
    float v = 0;
  };
  GraphHarness h(64);
  auto* a = h.Add<ug_float_in>();
  auto* b = h.Add<ug_float_in>();
  auto* c = h.Add<ug_float_in>();
  h.Connect(a, 1, c, 0);
  try {
    // Two audio sources would get an adder here, but a float input has none, so the second
    // connection must throw. FAIL is reached only if it does not.
    h.Connect(b, 1, c, 0);
    FAIL();
  } catch (const MvException& e) {
    EXPECT_EQ(e.Code(), 3);
  }
}

TEST(SmartOutput, RampsAndStates) {
  struct Case {
    int curve;
    int length;
    std::vector<float> ramp;
  };
  // The smooth curve is 3x² - 2x³: at x = 0.25 that is 0.1875 - 0.03125 = 0.15625. The first ramp
  // sample is already one step along, so a ramp of 4 ends on the target at its fourth sample. A
  // length of 0 or the JUMP curve gives the target at once.
  const Case cases[] = {
      {smart_output::SMOOTH, 4, {0.15625f, 0.5f, 0.84375f, 1.0f}},
      {smart_output::LINEAR, 4, {0.25f, 0.5f, 0.75f, 1.0f}},
      {smart_output::LINEAR, 0, {1.0f}},
      {smart_output::JUMP, 4, {1.0f}},
  };
  for (const Case& c : cases) {
    for (int64_t start : {20, 62}) {  // inside a sub-block, across a boundary
      GraphHarness h(64);
      auto* steps = h.Add<ug_test_steps>(c.curve, c.length);
      auto* probe = h.Probe(steps, 0);
      h.Start();
      steps->Step(start, 1.0f, c.length);
      h.Run(300, 7);
      EXPECT_EQ(probe->samples[start - 1], 0.0f);
      for (size_t i = 0; i < c.ramp.size(); ++i)
        EXPECT_EQ(probe->samples[start + i], c.ramp[i]) << c.curve << " " << i;
      EXPECT_EQ(probe->samples[299], 1.0f);
      const int64_t end = start + static_cast<int64_t>(c.ramp.size()) - 1;
      std::vector<StateRecord> want{{0, ST_STATIC}};
      // A 4-sample ramp from 20 reports ST_RUN at 20 and ST_STATIC at 23, its last sample. A
      // change that takes one sample never streams, so it reports only ST_STATIC at 20.
      if (c.ramp.size() > 1) want.push_back({start, ST_RUN});
      want.push_back({end, ST_STATIC});
      EXPECT_EQ(probe->states, want) << c.curve << " " << c.length;
      EXPECT_FALSE(h.IsAwake(steps));  // one sub-block after the ramp, then sleep
    }
  }
}

TEST(SmartOutput, SameTargetWhileStaticSendsNothing) {
  GraphHarness h(64);
  auto* steps = h.Add<ug_test_steps>(smart_output::LINEAR, 8);
  auto* probe = h.Probe(steps, 0);
  h.Start();
  // The output already rests at 0, so this step changes nothing and the state record from the
  // start stays the only one.
  steps->Step(10, 0.0f, 8);
  h.Run(200, 64);
  EXPECT_EQ(probe->states, (std::vector<StateRecord>{{0, ST_STATIC}}));
}

TEST(TextValue, UnconnectedAudioInputGetsAHiddenSource) {
  GraphHarness h(64);
  auto* pass = h.Add<ug_test_pass>();
  // The text "5" reaches the audio input as 0.5, a tenth of the written number.
  h.SetInput(pass, 0, "5");
  auto* probe = h.Probe(pass, 1);
  h.Start();
  h.Run(300, 100);
  for (float v : probe->samples) ASSERT_EQ(v, 0.5f);
  EXPECT_FALSE(h.IsAwake(pass));
}

TEST(Midi, EventsArriveAtTheirSampleThroughAnyBlockSize) {
  for (int block : {1, 64, 441}) {
    GraphHarness h(128);
    auto* src = h.Add<ug_test_midi_source>();
    auto* probe = h.Probe(src, 0);
    h.Start();
    src->Send(0, 0x7F3C90);
    // Stamps 127 and 128 fall on either side of a 128-sample boundary; both must keep their own
    // sample even when one host block of 441 covers them.
    src->Send(127, 0x003C80);
    src->Send(128, 0x40B0);
    src->Send(900, 0x003C90);
    h.Run(1000, block);
    EXPECT_EQ(probe->midi, (std::vector<MidiRecord>{
                               {0, 0x7F3C90}, {127, 0x003C80}, {128, 0x40B0}, {900, 0x003C90}}))
        << block;
  }
}

}  // namespace
