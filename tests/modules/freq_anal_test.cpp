// Spectrum analyser: a sine at a bin centre reads at its level in its bin
// on the linear curve and at the point covering its frequency on the
// logarithmic one; Hann sidelobes fall where theory puts them; silence
// reads the floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "module_test_util.h"
#include "modules/control/analysis/ug_freq_anal.h"
#include "modules/shared/fast_log.h"

using namespace mvtest;

namespace {

class ug_tone : public ug_base {
 public:
  ug_tone(double amplitude = 0, double cycles_per_sample = 0)
      : a_(amplitude), f_(cycles_per_sample) {}
  ug_base* Create() override { return new ug_tone(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_tone::Run);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Run(int start, int count) {
    for (int i = 0; i < count; ++i, ++n_)
      out_[start + i] = static_cast<float>(a_ * std::cos(2 * std::numbers::pi * f_ * n_));
  }

 private:
  double a_, f_;
  int64_t n_ = 0;
  float* out_ = nullptr;
};

struct Curves {
  std::vector<float> linear = std::vector<float>(1024, -100.0f);
  std::vector<float> log = std::vector<float>(ug_freq_anal::kLogPoints, 0.0f);
};

// Runs `frames` analyses of a tone (amplitude 1.0 = 10 V).
Curves Analyse(double amplitude, double bin, int frames) {
  GraphHarness h(64);
  auto* m = h.Add<ug_freq_anal>();
  h.Connect(h.Add<ug_tone>(amplitude, bin / 1024.0), 0, m, 0);
  Curves c;
  m->SetDisplays(c.linear.data(), c.log.data());
  h.Start();
  h.Run(1024 * frames, 64);
  return c;
}

// The level a magnitude reads on the linear curve.
double LinearLevel(double magnitude) {
  return 10 * std::log10(std::max(magnitude, 1e-11) * 8.6f / 1024);
}

}  // namespace

TEST(FreqAnalyser, ABinCentredSineReadsAtItsLevel) {
  // Bin 100 at 44100 Hz is 4306.6 Hz; a Hann-windowed cosine of amplitude A
  // gives A * 1024 / 4 in its bin and half that in each neighbour.
  const double a = 0.5;
  const Curves c = Analyse(a, 100, 40);  // the smoothing has settled
  EXPECT_NEAR(c.linear[100], LinearLevel(a * 256), 0.1);
  EXPECT_NEAR(c.linear[99], LinearLevel(a * 128), 0.1);
  EXPECT_NEAR(c.linear[101], LinearLevel(a * 128), 0.1);
  EXPECT_EQ(std::max_element(c.linear.begin(), c.linear.begin() + 512) - c.linear.begin(), 100);
  // Away from the main lobe only rounding is left.
  EXPECT_LT(c.linear[110], LinearLevel(a * 256) - 50);

  // The logarithmic curve peaks at the point whose octave band holds the
  // tone: 10 Hz * 2^(p * 11 / 528) around 4306.6 Hz.
  const double f = 100 * 44100.0 / 1024;
  const int point = static_cast<int>(std::lround(std::log2(f / 10) * 528 / 11));
  const auto peak = std::max_element(c.log.begin(), c.log.end()) - c.log.begin();
  EXPECT_NEAR(static_cast<double>(peak), point, 1.0);
}

TEST(FreqAnalyser, HannSidelobesWhereTheoryPutsThem) {
  // A tone half-way between bins 200 and 201: bins at d = 1.5, 2.5, 3.5 from
  // it read |sinc(d) / (1 - d^2)| relative to the magnitude at d = 0.5.
  const Curves c = Analyse(0.5, 200.5, 40);
  auto hann = [](double d) {
    return std::fabs(std::sin(std::numbers::pi * d) / (std::numbers::pi * d) / (1 - d * d));
  };
  for (int k : {202, 203, 204, 198, 197}) {
    const double d = std::fabs(k - 200.5);
    const double expected =
        10 * std::log10(hann(d) / hann(0.5));  // the curve is 10 log10 of magnitude
    EXPECT_NEAR(c.linear[static_cast<size_t>(k)] - c.linear[200], expected, 0.1) << k;
  }
}

TEST(FreqAnalyser, SilenceReadsTheFloor) {
  const Curves c = Analyse(0.0, 0, 60);
  EXPECT_NEAR(c.linear[5], LinearLevel(0), 0.1);                       // about -130.8
  EXPECT_NEAR(c.log[100], 10 * std::log10(1e-11 * 105 / 1024), 0.01);  // about -119.9
  // Without displays nothing is written (and nothing breaks).
  GraphHarness h(64);
  auto* m = h.Add<ug_freq_anal>();
  h.SetInput(m, 0, "5");
  h.Start();
  h.Run(4096, 64);
  EXPECT_TRUE(h.IsAwake(m));
}

TEST(FreqAnalyser, TheLevelConversionMatchesTheLogarithm) {
  // Across the whole normal range, at octave edges, the fold at sqrt(2)
  // and in between: within float rounding of the level and 1e-5 dB.
  for (double x = 1.5e-38; x < 3e38; x *= 1.37) {
    for (const double v : {x, std::nextafter(x, 0.0), std::sqrt(2.0) * x}) {
      const float f = static_cast<float>(v);
      if (!std::isnormal(f)) continue;
      const double exact = 10 * std::log10(static_cast<double>(f));
      ASSERT_NEAR(TenLog10(f), exact, 1e-5 + 4e-7 * std::fabs(exact)) << f;
    }
  }
  for (float p : {1.0f, 2.0f, 0.5f, 1024.0f}) EXPECT_NEAR(TenLog10(p), 10 * std::log10(p), 1e-5);
}
