// Measurements that a listener or a host would make on rendered audio:
// spectrum by FFT, the frequency of the strongest partial (with parabolic
// interpolation between bins), peak and RMS level. Plain functions on
// float samples, for any DSP test.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace mvtest {

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& data);

// Magnitudes of bins 0..fftSize/2 of the Hann-windowed samples, zero-padded
// (or cut) to fftSize, a power of two.
std::vector<double> magnitudeSpectrum(std::span<const float> samples, std::size_t fftSize);

struct SpectralPeak {
  double frequency = 0.0;  // Hz
  double magnitude = 0.0;  // of the strongest bin
};

// The strongest partial at or above `minHz`. The FFT size is the next power
// of two holding the samples (at least 4096).
SpectralPeak spectralPeak(std::span<const float> samples, double sampleRate, double minHz = 20.0);

double peakLevel(std::span<const float> samples);
double rmsLevel(std::span<const float> samples);

// One channel of interleaved samples.
std::vector<float> channelOf(std::span<const float> interleaved, int channels, int channel);

}  // namespace mvtest
