// Frequency response of a filter measured with a multitone: cosines at
// log-spaced bins of an 8192-point FFT, each periodic in the FFT length, so
// that once the filter's transient has died away the output's spectrum at a
// tone's bin divided by the input's is the filter's complex gain there, with
// no window and no leakage. Expect compares magnitude and phase against a
// model H(z^-1) wherever the model is above -30 dB.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "engine/ug_base.h"
#include "support/audio_analysis.h"

namespace modtest {

constexpr size_t kToneFft = 8192;

// Bins of the tones: about 1.1 apart from 40 Hz to 0.45 of the rate.
inline std::vector<size_t> ToneBins(double rate) {
  std::vector<size_t> bins;
  for (double hz = 40.0; hz < 0.45 * rate; hz *= 1.1) {
    const auto k = static_cast<size_t>(std::lround(hz * kToneFft / rate));
    if (bins.empty() || k > bins.back()) bins.push_back(k);
  }
  return bins;
}

// Streams the multitone; every tone has the same amplitude, the phases
// spread so that the peak stays near `peak`.
class ug_multitone : public ug_base {
 public:
  ug_multitone(double rate, float peak) : bins_(ToneBins(rate)) {
    amplitude_ = peak / std::sqrt(static_cast<double>(bins_.size())) / 2.0;
  }
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_multitone::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      const auto n = static_cast<double>((SampleClock() + i) % static_cast<int64_t>(kToneFft));
      double v = 0.0;
      for (size_t j = 0; j < bins_.size(); ++j)
        v += std::cos(2.0 * M_PI *
                      (static_cast<double>(bins_[j]) * n / kToneFft +
                       0.5 * static_cast<double>(j * j) / bins_.size()));
      out_[offset + i] = static_cast<float>(amplitude_ * v);
    }
  }

 private:
  std::vector<size_t> bins_;
  double amplitude_;
  float* out_ = nullptr;
};

class ComplexResponse {
 public:
  // x, y: the input and output from sample 0; the FFT reads kToneFft samples
  // from `skip`.
  ComplexResponse(const std::vector<float>& x, const std::vector<float>& y, size_t skip,
                  double rate)
      : rate_(rate), bins_(ToneBins(rate)) {
    std::vector<std::complex<double>> a(kToneFft), b(kToneFft);
    for (size_t i = 0; i < kToneFft; ++i) {
      a[i] = x.at(skip + i);
      b[i] = y.at(skip + i);
    }
    mvtest::fft(a);
    mvtest::fft(b);
    for (size_t k : bins_) h_.push_back(b[k] / a[k]);
  }
  double Hz(size_t j) const { return static_cast<double>(bins_[j]) * rate_ / kToneFft; }
  size_t Count() const { return bins_.size(); }
  std::complex<double> At(size_t j) const { return h_[j]; }

  void Expect(const std::function<std::complex<double>(std::complex<double>)>& model, double db_tol,
              double deg_tol, const std::string& what) const {
    int checked = 0;
    for (size_t j = 0; j < bins_.size(); ++j) {
      const double f = Hz(j);
      const std::complex<double> expected = model(std::polar(1.0, -2.0 * M_PI * f / rate_));
      const double expected_db = 20.0 * std::log10(std::abs(expected));
      if (expected_db < -30.0) continue;
      EXPECT_NEAR(20.0 * std::log10(std::abs(h_[j])), expected_db, db_tol)
          << what << " at " << f << " Hz";
      EXPECT_NEAR(std::arg(h_[j] / expected) * 180.0 / M_PI, 0.0, deg_tol)
          << what << " phase at " << f << " Hz";
      ++checked;
    }
    EXPECT_GT(checked, 10) << what;
  }

 private:
  double rate_;
  std::vector<size_t> bins_;
  std::vector<std::complex<double>> h_;
};

}  // namespace modtest
