// ADSR and 8 Stage Env rendered through the graph harness: segment times
// from the rate law, linear segments, gate edges, retrigger, sleeping, and
// output independent of the host block size.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/sources/envelopes/ug_envelope.h"

using namespace mvtest;
using modtest::FirstNear;
using modtest::SetDefaults;

namespace {

constexpr double kRate = 48000.0;

// Samples a segment of the given height takes at a rate of `volts`.
double SegmentSamples(double height, double volts) {
  return height * std::exp2(volts - 20.0 / 3.0) * kRate;
}

int64_t FirstNonZero(const std::vector<float>& s, int64_t from = 0) {
  for (size_t i = static_cast<size_t>(from); i < s.size(); ++i)
    if (s[i] != 0.0f) return static_cast<int64_t>(i);
  return -1;
}

// Largest deviation from a straight line over [a, b] (second differences).
// The last sample of a segment lands exactly on the target, a part step.
double Curvature(const std::vector<float>& s, int64_t a, int64_t b) {
  double worst = 0.0;
  for (int64_t i = a + 1; i < b; ++i)
    worst = std::max(worst, std::fabs(double(s[i + 1]) - 2.0 * s[i] + s[i - 1]));
  return worst;
}

struct AdsrRig {
  explicit AdsrRig(std::vector<std::pair<int64_t, float>> gate_steps) : h(512, kRate) {
    gate = h.Add<ug_test_steps>();
    gate->initial_steps = std::move(gate_steps);
    adsr = h.Add<ug_adsr>();
    h.Connect(gate, 0, adsr, 0);
    SetDefaults(h, adsr);
    out = h.Probe(adsr, 6);
    h.Start();
  }
  GraphHarness h;
  ug_test_steps* gate;
  ug_adsr* adsr;
  ug_probe* out;
};

TEST(Envelope, RegisteredIdsAndPlugs) {
  std::unique_ptr<ug_base> adsr(CreateDspObjectByName("ADSR"));
  std::unique_ptr<ug_base> stage(CreateDspObjectByName("8 Stage Env"));
  ASSERT_TRUE(adsr && stage);
  InterfaceObjectArray a, s;
  adsr->DescribePlugs(a);
  stage->DescribePlugs(s);
  const char* names[] = {"Gate",    "Attack",        "Decay",     "Sustain",
                         "Release", "Overall Level", "Signal Out"};
  ASSERT_EQ(a.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i].GetName(), names[i]);
  EXPECT_EQ(a[3].GetDefault(), "7");
  ASSERT_EQ(s.size(), 21u);
  EXPECT_EQ(s[15].GetName(), "Rate 7");
  EXPECT_EQ(s[16].GetName(), "Level 7");
  EXPECT_EQ(s[19].GetName(), "Sus Seg");
  EXPECT_EQ(s[19].GetEnumList(), "None=10,0=0,1,2,3,4,5,6,7");
  EXPECT_EQ(s[20].GetDataType(), DT_ENUM);
}

TEST(Envelope, AdsrSegmentTimesFollowTheRateLaw) {
  constexpr int64_t kFall = 20000;
  AdsrRig r({{0, 0.5f}, {kFall, 0.0f}});
  r.h.Run(kFall + 8000, 256);
  const auto& s = r.out->samples;

  const int64_t start = FirstNonZero(s);
  ASSERT_GE(start, 0);
  const int64_t peak = FirstNear(s, 1.0f, start);
  ASSERT_GT(peak, start);
  EXPECT_NEAR(double(peak - start + 1), SegmentSamples(1.0, 0.0), 1.0);  // about 9.8 ms
  EXPECT_LT(Curvature(s, start, peak - 1), 1e-6);

  const int64_t sustain = FirstNear(s, 0.7f, peak + 1);
  ASSERT_GT(sustain, peak);
  EXPECT_NEAR(double(sustain - peak), SegmentSamples(0.3, 5.0), 1.0);  // about 95 ms
  EXPECT_LT(Curvature(s, peak + 1, sustain - 1), 1e-6);
  for (int64_t i = sustain; i < kFall; ++i) ASSERT_FLOAT_EQ(s[i], 0.7f) << i;

  int64_t release = kFall;
  while (s[release] == s[kFall - 1]) ++release;
  EXPECT_LE(release - kFall, 1);  // the gate's fall starts the release at once
  const int64_t end = FirstNear(s, 0.0f, release);
  ASSERT_GT(end, release);
  EXPECT_NEAR(double(end - release + 1), SegmentSamples(0.7, 4.0), 1.0);
  EXPECT_LT(Curvature(s, release, end - 1), 1e-6);
  EXPECT_EQ(s.back(), 0.0f);
  EXPECT_FALSE(r.h.IsAwake(r.adsr));
}

TEST(Envelope, GateEdgesRestartFromThePresentLevel) {
  // Fall during the attack, rise again during the release.
  AdsrRig r({{0, 0.5f}, {200, 0.0f}, {1500, 0.5f}});
  r.h.Run(4000, 64);
  const auto& s = r.out->samples;
  const int64_t fall_peak =
      200 + std::max_element(s.begin() + 195, s.begin() + 205) - (s.begin() + 200);
  const float at_fall = s[fall_peak];
  EXPECT_GT(at_fall, 0.3f);
  EXPECT_LT(at_fall, 0.5f);
  EXPECT_LT(s[fall_peak + 1], at_fall);  // straight into the release
  EXPECT_GT(s[fall_peak + 1], at_fall - 0.01f);
  // The release slope is that of the 4 V rate (0.7 per release time).
  const double release_step = 0.7 / SegmentSamples(0.7, 4.0);
  EXPECT_NEAR(s[fall_peak + 10] - s[fall_peak + 11], release_step, 1e-6);

  const int64_t low = std::min_element(s.begin() + 1400, s.begin() + 1600) - s.begin();
  EXPECT_GT(s[low], 0.05f);  // the attack restarts from where the release was
  EXPECT_GT(s[low + 1], s[low]);
  EXPECT_LT(s[low + 1] - s[low], 0.01f);
}

TEST(Envelope, RetriggerFallsToZeroInFifteenSamples) {
  AdsrRig r({{0, 0.5f}});
  r.h.Run(10000, 128);
  ASSERT_FLOAT_EQ(r.out->samples.back(), 0.7f);
  const int64_t t = 10037;
  r.adsr->PostEvent(t, UET_NOTE_RETRIGGER, 0, 0);
  r.h.Run(3000, 128);
  const auto& s = r.out->samples;
  EXPECT_FLOAT_EQ(s[t - 1], 0.7f);
  for (int k = 0; k < 14; ++k) EXPECT_NEAR(s[t + k], 0.7f * (14 - k) / 15.0f, 1e-6) << k;
  EXPECT_EQ(s[t + 14], 0.0f);
  // The gate is still high, but the voice was released: silence until it
  // rises again.
  for (size_t i = t + 14; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f);
  EXPECT_FALSE(r.h.IsAwake(r.adsr));
}

TEST(Envelope, SustainChangeDuringTheHoldJumps) {
  AdsrRig r({{0, 0.5f}});
  r.h.Run(10000, 128);
  ASSERT_FALSE(r.h.IsAwake(r.adsr));
  r.h.SetInput(r.adsr, 3, "3");
  r.h.Run(1000, 128);
  const auto& s = r.out->samples;
  int64_t change = 10000;
  while (s[change] == 0.7f) ++change;
  EXPECT_FLOAT_EQ(s[change], 0.3f);
  EXPECT_FLOAT_EQ(s.back(), 0.3f);
}

TEST(Envelope, OverallLevelScalesTheOutput) {
  AdsrRig r({{0, 0.5f}});
  r.h.SetInput(r.adsr, 5, "5");
  r.h.Run(10000, 128);
  EXPECT_FLOAT_EQ(r.out->samples.back(), 0.35f);  // 7 V at half level
}

struct StageRig {
  StageRig(const char* sus, const char* end, std::vector<std::pair<int64_t, float>> gate_steps)
      : h(512, kRate) {
    gate = h.Add<ug_test_steps>();
    gate->initial_steps = std::move(gate_steps);
    env = h.Add<ug_8_stage>();
    h.Connect(gate, 0, env, 0);
    h.SetInput(env, 19, sus);
    h.SetInput(env, 20, end);
    SetDefaults(h, env);
    out = h.Probe(env, 18);
    h.Start();
  }
  GraphHarness h;
  ug_test_steps* gate;
  ug_8_stage* env;
  ug_probe* out;
};

TEST(Envelope, EightStageWithoutSustainRunsToTheEndSegment) {
  StageRig r("10", "4", {{0, 0.5f}});
  r.h.Run(120000, 512);
  const auto& s = r.out->samples;
  // Default levels 10, 6, 8, 2 V at rates 2, 5, 6, 3 V; segment 4 falls to 0
  // at "Rate 4" (6 V); "Level 4" is not used.
  const float levels[] = {1.0f, 0.6f, 0.8f, 0.2f, 0.0f};
  const double rates[] = {2, 5, 6, 3, 6};
  float from = 0.0f;
  int64_t prev = FirstNonZero(s) - 1;
  for (int seg = 0; seg < 5; ++seg) {
    const int64_t reached = FirstNear(s, levels[seg], prev + 1);
    ASSERT_GT(reached, prev) << seg;
    EXPECT_NEAR(double(reached - prev), SegmentSamples(std::fabs(levels[seg] - from), rates[seg]),
                1.0)
        << seg;
    from = levels[seg];
    prev = reached;
  }
  EXPECT_EQ(s.back(), 0.0f);
  EXPECT_FALSE(r.h.IsAwake(r.env));
}

TEST(Envelope, EightStageHoldsAtTheSustainSegment) {
  StageRig r("2", "4", {{0, 0.5f}, {60000, 0.0f}});
  r.h.Run(59000, 256);
  EXPECT_FLOAT_EQ(r.out->samples.back(), 0.8f);
  EXPECT_FALSE(r.h.IsAwake(r.env));
  r.h.Run(60000, 256);
  const auto& s = r.out->samples;
  const int64_t low = FirstNear(s, 0.2f, 60000);
  ASSERT_GT(low, 60000);
  EXPECT_NEAR(double(low - 60000), SegmentSamples(0.6, 3.0), 2.0);
  EXPECT_EQ(s.back(), 0.0f);
}

TEST(Envelope, EndSegmentOutsideItsRangeIsHeldToTheSlots) {
  StageRig r("10", "100", {{0, 0.5f}});
  r.h.Run(200000, 4096);
  // Segments 0 to 6 run, segment 7 falls to 0.
  EXPECT_EQ(r.out->samples.back(), 0.0f);
  EXPECT_EQ(r.env->CurrentSegment(), 7);
}

// Gates with edges at odd samples, a streaming overall level, a streaming
// rate and a streaming gate.
std::vector<std::vector<float>> RenderEnvelopes(int block) {
  GraphHarness h(4096, kRate);
  auto* gate = h.Add<ug_test_steps>();
  gate->initial_steps = {{3, 0.5f}, {333, 0.0f}, {701, 0.5f}, {3001, 0.0f}, {5555, 0.5f}};
  auto* wobble = h.Add<ug_test_signal>();
  auto* a = h.Add<ug_adsr>();
  h.Connect(gate, 0, a, 0);
  h.Connect(wobble, 0, a, 5);
  SetDefaults(h, a);
  auto* b = h.Add<ug_8_stage>();
  h.Connect(gate, 0, b, 0);
  h.Connect(wobble, 0, b, 3);  // "Rate 1" streams
  SetDefaults(h, b);
  auto* c = h.Add<ug_adsr>();
  h.Connect(wobble, 0, c, 0);  // the gate itself streams
  SetDefaults(h, c);
  h.SetInput(c, 1, "-3");
  auto* pa = h.Probe(a, 6);
  auto* pb = h.Probe(b, 18);
  auto* pc = h.Probe(c, 6);
  h.Start();
  a->PostEvent(4000, UET_NOTE_RETRIGGER, 0, 0);
  h.Run(9000, block);
  return {pa->samples, pb->samples, pc->samples};
}

TEST(Envelope, OutputDoesNotDependOnHostBlockSize) {
  const auto ref = RenderEnvelopes(4096);
  for (int block : {1, 7, 64}) EXPECT_EQ(RenderEnvelopes(block), ref) << block;
}

}  // namespace
