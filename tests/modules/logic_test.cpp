// Logic gates, counters and the shift register: hysteresis thresholds,
// truth tables, output levels and changes at the exact crossing sample,
// clock edges, resets, and sleeping once everything is static.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "module_test_util.h"
#include "modules/control/math_logic/ug_logic.h"
#include "modules/control/math_logic/ug_logic_complex.h"

using namespace mvtest;
using modtest::AddWithSpares;

namespace {

// A step source at the given (time, volts) steps.
ug_test_steps* Steps(GraphHarness& h, std::vector<std::pair<int64_t, float>> volts) {
  auto* s = h.Add<ug_test_steps>();
  for (auto& [t, v] : volts) s->initial_steps.push_back({t, v * 0.1f});
  return s;
}

// Output level of a gate with the given static input levels.
template <class G>
float GateOutput(std::vector<float> volts) {
  GraphHarness h(64);
  auto* g = AddWithSpares<G>(h, static_cast<int>(volts.size()));
  for (size_t i = 0; i < volts.size(); ++i)
    h.Connect(Steps(h, {{0, volts[i]}}), 0, g, static_cast<int>(i) + 1);
  auto* probe = h.Probe(g, 0);
  h.Start();
  h.Run(256, 64);
  EXPECT_FALSE(h.IsAwake(g));
  return probe->samples[200];
}

}  // namespace

TEST(LogicGates, TruthTables) {
  struct Case {
    std::vector<float> in;
    bool and_, or_, nor_, nand_, xor_;
  };
  const Case cases[] = {
      {{}, true, false, true, false, false},
      {{0, 0}, false, false, true, true, false},
      {{5, 0}, false, true, false, true, true},
      {{5, 5}, true, true, false, false, false},
      {{5, 5, 5}, true, true, false, false, true},
      {{2.5f, 5}, false, true, false, true, true},  // between the thresholds: still low
  };
  auto level = [](bool b) { return b ? 0.5f : 0.0f; };
  for (const Case& c : cases) {
    EXPECT_EQ(GateOutput<ug_logic_AND>(c.in), level(c.and_));
    EXPECT_EQ(GateOutput<ug_logic_OR>(c.in), level(c.or_));
    EXPECT_EQ(GateOutput<ug_logic_NOR>(c.in), level(c.nor_));
    EXPECT_EQ(GateOutput<ug_logic_NAND>(c.in), level(c.nand_));
    EXPECT_EQ(GateOutput<ug_logic_XOR>(c.in), level(c.xor_));
  }
}

// A slow ramp 0 -> 5 V -> 0: the gate switches at the first sample above
// 3.333 V and back at the first below 1.667 V, at any host block size.
TEST(LogicGates, HysteresisSwitchesAtTheCrossingSample) {
  constexpr int kUp = 1000;
  auto ramp = [](int t) { return t < kUp ? t * 0.5f / kUp : (2 * kUp - t) * 0.5f / kUp; };
  int rise = 0, fall = 0;
  for (int t = 0; t < 2 * kUp; ++t) {
    if (!rise && ramp(t) > 1.0f / 3.0f) rise = t;
    if (rise && t > kUp && !fall && ramp(t) < 1.0f / 6.0f) fall = t;
  }
  for (int block : {1, 7, 64, 512}) {
    GraphHarness h(block);
    auto* src = h.Add<ug_test_steps>(smart_output::JUMP, 1);
    for (int t = 0; t < 2 * kUp; ++t) src->initial_steps.push_back({t, ramp(t)});
    auto* gate = AddWithSpares<ug_logic_OR>(h, 1);
    auto* inv = h.Add<ug_logic_not>();
    h.Connect(src, 0, gate, 1);
    h.Connect(src, 0, inv, 0);
    auto* g = h.Probe(gate, 0);
    auto* n = h.Probe(inv, 1);
    h.Start();
    h.Run(2 * kUp + 200, block);
    for (auto* p : {g, n}) {
      const float hi = p == g ? 0.5f : 0.0f;
      const float lo = 0.5f - hi;
      EXPECT_EQ(p->samples[rise - 1], lo) << block;
      EXPECT_EQ(p->samples[rise], hi) << block;
      EXPECT_EQ(p->samples[fall - 1], hi) << block;
      EXPECT_EQ(p->samples[fall], lo) << block;
    }
    // The changes are announced static at their samples.
    EXPECT_NE(std::find(g->states.begin(), g->states.end(), StateRecord{rise, ST_STATIC}),
              g->states.end());
  }
}

TEST(LogicGates, StaticGateWakesAtALaterChange) {
  GraphHarness h(64);
  auto* g = AddWithSpares<ug_logic_AND>(h, 2);
  h.Connect(Steps(h, {{0, 5}}), 0, g, 1);
  auto* b = Steps(h, {{0, 0}});
  h.Connect(b, 0, g, 2);
  auto* probe = h.Probe(g, 0);
  h.Start();
  h.Run(512, 64);
  EXPECT_FALSE(h.IsAwake(g));
  b->Step(700, 0.5f);
  h.Run(512, 64);
  EXPECT_EQ(probe->samples[699], 0.0f);
  EXPECT_EQ(probe->samples[700], 0.5f);
  EXPECT_FALSE(h.IsAwake(g));
}

TEST(LogicGates, NotGateOfAnUnconnectedInputIsHigh) {
  GraphHarness h(64);
  auto* inv = h.Add<ug_logic_not>();
  h.SetInput(inv, 0, "0");
  auto* probe = h.Probe(inv, 1);
  h.Start();
  h.Run(256, 64);
  EXPECT_EQ(probe->samples[0], 0.5f);
  EXPECT_EQ(probe->samples[255], 0.5f);
  EXPECT_FALSE(h.IsAwake(inv));
}

namespace {

struct Counted {
  std::vector<std::vector<float>> outs;  // per output, per sample
};

// Clock pulses: high for 3 samples from each time in `clocks`; reset high
// over [reset_on, reset_off).
template <class M>
Counted RunClocked(int outputs, const std::vector<int>& clocks, int reset_on, int reset_off,
                   int64_t samples, int block, float data_volts = 0, int spares = 0) {
  GraphHarness h(block);
  M* m = spares ? AddWithSpares<M>(h, spares) : h.Add<M>();
  std::vector<std::pair<int64_t, float>> clock;
  for (int t : clocks) {
    clock.push_back({t, 5.0f});
    clock.push_back({t + 3, 0.0f});
  }
  if (clock.empty() || clock.front().first != 0) clock.insert(clock.begin(), {0, 0.0f});
  h.Connect(Steps(h, clock), 0, m, 0);
  const bool shift = std::is_same_v<M, ug_logic_shift>;
  std::vector<std::pair<int64_t, float>> reset = {{0, 0}};
  if (reset_on >= 0) reset = {{0, 0}, {reset_on, 5}, {reset_off, 0}};
  if (reset_on == 0) reset = {{0, 5}, {reset_off, 0}};
  h.Connect(Steps(h, reset), 0, m, shift ? 2 : 1);
  if (shift) h.Connect(Steps(h, {{0, data_volts}}), 0, m, 1);
  Counted c;
  std::vector<ug_probe*> probes;
  const int first_out = shift ? 3 : 2;
  for (int k = 0; k < outputs; ++k) probes.push_back(h.Probe(m, first_out + k));
  h.Start();
  h.Run(samples, block);
  for (auto* p : probes) c.outs.push_back(p->samples);
  EXPECT_FALSE(h.IsAwake(m));
  return c;
}

// The step shown at t by one-hot outputs; -1 when not exactly one is high.
int StepAt(const Counted& c, int t) {
  int step = -1;
  for (size_t k = 0; k < c.outs.size(); ++k) {
    if (c.outs[k][static_cast<size_t>(t)] == 0.5f) {
      if (step >= 0) return -1;
      step = static_cast<int>(k);
    } else if (c.outs[k][static_cast<size_t>(t)] != 0.0f) {
      return -1;
    }
  }
  return step;
}

}  // namespace

TEST(Counters, StepCounterStepsOnRisingEdgesAtTheSample) {
  for (int block : {1, 7, 64}) {
    // Three outputs; clocks at 100, 250, 251 (inside the pulse: no edge), 400, 600.
    const Counted c =
        RunClocked<ug_logic_counter>(3, {100, 250, 400, 600}, 700, 800, 1200, block, 0, 3);
    EXPECT_EQ(StepAt(c, 0), 0);
    EXPECT_EQ(StepAt(c, 99), 0);
    EXPECT_EQ(StepAt(c, 100), 1);
    EXPECT_EQ(StepAt(c, 249), 1);
    EXPECT_EQ(StepAt(c, 250), 2);
    EXPECT_EQ(StepAt(c, 400), 0);  // wraps after the last output
    EXPECT_EQ(StepAt(c, 600), 1);
    EXPECT_EQ(StepAt(c, 700), 0);  // reset
  }
}

TEST(Counters, ResetHoldsStepZeroAndBlocksClocks) {
  // Reset high over 50..500 with clocks at 100 and 300; clock and reset at
  // the same sample (50) count as a reset.
  const Counted c = RunClocked<ug_logic_decade>(10, {20, 50, 100, 300, 600}, 50, 500, 1000, 64);
  EXPECT_EQ(StepAt(c, 20), 1);
  EXPECT_EQ(StepAt(c, 50), 0);
  EXPECT_EQ(StepAt(c, 300), 0);
  EXPECT_EQ(StepAt(c, 600), 1);
}

TEST(Counters, AnEdgeAtSampleZero) {
  // Counted by "Step Counter" and "Decade Counter", not by "Step Counter2"
  // nor "Binary Counter".
  EXPECT_EQ(StepAt(RunClocked<ug_logic_counter>(4, {0}, -1, -1, 256, 64, 0, 4), 10), 1);
  EXPECT_EQ(StepAt(RunClocked<ug_logic_decade>(10, {0}, -1, -1, 256, 64), 10), 1);
  EXPECT_EQ(StepAt(RunClocked<ug_logic_counter2>(4, {0}, -1, -1, 256, 64, 0, 4), 10), 0);
  const Counted b = RunClocked<ug_logic_Bin_Count>(8, {0}, -1, -1, 256, 64);
  EXPECT_EQ(b.outs[0][10], 0.0f);
}

TEST(Counters, BinaryCounterShowsTheLowEightBits) {
  std::vector<int> clocks;
  for (int i = 1; i <= 260; ++i) clocks.push_back(i * 10);
  const Counted c = RunClocked<ug_logic_Bin_Count>(8, clocks, -1, -1, 2900, 64);
  for (int n : {1, 5, 128, 255, 256, 260}) {
    const int t = n * 10 + 5;
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(c.outs[static_cast<size_t>(k)][static_cast<size_t>(t)],
                ((n >> k) & 1) ? 0.5f : 0.0f)
          << "count " << n << " bit " << k;
  }
}

TEST(Counters, ShiftRegisterShiftsTheDataBitIn) {
  // Data high: each clock shifts a 1 into B0.
  const Counted c = RunClocked<ug_logic_shift>(10, {100, 200, 300}, 400, 410, 600, 7, 5.0f);
  auto bits = [&](int t) {
    int v = 0;
    for (int k = 0; k < 10; ++k)
      if (c.outs[static_cast<size_t>(k)][static_cast<size_t>(t)] == 0.5f) v |= 1 << k;
    return v;
  };
  EXPECT_EQ(bits(99), 0);
  EXPECT_EQ(bits(100), 1);
  EXPECT_EQ(bits(200), 3);
  EXPECT_EQ(bits(300), 7);
  EXPECT_EQ(bits(400), 0);  // reset
  // Reset and clock at the same sample: cleared, then the new bit shifted in.
  const Counted d = RunClocked<ug_logic_shift>(10, {100, 200}, 200, 300, 400, 64, 5.0f);
  EXPECT_EQ(d.outs[0][250], 0.5f);
  EXPECT_EQ(d.outs[1][250], 0.0f);
}

TEST(LogicInputs, TheScanStopsAtTheFirstCrossingWhereverItFalls) {
  // Every position and length around the scan's runs of sixteen, for both
  // levels; NaN crosses neither threshold.
  for (int count : {0, 1, 15, 16, 17, 33, 64}) {
    for (int at = 0; at <= count; ++at) {
      for (const bool level : {false, true}) {
        SCOPED_TRACE(testing::Message() << count << " " << at << " " << level);
        const float stay = level ? 0.2f : 0.3f;   // inside the hysteresis band
        const float cross = level ? 0.1f : 0.4f;  // beyond the threshold
        std::vector<float> in(static_cast<size_t>(count) + 1, stay);
        in[static_cast<size_t>(at)] = cross;  // the extra sample stays out of reach
        if (at > 0) in[0] = std::nanf("");
        EXPECT_EQ(ScanToCrossing(in.data(), count, level), at);
      }
    }
  }
}
