// Helpers for the sound-module tests: plug defaults from the descriptors (as
// the document sets them), a white-noise source and a constant, and
// measurements on recorded output (a frequency measurement precise enough for
// pitch checks: FFT peak, refined by the phase advance of that partial
// between two windows).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "support/audio_analysis.h"
#include "support/graph_harness.h"

namespace mvtest {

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

namespace modtest {

using mvtest::SetDefaults;

// A float output that changes at the times it is given.
class ug_float_source : public ug_base {
 public:
  static constexpr int kSetCode = 100;
  ug_base* Create() override { return new ug_float_source(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&value_, 0, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "", nullptr);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void Set(int64_t time, float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    PostEvent(time, UET_UI_NOTIFY, kSetCode, bits, nullptr, nullptr, true);
  }
  void OnNotify(int code, int value) override {
    if (code != kSetCode) return ug_base::OnNotify(code, value);
    std::memcpy(&value_, &value, 4);
    GetPlug(0)->TransmitState(SampleClock(), ST_STATIC);
  }

 private:
  float value_ = 0;
};

// Uniform white noise in -0.5 .. 0.5 (deterministic), streaming.
class ug_test_noise : public ug_base {
 public:
  ug_base* Create() override { return new ug_test_noise(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_test_noise::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      state_ = state_ * 1664525u + 1013904223u;
      out_[offset + i] = static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f;
    }
  }

 private:
  float* out_ = nullptr;
  uint32_t state_ = 12345;
};

// A constant that is announced once, when its reader opens, and never again.
class ug_test_constant : public ug_base {
 public:
  explicit ug_test_constant(float v = 0.0f) : value_(v) {}
  ug_base* Create() override { return new ug_test_constant(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    ug_base::Open();
    GetPlug(0)->GetSampleBlock()->SetAll(value_);
    return 0;
  }

 private:
  float value_;
  float* out_ = nullptr;
};

using mvtest::GraphHarness;
using mvtest::ug_test_steps;

// A constant that announces itself as streaming.
class ug_stream_const : public ug_base {
 public:
  explicit ug_stream_const(float v = 0.0f) : value_(v) {}
  ug_base* Create() override { return new ug_stream_const(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_stream_const::Fill);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Fill(int start, int count) { std::fill(out_ + start, out_ + start + count, value_); }

 private:
  float value_;
  float* out_ = nullptr;
};

// A static or streaming control source of one value.
inline ug_base* AddControl(GraphHarness& h, float v, bool streaming) {
  if (streaming) return h.Add<ug_stream_const>(v);
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{0, v}};
  return steps;
}

// Gives a module `copies` wired copies of its auto-duplicating plug (as the
// document does for each copy that took a wire), after its fixed plugs.
template <class T>
T* AddWithSpares(GraphHarness& h, int copies) {
  auto* m = new T();
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  m->CreatePlugsFromDescriptors();
  for (const InterfaceObject& d : list)
    if (d.GetFlags() & IO_AUTODUPLICATE)
      for (int i = 0; i < copies; ++i) m->AddPlug(new UPlug(m, d));
  h.Adopt(m);
  return m;
}

// First index at or after `from` whose sample is within tol of v; -1 if none.
inline int64_t FirstNear(const std::vector<float>& s, float v, int64_t from, float tol = 1e-6f) {
  for (size_t i = static_cast<size_t>(from); i < s.size(); ++i)
    if (std::fabs(s[i] - v) <= tol) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace modtest
