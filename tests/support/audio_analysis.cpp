// Audio measurements for tests; see audio_analysis.h.
#include "support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace mvtest {

void fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  // n & (n - 1) clears the lowest set bit, which leaves zero only for a power of two: 8 & 7 is 0,
  // but 6 & 5 is 4. Zero itself would pass that test, so it is refused separately.
  if (n == 0 || (n & (n - 1)) != 0) throw std::invalid_argument("fft size must be a power of two");
  // Reorders the input by bit-reversed index, so that the passes below can work in place. j counts
  // with its carry running downwards from the top bit: for n = 8 it takes 4, 2, 6, 1, 5, 3, 7.
  // Swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  // Each pass joins pairs of finished transforms of len / 2 points into one of len points. Both
  // inputs are copied to a and b first because the results overwrite them.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t start = 0; start < n; start += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        std::complex<double> a = data[start + k];
        std::complex<double> b = data[start + k + len / 2] * w;
        data[start + k] = a + b;
        data[start + k + len / 2] = a - b;
      }
    }
  }
}

std::vector<double> magnitudeSpectrum(std::span<const float> samples, std::size_t fftSize) {
  std::vector<std::complex<double>> data(fftSize);
  const std::size_t n = std::min(samples.size(), fftSize);
  for (std::size_t i = 0; i < n; ++i) {
    // The Hann window spans the n samples used, not the zero padding after them. A single sample
    // gets weight 1, since n - 1 would divide by zero.
    double w = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                            static_cast<double>(n - 1))
                     : 1.0;
    data[i] = samples[i] * w;
  }
  fft(data);
  std::vector<double> mags(fftSize / 2 + 1);
  for (std::size_t i = 0; i < mags.size(); ++i) mags[i] = std::abs(data[i]);
  return mags;
}

SpectralPeak spectralPeak(std::span<const float> samples, double sampleRate, double minHz) {
  std::size_t size = 4096;
  while (size < samples.size()) size <<= 1;
  std::vector<double> mags = magnitudeSpectrum(samples, size);
  const double binHz = sampleRate / static_cast<double>(size);
  // Bin 0 (DC) is never a candidate. At 44100 Hz and size 4096 a bin is 10.77 Hz wide, so minHz =
  // 20 gives 1.86, rounded up to bin 2.
  std::size_t first = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(minHz / binHz)));
  std::size_t best = first;
  for (std::size_t i = first; i + 1 < mags.size(); ++i) {
    if (mags[i] > mags[best]) best = i;
  }
  SpectralPeak peak;
  peak.magnitude = mags[best];
  double offset = 0.0;
  // Parabola through the log magnitudes of the peak bin and its neighbours.
  if (best > 0 && best + 1 < mags.size() && mags[best - 1] > 0 && mags[best + 1] > 0 &&
      mags[best] > 0) {
    double a = std::log(mags[best - 1]), b = std::log(mags[best]), c = std::log(mags[best + 1]);
    double denom = a - 2.0 * b + c;
    // The vertex lies towards the larger neighbour: logs 0, 2, 1 give 0.5 * (0 - 1) / -3, about
    // +0.17 bin. A zero denominator means the three points lie on a line, and the bin centre is
    // kept.
    if (denom != 0.0) offset = 0.5 * (a - c) / denom;
  }
  peak.frequency = (static_cast<double>(best) + offset) * binHz;
  return peak;
}

double peakLevel(std::span<const float> samples) {
  double peak = 0.0;
  for (float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
  return peak;
}

double rmsLevel(std::span<const float> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<float> channelOf(std::span<const float> interleaved, int channels, int channel) {
  std::vector<float> out;
  // A step of zero would never end the loop below.
  if (channels <= 0) return out;
  for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size();
       i += static_cast<std::size_t>(channels)) {
    out.push_back(interleaved[i]);
  }
  return out;
}

}  // namespace mvtest
