// Arithmetic modules: every formula on a table of inputs (0, negative, huge,
// NaN, infinity) through each routine (both streaming, either static, both
// static), static results that sleep, and a change landing on its sample.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "module_test_util.h"
#include "modules/control/math_logic/ug_math.h"

using namespace mvtest;
using modtest::AddControl;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// What one render leaves behind: one output sample read well after the start, the last state the
// output announced, and whether the module had gone to sleep when the run ended.
struct MathRender {
  float out;
  state_type last_state;
  bool asleep;
};

// Builds a fresh graph per call, so no state carries over between cases. The run flags choose a
// streaming or a static source for plugs 0 and 1, which is what steers the module to one of its
// routines; the result is read from plug 2.
template <class M>
MathRender RenderMath(float a, bool a_runs, float b, bool b_runs) {
  GraphHarness h(64);
  auto* m = h.Add<M>();
  h.Connect(AddControl(h, a, a_runs), 0, m, 0);
  h.Connect(AddControl(h, b, b_runs), 0, m, 1);
  auto* probe = h.Probe(m, 2);
  h.Start();
  h.Run(512, 64);
  return {probe->samples[300], static_cast<state_type>(probe->states.back().state), !h.IsAwake(m)};
}

// Equal as a listener would read it: same non-finite class, else within a
// few float steps (the static variants hoist a factor).
void ExpectSameValue(float got, double want, const char* what) {
  // NaN compares unequal even to itself, so it needs its own check before any comparison.
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << " got " << got;
  } else if (std::isinf(want)) {
    // Infinities are compared exactly: the difference of two equal infinities is NaN, which
    // EXPECT_NEAR would reject.
    EXPECT_EQ(got, static_cast<float>(want)) << what;
  } else {
    // The margin scales with the result, for example 8e-7 around 2. The 1e-30 keeps it above zero
    // when the wanted value is 0.
    EXPECT_NEAR(got, want, 4e-7 * std::fabs(want) + 1e-30) << what;
  }
}

template <class M>
void CheckFormula(const char* name, const std::function<double(double, double)>& formula) {
  // 3e37 still fits a float but overflows when multiplied by itself, while 3e37 * 0.8 * 10 =
  // 2.4e38 stays just in range.
  const float values[] = {0.0f, 0.5f, -0.3f, 0.8f, 3e37f, -3e37f, kNaN, kInf, -kInf};
  for (float a : values) {
    for (float b : values) {
      // Computed in double, then narrowed, so a result such as 9e75 becomes the infinity that
      // float arithmetic in the module reaches.
      const double want = static_cast<float>(formula(a, b));
      // Bit 0 makes a stream and bit 1 makes b stream: 0 is both static, 3 is both streaming.
      for (int mode = 0; mode < 4; ++mode) {
        const MathRender r = RenderMath<M>(a, mode & 1, b, mode & 2);
        std::string what = std::string(name) + " a=" + std::to_string(a) +
                           " b=" + std::to_string(b) + " mode=" + std::to_string(mode);
        ExpectSameValue(r.out, want, what.c_str());
      }
    }
  }
}

}  // namespace

TEST(Math, FormulasOnEveryRoutine) {
  CheckFormula<ug_math_mult>("Multiply", [](double a, double b) { return a * b * 10; });
  CheckFormula<ug_multiplier>("Ring Modulator", [](double a, double b) { return a * b; });
  CheckFormula<ug_math_sub>("Subtract", [](double a, double b) { return a - b; });
  // Division by 0 is not guarded: infinity or NaN, as IEEE gives.
  CheckFormula<ug_math_div>("Divide", [](double a, double b) {
    // The quotient is narrowed before the factor 0.1, so one beyond the float range would count as
    // infinity even if its tenth fitted.
    return static_cast<double>(static_cast<float>(a / b)) * 0.1;
  });
}

TEST(Math, QuantiserRoundsToTheStepWithHalvesUp) {
  struct Case {
    float in_volts, step_volts, out_volts;
  };
  // Halves go towards positive infinity: 1.5 gives 2, but -2.5 gives -2. With step 2, 3.3 V is
  // 1.65 steps, which rounds to 2 steps or 4 V.
  const Case cases[] = {
      {1.4f, 1, 1}, {1.6f, 1, 2}, {-1.4f, 1, -1},  {-1.6f, 1, -2},   {1.5f, 1, 2}, {-2.5f, 1, -2},
      {3.3f, 2, 4}, {2.9f, 2, 2}, {0.3f, 0, 0.3f}, {0.3f, -1, 0.3f},  // 0 or less: step 1e-9
  };
  for (const Case& c : cases) {
    for (int mode = 0; mode < 4; ++mode) {
      const MathRender r =
          RenderMath<ug_quantiser>(c.in_volts * 0.1f, mode & 1, c.step_volts * 0.1f, mode & 2);
      EXPECT_NEAR(r.out * 10, c.out_volts, 1e-5)
          << c.in_volts << " V step " << c.step_volts << " mode " << mode;
    }
  }
}

TEST(Math, CeilAndFloorToWholeVolts) {
  struct Case {
    float in_volts, ceil_volts, floor_volts;
  };
  // Floats near 2 lie about 2.4e-7 apart, so the first two literals are stored as exactly 2 and 3.
  // Those rows check that whole volts survive the scaling by 0.1 without slipping to a neighbour.
  const Case cases[] = {{2.0000001f, 2, 2}, {2.9999999f, 3, 3}, {2.5f, 3, 2},
                        {-2.5f, -2, -3},    {0.0f, 0, 0},       {-0.2f, 0, -1}};
  for (const Case& c : cases) {
    for (bool runs : {false, true}) {
      GraphHarness h(64);
      auto* ceil = h.Add<ug_math_ceil>();
      auto* floor = h.Add<ug_math_floor>();
      ug_base* src = AddControl(h, c.in_volts * 0.1f, runs);
      h.Connect(src, 0, ceil, 0);
      h.Connect(src, 0, floor, 0);
      auto* pc = h.Probe(ceil, 1);
      auto* pf = h.Probe(floor, 1);
      h.Start();
      h.Run(256, 64);
      EXPECT_NEAR(pc->samples[200] * 10, c.ceil_volts, 1e-5) << c.in_volts;
      EXPECT_NEAR(pf->samples[200] * 10, c.floor_volts, 1e-5) << c.in_volts;
      // Awake exactly when the source streams; a static input must let both modules sleep.
      EXPECT_EQ(h.IsAwake(ceil), runs);
    }
  }
}

TEST(Math, StaticInputsGiveAStaticOutputThatSleeps) {
  MathRender r = RenderMath<ug_math_sub>(0.5f, false, 0.2f, false);
  EXPECT_TRUE(r.asleep);
  EXPECT_EQ(r.last_state, ST_STATIC);
  // A static 0 V into "Multiply" silences a streaming partner.
  r = RenderMath<ug_math_mult>(0.0f, false, 0.4f, true);
  // The product is 0 whatever the partner does, so the module may sleep although one input still
  // streams.
  EXPECT_TRUE(r.asleep);
  EXPECT_EQ(r.last_state, ST_STATIC);
  EXPECT_EQ(r.out, 0.0f);
  // "Subtract" and "Divide" keep streaming.
  r = RenderMath<ug_math_sub>(0.0f, false, 0.4f, true);
  // 0 - b still follows b, so a static zero on the first input is no reason to stop.
  EXPECT_FALSE(r.asleep);
  EXPECT_EQ(r.last_state, ST_RUN);
  r = RenderMath<ug_math_div>(0.0f, false, 0.4f, true);
  EXPECT_FALSE(r.asleep);
}

TEST(Math, AStaticChangeLandsOnItsSample) {
  for (int block : {1, 7, 64, 512}) {
    GraphHarness h(block);
    auto* m = h.Add<ug_math_mult>();
    auto* a = h.Add<ug_test_steps>();
    // 333 is no multiple of 7, 64 or 512, so the change falls inside a block at each size except
    // 1.
    a->initial_steps = {{0, 0.2f}, {333, 0.4f}};
    auto* sig = h.Add<ug_test_signal>();
    h.Connect(a, 0, m, 0);
    h.Connect(sig, 0, m, 1);
    auto* probe = h.Probe(m, 2);
    h.Start();
    h.Run(1000, block);
    // 332 and 333 bracket the change: the old gain must hold up to the sample before it and the
    // new one start exactly on it.
    for (int t : {100, 332, 333, 900}) {
      const float gain = t < 333 ? 0.2f : 0.4f;
      EXPECT_FLOAT_EQ(probe->samples[t], gain * ug_test_signal::At(t) * 10.0f)
          << "t " << t << " block " << block;
    }
  }
}
