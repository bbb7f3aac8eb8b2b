// Comparator, clipper, the one-input shapers, the signal switches and the
// utility modules (monostable, random, sample and hold, peak follower):
// values against closed forms, timing to the sample, and sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "module_test_util.h"
#include "modules/control/legacy/ug_obsolete.h"
#include "modules/control/legacy/ug_test_modules.h"
#include "modules/control/math_logic/ug_shapers.h"
#include "modules/control/switches/ug_switch.h"
#include "modules/control/utility/ug_utility.h"

using namespace mvtest;
using modtest::AddControl;
using modtest::AddWithSpares;

namespace {

// Each pair is a sample time and the value held from then on, so the pair at time 0 sets the
// starting level. Values are raw samples, where 1.0 stands for 10 V: {150, 0.5f} means 5 V from
// sample 150.
ug_test_steps* Steps(GraphHarness& h, std::vector<std::pair<int64_t, float>> samples) {
  auto* s = h.Add<ug_test_steps>();
  s->initial_steps = std::move(samples);
  return s;
}

// Output of a one-input module for one static input sample.
template <class M>
float OneInput(float x) {
  // Relies on plug 0 being the input and plug 1 the output. The input never changes after sample
  // 0, so the module must have gone to sleep by the end of the run. The graph is local, so the
  // sample is returned by value and not the probe.
  GraphHarness h(64);
  auto* m = h.Add<M>();
  h.Connect(Steps(h, {{0, x}}), 0, m, 0);
  auto* probe = h.Probe(m, 1);
  h.Start();
  h.Run(256, 64);
  EXPECT_FALSE(h.IsAwake(m));
  return probe->samples[100];
}

// A float comparison treats -0.0f and 0.0f as equal; comparing the bits tells them apart.
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

}  // namespace

TEST(Shapers, OneInputModules) {
  struct Case {
    float x, inverted, rectified, detected, cleaned;
  };
  // The detector and the cleaner must switch between 1e-40 and 3e-39, not at the smallest normal
  // float (about 1.18e-38): 3e-39 is already subnormal, yet it passes the cleaner unchanged and is
  // not detected. The inverter and rectifier keep even 1e-40.
  const Case cases[] = {
      {0.3f, -0.3f, 0.3f, 0.0f, 0.3f},
      {-0.7f, 0.7f, 0.7f, 0.0f, -0.7f},
      {1e-30f, -1e-30f, 1e-30f, 0.0f, 1e-30f},
      {3e-39f, -3e-39f, 3e-39f, 0.0f, 3e-39f},
      {1.2e-38f, -1.2e-38f, 1.2e-38f, 0.0f, 1.2e-38f},
      {1e-40f, -1e-40f, 1e-40f, 5.0f, 0.0f},
      {-1e-40f, 1e-40f, 1e-40f, 5.0f, 0.0f},
      {0.0f, -0.0f, 0.0f, 0.0f, 0.0f},
      {-0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneInput<ug_inverter>(c.x), c.inverted) << c.x;
    EXPECT_EQ(OneInput<ug_rectifier>(c.x), c.rectified) << c.x;
    EXPECT_EQ(OneInput<ug_denormal_detect>(c.x), c.detected) << c.x;
    // The cleaner writes positive zero, bit for bit.
    EXPECT_EQ(Bits(OneInput<ug_denormal_stop>(c.x)), Bits(c.cleaned)) << c.x;
  }
}

TEST(Shapers, ComparatorLevelsAndTiming) {
  struct Case {
    float a, b, out;
  };
  // The middle case has equal inputs and expects the low level, so A must be strictly greater than
  // B for the high one.
  for (const Case& c :
       {Case{0.3f, 0.2f, 0.5f}, Case{0.2f, 0.2f, -0.5f}, Case{-0.1f, 0.2f, -0.5f}}) {
    // Bit 0 of the mode makes A a running signal and bit 1 does the same for B. The level must not
    // depend on the mode, but only mode 0, with both inputs static, lets the module sleep.
    for (int mode = 0; mode < 4; ++mode) {
      GraphHarness h(64);
      auto* m = h.Add<ug_comparator>();
      h.Connect(AddControl(h, c.a, mode & 1), 0, m, 0);
      h.Connect(AddControl(h, c.b, mode & 2), 0, m, 1);
      h.SetInput(m, ug_comparator::PN_HI, "5");
      h.SetInput(m, ug_comparator::PN_LO, "-5");
      auto* probe = h.Probe(m, ug_comparator::PN_OUT);
      h.Start();
      h.Run(256, 64);
      EXPECT_EQ(probe->samples[200], c.out) << c.a << " " << c.b << " mode " << mode;
      EXPECT_EQ(h.IsAwake(m), mode != 0);
    }
  }
  // A static change of A switches the output at its sample.
  GraphHarness h(64);
  auto* m = h.Add<ug_comparator>();
  // A crosses B's 2 V at sample 150, which is 22 samples into the third block of 64. The output
  // must therefore change inside a block: -1 V at 149, 3 V at 150.
  h.Connect(Steps(h, {{0, 0.0f}, {150, 0.5f}}), 0, m, 0);
  h.SetInput(m, 1, "2");
  h.SetInput(m, ug_comparator::PN_HI, "3");
  h.SetInput(m, ug_comparator::PN_LO, "-1");
  auto* probe = h.Probe(m, ug_comparator::PN_OUT);
  h.Start();
  h.Run(512, 64);
  EXPECT_FLOAT_EQ(probe->samples[149], -0.1f);
  EXPECT_FLOAT_EQ(probe->samples[150], 0.3f);
  EXPECT_FALSE(h.IsAwake(m));
}

TEST(Shapers, ClipperLimits) {
  struct Case {
    float in, hi, lo, out;  // volts
  };
  // The last two cases have the limits crossed, high 1 V below low 2 V. Input 3 gives the high
  // limit and input 0 the low one, so the input itself has to be compared with each limit. Nested
  // min and max fail one of them: max(min(3, 1), 2) gives 2, and min(max(0, 2), 1) gives 1.
  const Case cases[] = {{7, 5, -2, 5}, {-3, 5, -2, -2}, {1, 5, -2, 1}, {3, 1, 2, 1}, {0, 1, 2, 2}};
  for (const Case& c : cases) {
    // Only the signal input changes between running and static; the limits stay static, so the
    // input alone decides whether the clipper may sleep.
    for (bool runs : {false, true}) {
      GraphHarness h(64);
      auto* m = h.Add<ug_clipper>();
      h.Connect(AddControl(h, c.in * 0.1f, runs), 0, m, ug_clipper::PN_IN);
      h.Connect(AddControl(h, c.hi * 0.1f, false), 0, m, ug_clipper::PN_HI);
      h.Connect(AddControl(h, c.lo * 0.1f, false), 0, m, ug_clipper::PN_LO);
      auto* probe = h.Probe(m, ug_clipper::PN_OUT);
      h.Start();
      h.Run(256, 64);
      EXPECT_FLOAT_EQ(probe->samples[200], c.out * 0.1f) << c.in;
      EXPECT_EQ(h.IsAwake(m), runs);
    }
  }
}

TEST(Switches, OneToManyRoutesByChoiceAndSilencesTheOldOutput) {
  for (int block : {7, 64}) {
    GraphHarness h(block);
    auto* sw = AddWithSpares<ug_switch>(h, 3);
    auto* sig = h.Add<ug_test_signal>();
    h.Connect(sig, 0, sw, ug_switch::PN_INPUT);
    // The choice counts from zero, so "1" selects the middle of the three outputs. The other two
    // must be exactly zero, not merely quiet.
    h.SetInput(sw, ug_switch::PN_CHOICE, "1");
    std::vector<ug_probe*> outs;
    for (int k = 0; k < 3; ++k) outs.push_back(h.Probe(sw, ug_switch::PN_FIRST_OUTPUT + k));
    h.Start();
    h.Run(300, block);
    for (int t : {70, 299}) {
      EXPECT_EQ(outs[0]->samples[t], 0.0f);
      EXPECT_EQ(outs[1]->samples[t], ug_test_signal::At(t));
      EXPECT_EQ(outs[2]->samples[t], 0.0f);
    }
  }
}

TEST(Switches, ChoiceBeyondTheEndsSelectsTheNearestAndManyToOneCopies) {
  struct Case {
    const char* choice;
    int selected;
  };
  // With three inputs the valid choices are 0 to 2, so "9" ends at 2 and "-4" at 0. Input k
  // carries 0.1 * (k + 1), which identifies the chosen input by its level; none carries 0, so
  // silence cannot pass for a selection.
  for (const Case& c : {Case{"0", 0}, Case{"2", 2}, Case{"9", 2}, Case{"-4", 0}}) {
    GraphHarness h(64);
    auto* sw = AddWithSpares<ug_switch2>(h, 3);
    for (int k = 0; k < 3; ++k)
      h.Connect(Steps(h, {{0, 0.1f * (k + 1)}}), 0, sw, ug_switch2::PN_FIRST_INPUT + k);
    h.SetInput(sw, ug_switch2::PN_CHOICE, c.choice);
    auto* probe = h.Probe(sw, ug_switch2::PN_OUTPUT);
    h.Start();
    h.Run(256, 64);
    EXPECT_FLOAT_EQ(probe->samples[200], 0.1f * (c.selected + 1)) << c.choice;
    EXPECT_FALSE(h.IsAwake(sw));
  }
  // No wired output or input: asleep at once.
  GraphHarness h(64);
  auto* a = h.Add<ug_switch>();
  auto* b = h.Add<ug_switch2>();
  h.SetInput(a, 0, "0");
  h.SetInput(a, 1, "0");
  h.SetInput(b, 0, "0");
  h.Start();
  h.Run(256, 64);
  EXPECT_FALSE(h.IsAwake(a));
  EXPECT_FALSE(h.IsAwake(b));
}

TEST(Utilities, MonostablePulseLength) {
  struct Case {
    float length_volts;
    int pulse;  // samples at 44100 Hz
  };
  // One volt of length is 0.1 s: 1 V gives 4410 samples, and 0.01 V gives 44.1, cut to 44. Zero
  // and negative lengths still give a pulse of one sample.
  for (const Case& c : {Case{1.0f, 4410}, Case{0.0f, 1}, Case{-2.0f, 1}, Case{0.01f, 44}}) {
    for (int block : {1, 64, 512}) {
      GraphHarness h(block);
      auto* m = h.Add<ug_monostable>();
      // Triggers at 100 and 120 (during the pulse: ignored) and at 9000.
      h.Connect(Steps(h, {{0, 0}, {100, 0.5f}, {110, 0}, {120, 0.5f}, {130, 0}, {9000, 0.5f}}), 0,
                m, ug_monostable::PN_IN);
      h.Connect(Steps(h, {{0, c.length_volts * 0.1f}}), 0, m, ug_monostable::PN_LENGTH);
      auto* probe = h.Probe(m, ug_monostable::PN_OUT);
      h.Start();
      // The last trigger at 9000 starts a pulse of up to 4410 samples, ending at 13410. The run
      // has to go past that, or the module would still be awake at the final check.
      h.Run(15000, block);
      const auto& s = probe->samples;
      int high = 0;
      // Counting stops before the trigger at 9000, so only the triggers at 100 and 120 contribute.
      for (int t = 0; t < 9000; ++t) high += s[t] == 0.5f;
      // A pulse of one sample is over by 101, so the trigger at 120 starts another and two samples
      // are high. A pulse of 44 lasts from 100 to 143; the trigger at 120 falls inside it and must
      // neither restart nor lengthen it.
      const int expected = c.pulse + (c.pulse <= 20 ? 1 : 0);  // short pulses: the 120 trigger too
      EXPECT_EQ(high, expected) << c.length_volts << " V block " << block;
      EXPECT_EQ(s[99], 0.0f);
      EXPECT_EQ(s[100], 0.5f);
      EXPECT_EQ(s[100 + c.pulse - 1], 0.5f);
      EXPECT_EQ(s[100 + c.pulse], 0.0f);
      EXPECT_EQ(s[9000], 0.5f);
      EXPECT_FALSE(h.IsAwake(m));
    }
  }
}

TEST(Utilities, MonostableTriggeredAtTheFirstSample) {
  GraphHarness h(64);
  auto* m = h.Add<ug_monostable>();
  // The input is high from the start and never rises, yet this must count as a trigger, with the
  // pulse covering samples 0 to 4409.
  h.SetInput(m, ug_monostable::PN_IN, "5");
  h.SetInput(m, ug_monostable::PN_LENGTH, "1");
  auto* probe = h.Probe(m, ug_monostable::PN_OUT);
  h.Start();
  h.Run(5000, 64);
  EXPECT_EQ(probe->samples[0], 0.5f);
  EXPECT_EQ(probe->samples[4409], 0.5f);
  EXPECT_EQ(probe->samples[4410], 0.0f);
}

TEST(Utilities, SampleAndHoldFreezesOnTheRisingSample) {
  for (int block : {1, 7, 64}) {
    GraphHarness h(block);
    auto* m = h.Add<ug_sample_hold>();
    auto* sig = h.Add<ug_test_signal>();
    h.Connect(sig, 0, m, ug_sample_hold::PN_AUDIO);
    // Hold rises through zero at 333 and 777. With blocks of 7, the first lies inside a block and
    // the second on a block's first sample, so both positions are covered. The fall at 500 must
    // leave the held value alone, which the check at 776 shows.
    h.Connect(Steps(h, {{0, -0.1f}, {333, 0.1f}, {500, -0.1f}, {777, 0.1f}}), 0, m,
              ug_sample_hold::PN_HOLD);
    auto* probe = h.Probe(m, ug_sample_hold::PN_OUT);
    h.Start();
    h.Run(1000, block);
    EXPECT_EQ(probe->samples[332], 0.0f);
    EXPECT_EQ(probe->samples[333], ug_test_signal::At(333));
    EXPECT_EQ(probe->samples[776], ug_test_signal::At(333));
    EXPECT_EQ(probe->samples[777], ug_test_signal::At(777));
  }
  // Hold at its default 8 V from the start captures nothing.
  GraphHarness h(64);
  // Unlike the monostable, a hold input that is already high at the start does not count as a
  // rising edge, so the output stays at zero although the audio input is live.
  auto* m = h.Add<ug_sample_hold>();
  h.Connect(h.Add<ug_test_signal>(), 0, m, 0);
  h.SetInput(m, 1, "8");
  auto* probe = h.Probe(m, 2);
  h.Start();
  h.Run(500, 64);
  EXPECT_EQ(peakLevel(probe->samples), 0.0);
}

TEST(Utilities, PeakFollowerAgainstTheClosedForm) {
  // 5 V step, attack 8 V (8 ms), then silence with decay 2 V (2 ms), and a
  // negative input followed by its magnitude.
  for (float sign : {1.0f, -1.0f}) {
    GraphHarness h(64);
    auto* m = h.Add<ug_peak_det>();
    h.Connect(Steps(h, {{0, 0.5f * sign}, {4410, 0.0f}}), 0, m, ug_peak_det::PN_IN);
    h.SetInput(m, ug_peak_det::PN_ATTACK, "8");
    h.SetInput(m, ug_peak_det::PN_DECAY, "2");
    auto* probe = h.Probe(m, ug_peak_det::PN_OUT);
    h.Start();
    h.Run(6000, 64);
    // Each volt is one millisecond of time constant, so the attack constant is 352.8 samples and
    // the decay constant 88.2.
    const double ta = 0.008 * 44100, td = 0.002 * 44100;
    // The exponent uses t + 1 because the output already moves on the step's own sample. At t =
    // 352 about one time constant has passed, so the expected value is near 0.5 * 0.632 = 0.316.
    for (int t : {0, 100, 352, 1000}) {
      const double want = 0.5 * (1 - std::exp(-(t + 1) / ta));
      EXPECT_NEAR(probe->samples[t], want, 1e-4) << t;
    }
    // Decay starts from the level the attack really reached after 4410 samples, 12.5 time
    // constants, which is just short of 0.5.
    const double top = 0.5 * (1 - std::exp(-4410 / ta));
    for (int t : {0, 88, 300}) {
      const double want = top * std::exp(-(t + 1) / td);
      EXPECT_NEAR(probe->samples[4410 + t], want, 1e-4) << t;
    }
  }
}

TEST(Utilities, RandomJumpsOnTrueTriggersOnly) {
  GraphHarness h(64);
  auto* m = h.Add<ug_random>();
  // The trigger is true from the start and stays so. One value must then hold for the whole run,
  // and the module can sleep.
  h.SetInput(m, 0, "1");
  auto* probe = h.Probe(m, 1);
  h.Start();
  h.Run(512, 64);
  const float first = probe->samples[0];
  EXPECT_GE(first, 0.0f);
  EXPECT_LE(first, 1.0f);
  EXPECT_EQ(probe->samples[511], first);
  EXPECT_FALSE(h.IsAwake(m));
}

// A bool output that changes at the times it is given.
class ug_bool_source : public ug_base {
 public:
  static constexpr int kSetCode = 100;
  ug_base* Create() override { return new ug_bool_source(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&value_, 0, "Out", DR_OUT, DT_BOOL, "0", "", 0, "", nullptr);
  }
  int Open() override {
    // The source computes no samples; it sleeps and is driven only by the events that Set posts.
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  // Posts the change as an event, so the output switches at the given sample time and not when Set
  // is called. A whole sequence can be queued before the graph runs.
  void Set(int64_t time, bool v) {
    PostEvent(time, UET_UI_NOTIFY, kSetCode, v, nullptr, nullptr, true);
  }
  void OnNotify(int code, int value) override {
    // Only this class's own code is handled here; other notifications still have to reach the base
    // class.
    if (code != kSetCode) return ug_base::OnNotify(code, value);
    // The plug is bound to value_, so the new value is stored before the state change is announced
    // downstream.
    value_ = value != 0;
    GetPlug(0)->TransmitState(SampleClock(), ST_STATIC);
  }

 private:
  bool value_ = false;
};

TEST(Utilities, RandomValuesAreUniformOverZeroToTenVoltsAndNeverStuck) {
  // The trigger turns true every 8 samples and false 4 samples later.
  constexpr int kTriggers = 4000;
  constexpr int kPeriod = 8;
  GraphHarness h(64);
  auto* trigger = h.Add<ug_bool_source>();
  auto* m = h.Add<ug_random>();
  h.Connect(trigger, 0, m, 0);
  auto* probe = h.Probe(m, 1);
  h.Start();
  for (int k = 0; k < kTriggers; ++k) {
    trigger->Set(100 + k * kPeriod, true);
    // Without this fall the trigger would stay true, and the next Set to true would not be a
    // rising edge.
    trigger->Set(100 + k * kPeriod + kPeriod / 2, false);
  }
  // The last trigger is at 100 + 3999 * 8 = 32092 and its period ends at 32099; the extra 64
  // samples keep every read below inside the recording.
  h.Run(100 + kTriggers * kPeriod + 64, 64);

  std::vector<double> values;
  std::vector<int> histogram(10, 0);
  int repeats = 0;
  for (int k = 0; k < kTriggers; ++k) {
    const size_t at = static_cast<size_t>(100 + k * kPeriod);
    const float v = probe->samples[at];
    ASSERT_GE(v, 0.0f) << k;
    ASSERT_LE(v, 1.0f) << k;
    // The value jumps at the rising edge's sample and holds through the
    // falling edge until the next rising one.
    for (int i = 1; i < kPeriod; ++i)
      ASSERT_EQ(probe->samples[at + static_cast<size_t>(i)], v) << k;
    // The sample just before the edge must still hold the previous value, so the jump is not
    // early. This compares with values.back(), so it has to come before the push_back.
    if (k > 0) {
      ASSERT_EQ(probe->samples[at - 1], values.back()) << k;
      if (v == values.back()) ++repeats;
    }
    values.push_back(v);
    // A value of 0.37 goes to bin 3. A value of exactly 1.0 would index bin 10, so it is capped
    // into the last bin.
    ++histogram[std::min(static_cast<size_t>(v * 10), size_t{9})];
  }
  // Uniform on 0..1: mean 1/2 and variance 1/12, within four standard
  // errors; every tenth of the range gets its share within 20 %.
  double mean = 0.0;
  for (double v : values) mean += v;
  mean /= kTriggers;
  double variance = 0.0;
  for (double v : values) variance += (v - mean) * (v - mean);
  variance /= kTriggers - 1;
  // The standard error of the mean is sqrt(1 / 12 / 4000), about 0.0046, so the mean may be off by
  // about 0.018.
  EXPECT_NEAR(mean, 0.5, 4 * std::sqrt(1.0 / 12 / kTriggers));
  // The variance may differ by a tenth of its expected 0.0833.
  EXPECT_NEAR(variance, 1.0 / 12, 0.1 / 12);
  for (int b = 0; b < 10; ++b)
    EXPECT_NEAR(histogram[static_cast<size_t>(b)], kTriggers / 10, kTriggers / 50) << b;
  // 32768 levels: a repeat is rare, a run of them a stuck generator.
  EXPECT_LE(repeats, 2);
}

// Both modules get a live signal, so the zero peaks show that they pass none of it to their
// outputs.
TEST(TestModules, BuildOpenAndRunWithoutOutput) {
  GraphHarness h(64);
  auto* resp = h.Add<UFreqResp>();
  auto* thrasher = h.Add<UThrasher>();
  h.Connect(h.Add<ug_test_signal>(), 0, resp, 0);
  h.Connect(h.Add<ug_test_signal>(), 0, thrasher, 0);
  auto* a = h.Probe(resp, 1);
  auto* b = h.Probe(thrasher, 1);
  h.Start();
  h.Run(512, 64);
  EXPECT_EQ(peakLevel(a->samples), 0.0);
  EXPECT_EQ(peakLevel(b->samples), 0.0);
  EXPECT_FALSE(h.IsAwake(resp));  // never scheduled
}

TEST(ObsoleteModules, OpeningSaysSoOnceEachAndStaysSilent) {
  GraphHarness h(64);
  auto* sw = h.Add<ug_obs_USwitch_v1>();
  h.Add<ug_obs_USwitch2_v1>();
  h.Add<ug_obs_UPushButton>();
  h.Connect(h.Add<ug_test_signal>(), 0, sw, 1);
  auto* out = h.Probe(sw, 2);
  h.Start();
  h.Run(512, 64);
  // One message for each of the three modules after 512 samples means the notice is not repeated
  // as blocks are processed. The count is asserted first; the loop then checks only how each text
  // ends, so its beginning may vary.
  ASSERT_EQ(h.messages.size(), 3u);
  for (const std::string& m : h.messages)
    EXPECT_TRUE(m.ends_with(" :  This patch contains an obsolete module, it will be disabled"))
        << m;
  EXPECT_EQ(peakLevel(out->samples), 0.0);
}
