// Wave shapers: curves from points and from formulas, interpolation between
// the 513 table points, clamping beyond +-5 V, and sleeping on static input.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "engine/evaluator.h"
#include "module_test_util.h"
#include "modules/control/math_logic/ug_wave_shaper.h"
#include "modules/control/math_logic/wave_shape_curve.h"

using namespace mvtest;

namespace {

constexpr const char* kIdentity =
    "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)"
    "(4.0,4.0)(5.0,5.0)";

// A ramp of the test inputs over -7 V .. +7 V, one step per sample.
std::vector<float> Shape(ug_wave_shaper* m, const char* shape, std::vector<float>& inputs) {
  GraphHarness h(64);
  h.Adopt(m);
  auto* src = h.Add<ug_test_steps>();
  inputs.clear();
  for (int i = 0; i <= 1400; ++i) {
    inputs.push_back((i - 700) * 0.001f);
    src->initial_steps.push_back({i, inputs.back()});
  }
  h.Connect(src, 0, m, ug_wave_shaper::PN_IN);
  h.SetInput(m, ug_wave_shaper::PN_SHAPE, shape);
  auto* probe = h.Probe(m, ug_wave_shaper::PN_OUT);
  h.Start();
  h.Run(1600, 64);
  EXPECT_FALSE(h.IsAwake(m));
  return probe->samples;
}

// The table interpolation of a curve given at the 513 points.
double Interpolated(double (*curve)(double), float x) {
  const double p = (static_cast<double>(x) + 0.5) * 512.0;
  if (p <= 0) return curve(-5.0) * 0.1;
  if (p >= 512) return curve(5.0) * 0.1;
  const int i = static_cast<int>(std::floor(p));
  const double f = p - i;
  const double a = curve((i / 512.0 - 0.5) * 10) * 0.1;
  const double b = curve(((i + 1) / 512.0 - 0.5) * 10) * 0.1;
  return a + f * (b - a);
}

}  // namespace

TEST(WaveShaper, IdentityPointsPassAndClampBeyondFiveVolts) {
  std::vector<float> in;
  const std::vector<float> out = Shape(new ug_wave_shaper(), kIdentity, in);
  for (size_t i = 0; i < in.size(); ++i) {
    const float want = std::clamp(in[i], -0.5f, 0.5f);
    ASSERT_NEAR(out[i], want, 2e-6) << in[i] * 10 << " V";
  }
}

TEST(WaveShaper, PointsAreJoinedByStraightSegments) {
  // A knee: -5..0 V flat at -2 V, then rising to +4 V at +5 V.
  std::vector<float> in;
  const std::string shape =
      "(-5,-2)(-4,-2)(-3,-2)(-2,-2)(-1,-2)(0,-2)(1,-0.8)(2,0.4)(3,1.6)(4,2.8)(5,4)";
  const std::vector<float> out = Shape(new ug_wave_shaper(), shape.c_str(), in);
  for (size_t i = 0; i < in.size(); ++i) {
    const double v = std::clamp(in[i] * 10.0, -5.0, 5.0);
    const double want = v <= 0 ? -2.0 : -2.0 + 1.2 * v;
    ASSERT_NEAR(out[i] * 10, want, 2e-5) << v;
  }
}

TEST(WaveShaper, FormulaCurvesThroughTheEvaluator) {
  struct Case {
    const char* formula;
    double (*curve)(double);
  };
  const Case cases[] = {
      {"x", [](double x) { return x; }},
      {"5 * sin(x/PI)", [](double x) { return 5 * std::sin(x / M_PI); }},
      {"x*x/5 - 2", [](double x) { return x * x / 5 - 2; }},
  };
  for (const Case& c : cases) {
    std::vector<float> in;
    const std::vector<float> out = Shape(new ug_wave_shaper2(), c.formula, in);
    for (size_t i = 0; i < in.size(); ++i)
      ASSERT_NEAR(out[i], Interpolated(c.curve, in[i]), 2e-6) << c.formula << " at " << in[i] * 10;
  }
  // A formula that cannot be computed gives a flat 0 V curve, not a fault.
  std::vector<float> in;
  const std::vector<float> out = Shape(new ug_wave_shaper2(), "x +* (", in);
  EXPECT_EQ(peakLevel(out), 0.0);
}

TEST(WaveShaper, FormulaCurveNeverWaitsForTheVariablesOfTheInstance) {
  // The panel holds the instance's variables while it draws; the engine's
  // shaper builds its curve a sub-block later instead of waiting, and a
  // static output downstream still sees the new value.
  GraphHarness h(64);
  auto* m = h.Add<ug_wave_shaper2>();
  ug_base* in = modtest::AddControl(h, 0.3f, false);
  h.Connect(in, 0, m, ug_wave_shaper::PN_IN);
  h.SetInput(m, ug_wave_shaper::PN_SHAPE, "x / 3 + k");
  auto* probe = h.Probe(m, ug_wave_shaper::PN_OUT);
  ASSERT_TRUE(h.Master().Variables().Set("k", 4.0));
  // The panel's thread holds the variables until told to let go.
  std::promise<void> held, release;
  std::thread panel([&] {
    std::lock_guard lock(h.Master().Variables().Mutex());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  h.Start();
  h.Run(512, 64);
  EXPECT_EQ(peakLevel(probe->samples), 0.0);  // no curve yet, and no wait
  release.set_value();
  panel.join();
  h.Run(512, 64);
  EXPECT_NEAR(probe->samples.back(), 0.5f, 1e-6);  // (3 V / 3 + 4 V) / 10
  EXPECT_FALSE(h.IsAwake(m));
}

TEST(WaveShaper, ParseShapeTakesElevenPointsAtMost) {
  shape_points p{};
  ParseShape(p, std::string(kIdentity) + "(9,9)");
  EXPECT_FLOAT_EQ(p[0].x, 0.0f);
  EXPECT_FLOAT_EQ(p[0].y, 100.0f);
  EXPECT_FLOAT_EQ(p[10].x, 100.0f);
  EXPECT_FLOAT_EQ(p[10].y, 0.0f);
  // Three pairs change the first three points only; junk reads 0.
  ParseShape(p, "(1,2)(junk,3)(-5,x)");
  EXPECT_FLOAT_EQ(p[0].x, 60.0f);
  EXPECT_FLOAT_EQ(p[0].y, 30.0f);
  EXPECT_FLOAT_EQ(p[1].x, 50.0f);
  EXPECT_FLOAT_EQ(p[2].y, 50.0f);
  EXPECT_FLOAT_EQ(p[3].x, 30.0f);  // from the identity
  // No closing parenthesis: nothing more is read.
  shape_points q{};
  ParseShape(q, "(1,2");
  EXPECT_FLOAT_EQ(q[0].x, 0.0f);
}
