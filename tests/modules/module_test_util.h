// Helpers for the module tests: plug defaults from the descriptors, and a
// frequency measurement precise enough for pitch checks (FFT peak, refined
// by the phase advance of that partial between two windows).
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

#include "support/audio_analysis.h"
#include "support/graph_harness.h"

namespace mvtest {

// Gives every unconnected input and parameter of `m` its descriptor default
// (as the document does), except the plugs listed in `skip`.
inline void SetDefaults(GraphHarness& h, ug_base* m, std::vector<int> skip = {}) {
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const InterfaceObject& d = list[i];
    if (d.GetDirection() == DR_OUT || d.GetDataType() == DT_MIDI) continue;
    if (m->GetPlug(i)->IsConnected()) continue;
    bool skipped = false;
    for (int s : skip) skipped |= s == i;
    if (!skipped) h.SetInput(m, i, d.GetDefault().c_str());
  }
}

inline std::complex<double> HannDft(std::span<const float> x, double cycles_per_sample) {
  std::complex<double> sum;
  const double n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
    sum += w * static_cast<double>(x[i]) *
           std::polar(1.0, -2.0 * std::numbers::pi * cycles_per_sample * static_cast<double>(i));
  }
  return sum;
}

// Frequency of the strongest partial of `x` (at least 2 * window samples).
inline double MeasureFrequency(std::span<const float> x, double rate, size_t window) {
  const SpectralPeak coarse = spectralPeak(x.subspan(0, window), rate, 5.0);
  const double f0 = coarse.frequency / rate;
  const size_t hop = window;
  const std::complex<double> a = HannDft(x.subspan(0, window), f0);
  const std::complex<double> b = HannDft(x.subspan(hop, window), f0);
  double advance = std::arg(b / a) - 2.0 * std::numbers::pi * f0 * static_cast<double>(hop);
  advance = std::remainder(advance, 2.0 * std::numbers::pi);
  return (f0 + advance / (2.0 * std::numbers::pi * static_cast<double>(hop))) * rate;
}

}  // namespace mvtest
