// Meters and level followers: ballistics against closed-form step and tone
// responses, the values published at the display ticks, and sleeping once
// the input stopped and the display settled.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "module_test_util.h"
#include "modules/control/analysis/ug_level_out.h"
#include "modules/control/analysis/ug_meters.h"

using namespace mvtest;
using modtest::AddControl;

namespace {

ug_test_steps* Steps(GraphHarness& h, std::vector<std::pair<int64_t, float>> samples) {
  auto* s = h.Add<ug_test_steps>();
  s->initial_steps = std::move(samples);
  return s;
}

// A sine of the given amplitude (1.0 = 10 V) and frequency, streaming.
class ug_sine : public ug_base {
 public:
  ug_sine(double amplitude = 0, double hz = 0) : amplitude_(amplitude), hz_(hz) {}
  ug_base* Create() override { return new ug_sine(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_sine::Run);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Run(int start, int count) {
    for (int i = 0; i < count; ++i)
      out_[start + i] = static_cast<float>(
          amplitude_ * std::sin(2 * std::numbers::pi * hz_ * static_cast<double>(n_++) / 44100.0));
  }

 private:
  double amplitude_, hz_;
  int64_t n_ = 0;
  float* out_ = nullptr;
};

constexpr int kLedTick = 44100 / 6;  // 7350

}  // namespace

TEST(Meters, LedLightsAtOnceAndGoesDarkAtTheNextTick) {
  GraphHarness h(64);
  auto* led = h.Add<ug_led>();
  auto* in = Steps(h, {{0, 0.5f}});
  h.Connect(in, 0, led, 0);
  h.SetInput(led, 1, "3.333");
  h.Start();
  h.Run(1, 1);
  EXPECT_EQ(led->Displayed(), 100.0f);
  h.Run(2 * kLedTick + 64, 64);
  EXPECT_FALSE(h.IsAwake(led));
  EXPECT_EQ(led->Displayed(), 100.0f);
  // Falls to 0 V: dark at the tick one period later, asleep one tick after.
  const int64_t fall = 3 * kLedTick;
  in->Step(fall, 0.0f);
  h.Run(fall - (2 * kLedTick + 65) + kLedTick - 64, 64);
  EXPECT_EQ(led->Displayed(), 100.0f);
  h.Run(128, 64);
  EXPECT_EQ(led->Displayed(), 0.0f);
  h.Run(kLedTick + 64, 64);
  EXPECT_FALSE(h.IsAwake(led));
}

TEST(Meters, PeakMeterDecibelAndLinearReadings) {
  struct Case {
    const char* response;
    float peak;  // 1.0 = 10 V
    float shown;
  };
  const Case cases[] = {
      {"0", 0.5f, 90.0f}, {"0", 1.0f, 96.7728f}, {"0", 0.05f, 67.5f}, {"1", 0.5f, 50.0f}};
  for (const Case& c : cases) {
    GraphHarness h(64);
    auto* m = h.Add<ug_peak_meter>();
    h.Connect(h.Add<ug_sine>(c.peak, 441.0), 0, m, 0);
    h.SetInput(m, 1, c.response);
    h.Start();
    h.Run(20 * kLedTick, 64);
    EXPECT_NEAR(m->Displayed(), c.shown, 0.01) << c.peak;
  }
}

TEST(Meters, PeakMeterFallsTwentyPerTickToTheFloor) {
  GraphHarness h(64);
  auto* m = h.Add<ug_peak_meter>();
  h.Connect(Steps(h, {{0, 0.0f}}), 0, m, 0);
  h.SetInput(m, 1, "0");
  h.Start();
  std::vector<float> shown;
  for (int tick = 0; tick < 7; ++tick) {
    h.Run(tick == 0 ? 1 : kLedTick, tick == 0 ? 1 : 64);
    shown.push_back(m->Displayed());
  }
  EXPECT_EQ(shown, (std::vector<float>{-21, -41, -61, -81, -100, -100, -100}));
  // A negative-only signal: the positive peak is the least negative sample.
  GraphHarness g(64);
  auto* n = g.Add<ug_peak_meter>();
  g.Connect(Steps(g, {{0, -0.3f}}), 0, n, 0);
  g.SetInput(n, 1, "0");
  g.Start();
  g.Run(10 * kLedTick, 64);
  EXPECT_EQ(n->Displayed(), -100.0f);
}

TEST(Meters, VoltMeterAveragesDcAndRms) {
  struct Case {
    const char* mode;
    double amplitude, hz;
    float average;
  };
  // 10 V constant, a 5 V sine (DC mean 0, mean square 0.125).
  for (const Case& c :
       {Case{"1", 1.0, 0.0, 1.0f}, Case{"0", 0.5, 441.0, 0.0f}, Case{"1", 0.5, 441.0, 0.125f}}) {
    GraphHarness h(64);
    auto* m = h.Add<ug_volt_meter>();
    if (c.hz == 0)
      h.Connect(AddControl(h, static_cast<float>(c.amplitude), true), 0, m, 0);
    else
      h.Connect(h.Add<ug_sine>(c.amplitude, c.hz), 0, m, 0);
    h.SetInput(m, ug_volt_meter::PN_MODE, c.mode);
    h.SetInput(m, ug_volt_meter::PN_RATE, "5");
    h.Start();
    h.Run(44100, 64);
    // Published at the ticks, five a second.
    EXPECT_NEAR(m->Displayed(), c.average, 0.01) << c.mode << " " << c.hz;
  }
}

namespace {

struct LevelRun {
  float output;  // "Float Out"
  float reported;
  bool asleep;
};

LevelRun RunVoltsToFloat(const char* response, ug_base* (*source)(GraphHarness&), int64_t samples,
                         double rate = 44100.0) {
  GraphHarness h(64, rate);
  auto* m = h.Add<ug_volts_to_float>();
  h.Connect(source(h), 0, m, ug_volts_to_float::PN_IN);
  h.SetInput(m, ug_volts_to_float::PN_RESPONSE, response);
  h.SetInput(m, ug_volts_to_float::PN_RATE, "10");
  h.Start();
  h.Run(samples, 64);
  return {m->Output(), m->ReportedLevel(), !h.IsAwake(m)};
}

ug_base* FullScale(GraphHarness& h) { return AddControl(h, 1.0f, true); }
ug_base* Silence(GraphHarness& h) { return AddControl(h, 0.0f, false); }

}  // namespace

TEST(LevelOut, VoltsToFloatReadings) {
  struct Case {
    const char* response;
    ug_base* (*source)(GraphHarness&);
    float output;
  };
  const Case cases[] = {
      {"2", FullScale, 10.0f}, {"3", FullScale, -10.0f}, {"4", FullScale, 10.0f},
      {"5", FullScale, 10.0f}, {"6", FullScale, 10.0f},  {"2", Silence, -150.0f},
      {"3", Silence, 150.0f},  {"0", Silence, -150.0f},
  };
  for (const Case& c : cases) {
    const LevelRun r = RunVoltsToFloat(c.response, c.source, 44100 * 3);
    // A single-precision one-pole with a 0.1 s time constant settles about
    // 1.3e-4 short of its target (each step is then below half a float step).
    EXPECT_NEAR(r.output, c.output, 2e-3) << "response " << c.response;
  }
  // Silence settles and sleeps.
  EXPECT_TRUE(RunVoltsToFloat("2", Silence, 44100).asleep);
}

TEST(LevelOut, VuFollowsATonesRmsWithItsTimeConstant) {
  // A 5 V sine from silence: the mean square settles in about 1.6 ms, the
  // VU state then rises to the RMS with a 0.1 s time constant.
  GraphHarness h(64);
  auto* m = h.Add<ug_volts_to_float>();
  h.Connect(h.Add<ug_sine>(0.5, 1000.0), 0, m, 0);
  h.SetInput(m, ug_volts_to_float::PN_RESPONSE, "0");
  h.SetInput(m, ug_volts_to_float::PN_RATE, "10");
  h.Start();
  const double rms = 0.5 / std::sqrt(2.0);
  h.Run(1, 1);  // the check at sample 0
  for (int check = 1; check <= 5; ++check) {
    h.Run(m->UpdateInterval(), 64);  // up to and including the next check
    const double t = check * m->UpdateInterval() / 44100.0;
    EXPECT_NEAR(m->ReportedLevel(), rms * (1 - std::exp(-t / 0.1)), 0.01) << check;
  }
}

TEST(LevelOut, UpdateIntervalAndHeadroomFromOne) {
  GraphHarness h(64, 48000.0);
  auto* m = h.Add<ug_param_float_out>();
  h.Connect(Steps(h, {{0, 0.0f}}), 0, m, ug_param_float_out::PN_IN);
  h.SetInput(m, ug_param_float_out::PN_RESPONSE, "3");
  h.SetInput(m, ug_param_float_out::PN_RATE, "40");
  h.Start();
  h.Run(4800, 64);
  EXPECT_EQ(m->UpdateInterval(), 1199);
  EXPECT_EQ(m->ReportedLevel(), 1.0f);  // silence reads 1 in "HeadRoom"
}
