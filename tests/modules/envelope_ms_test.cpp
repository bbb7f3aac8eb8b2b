// The multistage envelope rendered through the graph harness with a test
// twin that hands it segment tables: segment timing and levels from the
// point list to the sample, sustain and release, quick release, an edit
// taken while running without a jump, and block-size independence.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/sources/envelopes/ug_envelope_ms.h"

using namespace mvtest;
using modtest::SetDefaults;

namespace {

constexpr double kRate = 48000.0;

// The document side as the envelope sees it: a list of tables.
class TableTwin : public DspDocumentTwin, public EnvelopeSegmentSource {
 public:
  std::string GetTitle() const override { return "Env"; }
  void RequestRefresh() override {}
  EnvelopeSegmentTable* NewestSegmentTable() override {
    return tables.empty() ? nullptr : tables.back().get();
  }
  EnvelopeSegmentTable* Publish(std::vector<EnvelopeSegmentPoint> points) {
    tables.push_back(std::make_unique<EnvelopeSegmentTable>());
    tables.back()->points = std::move(points);
    return tables.back().get();
  }
  std::vector<std::unique_ptr<EnvelopeSegmentTable>> tables;
};

// The default envelope: up to 1.0 in 0.1 s, down to 0.8 (sustain) by 0.4 s,
// to 0 by 1.0 s after the release.
const std::vector<EnvelopeSegmentPoint> kDefault = {
    {1.0f, 10.0f, 0}, {0.8f, 0.6666667f, 1}, {0.0f, 1.3333334f, 2}, {0.0f, 10.0f, 2}};

struct Rig {
  TableTwin twin;  // outlives the module, which holds one of its tables
  GraphHarness h{512, kRate};
  ug_test_steps* gate;
  ug_envelope_ms* env;
  ug_probe* out;
  Rig(std::vector<EnvelopeSegmentPoint> points, std::vector<std::pair<int64_t, float>> gate_steps) {
    twin.Publish(std::move(points));
    gate = h.Add<ug_test_steps>();
    gate->initial_steps = std::move(gate_steps);
    env = h.Add<ug_envelope_ms>();
    env->SetDocumentModule(&twin);
    h.Connect(gate, 0, env, ug_envelope_ms::PN_GATE);
    SetDefaults(h, env, {ug_envelope_ms::PN_GATE});
    out = h.Probe(env, ug_envelope_ms::PN_SIGNAL_OUT);
    h.Start();
  }
};

// The first sample at which the output equals v (exactly).
int64_t At(const std::vector<float>& s, float v, int64_t from) {
  return modtest::FirstNear(s, v, from, 0.0f);
}

TEST(MultistageEnv, RegisteredIdAndPlugs) {
  std::unique_ptr<ug_base> m(CreateDspObjectByName("Multistage Env"));
  EXPECT_TRUE(dynamic_cast<ug_envelope_ms*>(m.get()));
  InterfaceObjectArray l;
  ug_envelope_ms().DescribePlugs(l);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[3].GetName(), "Ignore Program Change");
}

TEST(MultistageEnv, SegmentsFollowThePointListToTheSample) {
  Rig r(kDefault, {{0, 0.0f}, {100, 0.5f}, {48000, 0.0f}});
  r.h.Run(100000, 512);
  const auto& s = r.out->samples;
  EXPECT_EQ(r.env->SustainSegment(), 1);
  EXPECT_EQ(r.env->EndSegmentIndex(), 2);
  // Rate 10/s: 4800 samples to 1.0, the last of them at the target.
  const int64_t top = 100 + 4800 - 1;
  EXPECT_EQ(At(s, 1.0f, 0), top);
  EXPECT_NEAR(s[100], 1.0 / 4800, 1e-6);
  EXPECT_NEAR(s[100 + 2400 - 1], 0.5, 1e-5);
  // 0.2 at 0.6666667/s: 14400 samples to the sustain level, then held.
  const double decay = 0.2 / (0.6666667f / kRate);
  EXPECT_NEAR(static_cast<double>(At(s, 0.8f, top)), top + std::floor(decay), 1.0);
  EXPECT_EQ(s[40000], 0.8f);
  EXPECT_EQ(s[47999], 0.8f);
  // The gate's fall at 48000: 0.8 at 1.3333334/s, 28800 samples to 0.
  EXPECT_LT(s[48000], 0.8f);
  const double release = 0.8 / (1.3333334f / kRate);
  EXPECT_NEAR(static_cast<double>(At(s, 0.0f, 48000)), 48000 + std::floor(release) - 1, 1.0);
  EXPECT_EQ(s.back(), 0.0f);
  EXPECT_FALSE(r.h.IsAwake(r.env));  // the hold at the end sleeps
}

TEST(MultistageEnv, QuickReleaseFallsToZeroIn15Samples) {
  Rig r(kDefault, {{0, 0.0f}, {10, 0.5f}});
  r.h.Run(30000, 512);
  const int64_t t = r.h.Master().Clock() + 3;
  r.env->PostEvent(t, UET_NOTE_RETRIGGER, 0, 0);
  r.h.Run(100, 50);
  const auto& s = r.out->samples;
  EXPECT_EQ(s[static_cast<size_t>(t) - 1], 0.8f);
  EXPECT_NEAR(s[static_cast<size_t>(t)], 0.8f * 14 / 15, 1e-6);
  EXPECT_EQ(s[static_cast<size_t>(t) + 14], 0.0f);
  EXPECT_EQ(s.back(), 0.0f);
}

TEST(MultistageEnv, OnePointRisesAndStaysAfterTheGateFalls) {
  Rig r({{0.6f, 6.0f, 2}, {0.0f, 10.0f, 2}}, {{0, 0.0f}, {10, 0.5f}, {20000, 0.0f}});
  r.h.Run(30000, 512);
  const auto& s = r.out->samples;
  EXPECT_EQ(At(s, 0.6f, 0), 10 + 4800 - 1);
  EXPECT_EQ(s[19999], 0.6f);
  EXPECT_EQ(s.back(), 0.6f);
}

TEST(MultistageEnv, ARateOfZeroEndsItsSegmentAfterOneSample) {
  Rig r({{0.5f, 0.0f, 0}, {0.2f, 0.0f, 1}, {0.0f, 1.0f, 2}, {0.0f, 10.0f, 2}},
        {{0, 0.0f}, {10, 0.5f}});
  r.h.Run(100, 50);
  const auto& s = r.out->samples;
  EXPECT_EQ(s[9], 0.0f);
  EXPECT_EQ(s[10], 0.5f);
  EXPECT_EQ(s[11], 0.2f);
  EXPECT_EQ(s[99], 0.2f);
}

TEST(MultistageEnv, AnEditReachesTheRunningModuleWithoutAJump) {
  Rig r(kDefault, {{0, 0.0f}, {10, 0.5f}});
  r.h.Run(30000, 480);  // holding at 0.8
  // The sustain point moved to 0.5, at rate 0.5/s; told at a block's start.
  EnvelopeSegmentTable* old_table = r.twin.tables.back().get();
  r.twin.Publish({{1.0f, 10.0f, 0}, {0.5f, 0.5f, 1}, {0.0f, 1.3333334f, 2}, {0.0f, 10.0f, 2}});
  const int64_t t = r.h.Master().Clock();
  r.env->PostEvent(t, UET_UI_NOTIFY, ug_envelope_ms::kSegmentsChanged, 0);
  r.h.Run(40000, 480);
  const auto& s = r.out->samples;
  EXPECT_EQ(s[static_cast<size_t>(t) - 1], 0.8f);
  const float step = 0.5f / 48000.0f;
  for (size_t i = static_cast<size_t>(t) - 1; i + 1 < s.size(); ++i)
    ASSERT_LE(std::fabs(s[i + 1] - s[i]), step * 1.01f) << i;
  EXPECT_NEAR(static_cast<double>(At(s, 0.5f, t)), t + std::floor(0.3 / step) - 1, 1.0);
  EXPECT_EQ(s.back(), 0.5f);
  // The module holds the new table only.
  EXPECT_EQ(old_table->holders.load(), 0);
  EXPECT_EQ(r.twin.tables.back()->holders.load(), 1);
}

std::vector<float> RenderEnv(int block) {
  TableTwin twin;
  GraphHarness h(4096, kRate);
  twin.Publish({{1.0f, 40.0f, 0},
                {0.3f, 5.0f, 0},
                {0.6f, 3.0f, 1},
                {0.1f, 20.0f, 0},
                {0.0f, 8.0f, 2},
                {0, 10, 2}});
  auto* gate = h.Add<ug_test_steps>();
  gate->initial_steps = {{0, 0.0f}, {33, 0.5f}, {1500, 0.0f}, {1700, 0.5f}, {3100, 0.0f}};
  auto* overall = h.Add<ug_test_signal>();
  auto* a = h.Add<ug_envelope_ms>();
  auto* b = h.Add<ug_envelope_ms>();
  for (ug_envelope_ms* e : {a, b}) {
    e->SetDocumentModule(&twin);
    h.Connect(gate, 0, e, ug_envelope_ms::PN_GATE);
    SetDefaults(h, e, {ug_envelope_ms::PN_GATE});
  }
  h.Connect(overall, 0, b, ug_envelope_ms::PN_OVERALL);
  auto* pa = h.Probe(a, ug_envelope_ms::PN_SIGNAL_OUT);
  auto* pb = h.Probe(b, ug_envelope_ms::PN_SIGNAL_OUT);
  h.Start();
  h.Run(6000, block);
  std::vector<float> out = pa->samples;
  out.insert(out.end(), pb->samples.begin(), pb->samples.end());
  return out;
}

TEST(MultistageEnv, OutputDoesNotDependOnHostBlockSize) {
  const auto ref = RenderEnv(4096);
  for (int block : {1, 7, 64}) EXPECT_EQ(RenderEnv(block), ref) << block;
}

}  // namespace
