// VCA, pan and cross-fade: gains against their closed forms, static results
// that sleep, and independence of the host block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/control/switches/gain_curves.h"
#include "modules/control/switches/ug_pan.h"
#include "modules/control/switches/ug_vca.h"

using namespace mvtest;
using modtest::AddControl;

namespace {

// Closed forms, in double.
double ExpGain(double v) { return 1 - (1 - std::exp(-3 * (1 - v))) / (1 - std::exp(-3.0)); }
// Ten to the d / 2 makes one unit of d 10 dB. The knee d = -3.5 lies at v = 0.1: 10^-1.75 =
// 0.01778, or -35 dB. Below it the slope doubles, so v = 0 gives d = -4.28 and a gain near 0.0073,
// not zero; silence at 0 V has to be handled by the caller.
double DbGain(double v) {
  double d = (v - 1) * 35.0 / 9.0;
  if (d < -3.5) d = 2 * (d + 3.5) - 3.5;
  return std::pow(10.0, d / 2);
}
// Steeper than DbGain: the knee c = -4 lies at v = 0.2, and the slope triples below it. At v =
// 0.1, c goes from -4.5 to -5.5.
double DbOldGain(double v) {
  double c = 5 * (v - 1);
  if (c < -4) c = 3 * (c + 4) - 4;
  return std::pow(10.0, c);
}

struct VcaRender {
  std::vector<float> out;
  std::vector<StateRecord> states;
  // Read once after the whole render, so it tells the state at the end, not whether the module
  // slept in between.
  bool asleep;
};

// Signal: constant 0.5 (static) or the test signal; volume static or a slow
// linear ramp (streaming).
VcaRender RenderVca(const char* curve, bool signal_runs, float volume, bool volume_runs,
                    int block = 64, int64_t samples = 1024) {
  GraphHarness h(block);
  auto* vca = h.Add<ug_vca>();
  h.Connect(AddControl(h, volume, volume_runs), 0, vca, ug_vca::PN_VOLUME);
  if (signal_runs) {
    auto* sig = h.Add<ug_test_signal>();
    h.Connect(sig, 0, vca, ug_vca::PN_SIGNAL);
  } else {
    // Typed values are volts and samples are tenths of them: "5" arrives as 0.5.
    h.SetInput(vca, ug_vca::PN_SIGNAL, "5");
  }
  h.SetInput(vca, ug_vca::PN_CURVE, curve);
  auto* probe = h.Probe(vca, ug_vca::PN_OUTPUT);
  h.Start();
  h.Run(samples, block);
  return {probe->samples, probe->states, !h.IsAwake(vca)};
}

}  // namespace

TEST(Vca, GainMatchesTheCurves) {
  struct Case {
    const char* curve;
    double (*gain)(double);
  };
  // Pairs each value of the curve plug with its closed form: "1" exponential, "3" decibel, "0" the
  // older decibel curve, "2" linear.
  const Case cases[] = {{"1", ExpGain}, {"3", DbGain}, {"0", DbOldGain}, {"2", [](double v) {
                                                                            return v > 0 ? v : 0.0;
                                                                          }}};
  for (const Case& c : cases) {
    for (float v : {0.0f, 0.1f, 0.2f, 0.35f, 0.5f, 0.8f, 1.0f, 1.2f, -0.3f}) {
      for (bool volume_runs : {false, true}) {
        const VcaRender r = RenderVca(c.curve, true, v, volume_runs);
        // The cut is needed because the closed forms do not all reach zero: DbGain(0) is about
        // 0.0073, and ExpGain turns negative below 0 V.
        const double g = v > 0 ? c.gain(v) : 0.0;  // 0 V and below: silence
        // Table reads interpolate between entries 1/512 apart.
        const double tol = 2e-3 * std::max(g, 0.01) + 1e-6;
        // One sample in the first 64-sample block and two much later. The tolerance follows the
        // gain, with a floor at g = 0.01 so that very small gains are not held to an impossible
        // error.
        for (int n : {3, 200, 1000})
          ASSERT_NEAR(r.out[n], g * ug_test_signal::At(n), tol * 0.98 + 1e-6)
              << "curve " << c.curve << " v " << v << " streaming " << volume_runs;
      }
    }
  }
  // The listed points.
  EXPECT_NEAR(ExpGain(0.2), 0.0431, 1e-4);
  EXPECT_NEAR(DbGain(0.1), 0.01778, 1e-5);
  EXPECT_NEAR(DbGain(1.2), 2.448, 1e-3);
}

// The module may sleep only when its output cannot change: with a silent volume or with both
// inputs static. A streaming signal at an open volume must keep it awake.
TEST(Vca, StaticResultsWriteOneSubBlockAndSleep) {
  // Volume static 0 V: static silence although the signal streams.
  VcaRender r = RenderVca("2", true, 0.0f, false);
  EXPECT_TRUE(r.asleep);
  EXPECT_EQ(peakLevel(r.out), 0.0);
  EXPECT_EQ(r.states.back().state, ST_STATIC);
  // Linear at 5 V: half the signal, streaming.
  r = RenderVca("2", true, 0.5f, false);
  EXPECT_FALSE(r.asleep);
  // Compared exactly, unlike the curve test: the linear curve at 0.5 has to be a plain product
  // without interpolation error.
  EXPECT_EQ(r.out[100], 0.5f * ug_test_signal::At(100));
  // Static signal, static volume: the product, then sleep.
  r = RenderVca("2", false, 0.5f, false);
  EXPECT_TRUE(r.asleep);
  EXPECT_EQ(r.out[0], 0.25f);
  // The last sample of the render still holds 0.5 * 0.5, so the value written before the module
  // slept stays in the buffer.
  EXPECT_EQ(r.out[1023], 0.25f);
}

// The mirror of the silent volume: zero times a moving gain is still constant.
TEST(Vca, ZeroSignalIsStaticUnderAStreamingVolume) {
  GraphHarness h(64);
  auto* vca = h.Add<ug_vca>();
  auto* vol = h.Add<ug_test_signal>();
  h.Connect(vol, 0, vca, ug_vca::PN_VOLUME);
  h.SetInput(vca, ug_vca::PN_SIGNAL, "0");
  h.SetInput(vca, ug_vca::PN_CURVE, "1");
  auto* probe = h.Probe(vca, ug_vca::PN_OUTPUT);
  h.Start();
  h.Run(512, 64);
  ASSERT_FALSE(probe->states.empty());
  // The last state recorded carries time 0, so the streaming volume caused no later announcement
  // in all 512 samples.
  EXPECT_EQ(probe->states.back(), (StateRecord{0, ST_STATIC}));
  EXPECT_EQ(peakLevel(probe->samples), 0.0);
}

TEST(Vca, CurveChangeOfAConstantOutputIsAnnounced) {
  GraphHarness h(64);
  auto* vca = h.Add<ug_vca>();
  h.SetInput(vca, ug_vca::PN_SIGNAL, "5");
  h.SetInput(vca, ug_vca::PN_VOLUME, "5");
  h.SetInput(vca, ug_vca::PN_CURVE, "2");
  auto* probe = h.Probe(vca, ug_vca::PN_OUTPUT);
  h.Start();
  h.Run(256, 64);
  EXPECT_EQ(probe->samples[255], 0.25f);
  // Both inputs stay static, so the curve plug alone has to bring about the new output value.
  h.SetInput(vca, ug_vca::PN_CURVE, "1");  // to exponential, while running
  h.Run(256, 64);
  // Sample 511 ends the second run. ExpGain(0.5) is about 0.182, so the output falls from 0.25 to
  // about 0.091.
  EXPECT_NEAR(probe->samples[511], 0.5 * ExpGain(0.5), 1e-3);
  EXPECT_EQ(probe->states.back().state, ST_STATIC);
}

TEST(Pan, GainsFollowTheLaws) {
  struct Case {
    const char* law;
    float pan;
    // Pan runs from -0.5 (left) to 0.5 (right), so pan + 0.5 is the share of the right side. Law
    // "2" at -0.2 has shares 0.7 and 0.3 and takes their square roots; law "1" takes the sine of
    // share * pi / 2; law "0" uses the share itself. The 0.9 case lies past the end and must act
    // like 0.5.
    double left, right;  // before the volume gain
  };
  const double s45 = std::sin(std::numbers::pi / 4);
  const Case cases[] = {
      {"0", 0.0f, 0.5, 0.5},
      {"1", 0.0f, s45, s45},
      {"2", 0.0f, std::sqrt(0.5), std::sqrt(0.5)},
      {"0", -0.5f, 1.0, 0.0},
      {"1", 0.5f, 0.0, 1.0},
      {"1", 0.25f, std::sin(0.25 * std::numbers::pi / 2), std::sin(0.75 * std::numbers::pi / 2)},
      {"2", -0.2f, std::sqrt(0.7), std::sqrt(0.3)},
      {"0", 0.9f, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    for (bool streaming : {false, true}) {
      for (float volume : {1.0f, 0.8f, 1.2f}) {
        GraphHarness h(64);
        auto* pan = h.Add<ug_pan>();
        auto* sig = h.Add<ug_test_signal>();
        ug_base* ctl = AddControl(h, c.pan, streaming);
        h.Connect(sig, 0, pan, ug_pan::PN_INPUT);
        h.Connect(ctl, 0, pan, ug_pan::PN_PAN);
        h.SetInput(pan, ug_pan::PN_LAW, c.law);
        // The same volume as typed volts. The comparisons with == hold because the loop uses the
        // very same float literals.
        h.SetInput(pan, ug_pan::PN_VOLUME, volume == 1.0f ? "10" : volume == 0.8f ? "8" : "12");
        auto* left = h.Probe(pan, ug_pan::PN_LEFT);
        auto* right = h.Probe(pan, ug_pan::PN_RIGHT);
        h.Start();
        h.Run(512, 64);
        // The volume follows the decibel curve of the VCA's "3": 8 V gives about 0.408 and 12 V
        // about 2.448, which multiplies both sides alike.
        const double g = DbGain(volume);
        for (int n : {5, 300}) {
          const double in = ug_test_signal::At(n);
          ASSERT_NEAR(left->samples[n], c.left * g * in, 2e-3 * g + 1e-6) << c.law << " " << c.pan;
          ASSERT_NEAR(right->samples[n], c.right * g * in, 2e-3 * g + 1e-6)
              << c.law << " " << c.pan;
        }
      }
    }
  }
}

TEST(Pan, SilentVolumeSleeps) {
  GraphHarness h(64);
  auto* pan = h.Add<ug_pan>();
  auto* sig = h.Add<ug_test_signal>();
  h.Connect(sig, 0, pan, ug_pan::PN_INPUT);
  SetDefaults(h, pan);
  // Typed after the defaults, so that 0 V is the volume in force when the graph starts.
  h.SetInput(pan, ug_pan::PN_VOLUME, "0");
  auto* left = h.Probe(pan, ug_pan::PN_LEFT);
  h.Start();
  h.Run(512, 64);
  EXPECT_FALSE(h.IsAwake(pan));
  // Exact zero is required, although DbGain(0) would let about 0.7 % of the signal through.
  EXPECT_EQ(peakLevel(left->samples), 0.0);
  EXPECT_EQ(left->states.back().state, ST_STATIC);
}

TEST(CrossFade, MixesByTheLaw) {
  struct Case {
    const char* law;
    float mix;
    // Input A gains with rising mix: a is mix + 0.5 under law "0", so 0.1 gives 0.6 for A and 0.4
    // for B.
    double a, b;
  };
  const Case cases[] = {
      {"0", 0.5f, 1, 0}, {"0", -0.5f, 0, 1}, {"2", 0.0f, std::sqrt(0.5), std::sqrt(0.5)},
      {"1", 0.5f, 1, 0}, {"1", -0.5f, 0, 1}, {"0", 0.1f, 0.6, 0.4}};
  for (const Case& c : cases) {
    for (bool streaming : {false, true}) {
      GraphHarness h(64);
      auto* xm = h.Add<ug_cross_fade>();
      auto* sig = h.Add<ug_test_signal>();
      ug_base* ctl = AddControl(h, c.mix, streaming);
      h.Connect(sig, 0, xm, ug_cross_fade::PN_INPUT_A);
      // A constant 0.3 on B against a moving A lets one output sample show both gains.
      h.SetInput(xm, ug_cross_fade::PN_INPUT_B, "3");
      h.Connect(ctl, 0, xm, ug_cross_fade::PN_MIX);
      h.SetInput(xm, ug_cross_fade::PN_LAW, c.law);
      auto* out = h.Probe(xm, ug_cross_fade::PN_OUT);
      h.Start();
      h.Run(512, 64);
      for (int n : {5, 300})
        ASSERT_NEAR(out->samples[n], c.a * ug_test_signal::At(n) + c.b * 0.3, 2e-3)
            << c.law << " " << c.mix;
    }
  }
}

TEST(GainModules, RegisterUnderTheirIds) {
  for (const char* id : {"VCA", "Pan", "X-Mix"}) {
    // The factory hands over a new object, which the unique_ptr deletes.
    std::unique_ptr<ug_base> m(CreateDspObjectByName(id));
    ASSERT_NE(m, nullptr) << id;
  }
  std::unique_ptr<ug_base> x(CreateDspObjectByName("X-Mix"));
  // A non-null result alone would not show a wrong class registered under this id.
  EXPECT_NE(dynamic_cast<ug_cross_fade*>(x.get()), nullptr);
}

namespace {
// One control drives volume, pan and mix together, and the VCA feeds both the pan and the
// cross-fade, so a timing error in one module shows in those after it.
std::vector<std::vector<float>> RenderGainGraph(int block) {
  GraphHarness h(block);
  auto* sig = h.Add<ug_test_signal>();
  auto* ctl = h.Add<ug_test_steps>(smart_output::SMOOTH, 1);
  auto* vca = h.Add<ug_vca>();
  auto* pan = h.Add<ug_pan>();
  auto* xm = h.Add<ug_cross_fade>();
  h.Connect(sig, 0, vca, ug_vca::PN_SIGNAL);
  h.Connect(ctl, 0, vca, ug_vca::PN_VOLUME);
  h.Connect(vca, ug_vca::PN_OUTPUT, pan, ug_pan::PN_INPUT);
  h.Connect(ctl, 0, pan, ug_pan::PN_PAN);
  h.Connect(sig, 0, xm, ug_cross_fade::PN_INPUT_A);
  h.Connect(vca, ug_vca::PN_OUTPUT, xm, ug_cross_fade::PN_INPUT_B);
  h.Connect(ctl, 0, xm, ug_cross_fade::PN_MIX);
  SetDefaults(h, vca);
  SetDefaults(h, pan);
  SetDefaults(h, xm);
  // The step at 333 falls inside a block for sizes 7, 64 and 4096. The levels also leave the 0 to
  // 10 V range on both sides, at 11 V and -2 V.
  ctl->initial_steps = {{0, 0.3f}, {333, 1.1f}, {2000, -0.2f}, {2100, 0.0f}};
  std::vector<ug_probe*> probes = {h.Probe(vca, 2), h.Probe(pan, 2), h.Probe(pan, 3),
                                   h.Probe(xm, 3)};
  h.Start();
  ctl->Step(700, 0.6f, 900);
  // This ramp lasts from 2500 to 4277, across the block edge at 4096, so even the largest block
  // size has to carry a ramp over from one block to the next.
  ctl->Step(2500, 0.9f, 1777);
  h.Run(6000, block);
  std::vector<std::vector<float>> out;
  for (ug_probe* p : probes) out.push_back(p->samples);
  return out;
}
}  // namespace

// Uses one render as the reference for the others, so it proves agreement between block sizes, not
// correct gains; the tests above cover those.
TEST(GainModules, OutputDoesNotDependOnHostBlockSize) {
  const auto ref = RenderGainGraph(4096);
  // Size 1 puts an edge at each sample, and the edges of 7 seldom meet those of 64.
  for (int block : {1, 7, 64}) {
    const auto r = RenderGainGraph(block);
    // Whole vectors are compared with ==, so lengths and samples must match without tolerance; a
    // ramp that rounds differently when split would fail.
    for (size_t i = 0; i < ref.size(); ++i)
      EXPECT_EQ(r[i], ref[i]) << "output " << i << " block " << block;
  }
}
