// The test tone as a meter would read it: 1 kHz, peak 0.5.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/sources/oscillators/ug_test_tone.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {
// Magnitude of one DFT bin (Goertzel), scaled to the sine's amplitude.
double ToneAmplitude(const std::vector<float>& x, double freq, double rate) {
  // Radians the wave turns per sample; the loop below runs the Goertzel recurrence at that angle.
  const double w = 2.0 * M_PI * freq / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  // A sine of amplitude A that fits its cycles exactly leaves a magnitude of A * N / 2, so 2 / N
  // gives A back. An empty vector would divide zero by zero.
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(x.size());
}
}  // namespace

TEST(TestTone, IsAOneKilohertzSineOfPeakHalf) {
  for (double rate : {44100.0, 48000.0}) {
    GraphHarness h(512, rate);
    auto* tone = h.Add<ug_test_tone>();
    auto* probe = h.Probe(tone, 0);
    h.Start();
    const int n = static_cast<int>(rate);  // one second: 1 Hz bins
    h.Run(n, 441);
    const std::vector<float>& x = probe->samples;
    ASSERT_EQ(x.size(), static_cast<size_t>(n));

    int best = 0;
    double best_amp = 0.0;
    // Each whole frequency fits a whole number of cycles into the second, so 1000 Hz does not leak
    // into 999 or 1001 and a tone one hertz off would move the maximum.
    for (int f = 900; f <= 1100; ++f) {
      const double a = ToneAmplitude(x, f, rate);
      if (a > best_amp) {
        best_amp = a;
        best = f;
      }
    }
    EXPECT_EQ(best, 1000) << rate;
    EXPECT_NEAR(best_amp, 0.5, 1e-3) << rate;
    float peak = 0.0f;
    double power = 0.0;
    for (float v : x) {
      peak = std::max(peak, std::abs(v));
      power += static_cast<double>(v) * v;
    }
    EXPECT_NEAR(peak, 0.5f, 1e-4f);
    // The bound above is strict: rounding must not lift the crest past 0.5.
    EXPECT_LE(peak, 0.5f);
    EXPECT_NEAR(std::sqrt(power / n), 0.5 / std::sqrt(2.0), 1e-4);
    // The first sample is one step into the wave, not 0.
    const float inc = 6283.1855f / static_cast<float>(rate);
    // At 48000 Hz the step is about 0.1309 rad, so the first sample is about 0.0653.
    EXPECT_FLOAT_EQ(x[0], static_cast<float>(0.5 * std::sin(static_cast<double>(inc))));
  }
}

TEST(TestTone, StreamsAndNeverSleeps) {
  GraphHarness h;
  auto* tone = h.Add<ug_test_tone>();
  auto* probe = h.Probe(tone, 0);
  h.Start();
  h.Run(4096, 256);
  EXPECT_TRUE(h.IsAwake(tone));
  ASSERT_FALSE(probe->states.empty());
  EXPECT_EQ(probe->states.front(), (StateRecord{0, ST_RUN}));
}
