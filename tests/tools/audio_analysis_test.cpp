// The test helpers' own measurements: the spectral peak of a known sine
// (between bins, with noise-free neighbours) and the levels.
#include "support/audio_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::vector<float> sine(double hz, double rate, std::size_t n, double amplitude) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return s;
}

TEST(AudioAnalysis, SpectralPeakFindsTheFrequencyBetweenBins) {
  for (double hz : {55.0, 261.63, 440.0, 1234.5, 9876.0}) {
    auto s = sine(hz, 44100.0, 16384, 0.5);
    // Bins are 2.7 Hz apart; the interpolation does far better.
    EXPECT_NEAR(mvtest::spectralPeak(s, 44100.0).frequency, hz, 0.1) << hz;
  }
  // The stronger of two partials wins.
  auto a = sine(300.0, 48000.0, 8192, 0.2), b = sine(2000.0, 48000.0, 8192, 0.6);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  EXPECT_NEAR(mvtest::spectralPeak(a, 48000.0).frequency, 2000.0, 0.5);
}

TEST(AudioAnalysis, Levels) {
  auto s = sine(1000.0, 48000.0, 48000, 0.5);
  EXPECT_NEAR(mvtest::peakLevel(s), 0.5, 1e-4);
  EXPECT_NEAR(mvtest::rmsLevel(s), 0.5 / std::sqrt(2.0), 1e-4);
  std::vector<float> stereo = {1, -2, 3, -4};
  EXPECT_EQ(mvtest::channelOf(stereo, 2, 1), (std::vector<float>{-2, -4}));
}

}  // namespace
