// Spectrum analyser: capture, window, FFT, magnitudes and the two curves.
#include "modules/control/analysis/ug_freq_anal.h"

#include <algorithm>
#include <cmath>

#include "modules/shared/fast_log.h"
#include "modules/shared/fft_plans.h"

namespace {
constexpr float kPiOverFrame = 0.0030679617f;  // pi / 1024
constexpr double kFloor = 1e-11;
constexpr double kLogScale = 105.0 / 1024.0;
// 8.6 rounded to single precision, then held in double.
constexpr double kLinearScale = static_cast<double>(8.6f) / 1024.0;
constexpr double kLowestFrequency = 10.0;  // Hz, the log curve's first point
constexpr double kOctaves = 11.0;
}  // namespace

ug_freq_anal::ug_freq_anal() {
  SetFlag(UGF_DISPLAY | UGF_NO_PROPAGATION);
  for (int i = 0; i < kFrame; ++i) {
    const float s = std::sin(static_cast<float>(i) * kPiOverFrame);
    window_[static_cast<size_t>(i)] = s * s;
  }
}

ug_freq_anal::~ug_freq_anal() = default;

void ug_freq_anal::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "",
                    &in_buffer_);
  list.emplace_back(&frequency_scale_, 0, "Frequency Scale", DR_PARAMETER, DT_ENUM, "1",
                    "Linear, Log", 0, "Changes Frequency scaling", nullptr);
}

// The area under the magnitudes, linearly interpolated between bins, from
// bin position lo to hi, as weights on the bins. Positions are positive, so
// truncation is their floor.
ug_freq_anal::log_span ug_freq_anal::LogSpanOf(double lo, double hi) {
  static constexpr int kTop = kFrame / 2;  // the last bin; the one past it reads 0
  log_span w;
  if (lo > kTop) return w;  // beyond the spectrum: no area
  const int a = static_cast<int>(lo);
  const int b = static_cast<int>(hi);
  // m[i + 1] with its weight, or nothing past the last bin.
  auto next = [](int i, double weight, int& index, double& to) {
    index = std::min(i + 1, kTop);
    to = i + 1 <= kTop ? weight : 0.0;
  };
  w.first = a;
  if (a == b) {
    // Within one bin gap: the interpolated value at the middle, times the width.
    const double mid = (lo + hi) * 0.5;
    const double u = mid - static_cast<int>(mid);
    w.first_weight = (1.0 - u) * (hi - lo);
    next(a, u * (hi - lo), w.first_next, w.first_next_weight);
    w.last = w.last_next = a;
    return w;
  }
  // The part gap from lo, the whole gaps between, the part gap up to hi.
  const double f = lo - a;
  w.first_weight = (1.0 - f) * (1.0 - f);
  next(a, f * (1.0 - f), w.first_next, w.first_next_weight);
  const double g = hi - b;
  w.last = b;
  w.last_weight = g * (1.0 - g);
  next(b, g * g, w.last_next, w.last_next_weight);
  return w;
}

int ug_freq_anal::Open() {
  // The engine opens outside the audio thread: the plan is made here, not
  // for the prototypes that registration makes.
  if (!fft_) fft_ = std::make_unique<RealFft>(kFrame);
  // The log curve's fractional bin range per point: 10 Hz * 2^octave, each
  // point s = 11 / H octaves wide; the range is limited to bin 512.
  const double fs = SampleRate();
  const float step = static_cast<float>(kOctaves / log_points_);
  float octave = 0.0f;
  for (int p = 0; p < log_points_; ++p, octave += step) {
    const double lo = kLowestFrequency * std::exp2(octave - step / 2.0) * kFrame / fs + 0.5;
    const double hi =
        std::min(kLowestFrequency * std::exp2(octave + step / 2.0) * kFrame / fs + 0.5, 512.0);
    log_spans_[static_cast<size_t>(p)] = LogSpanOf(lo, hi);
  }
  const int result = ug_base::Open();
  SetProcessRoutine(&ug_freq_anal::CaptureRoutine);
  capture_count_ = 0;
  ScheduleCall(SampleClock() + kFrame, &ug_freq_anal::Analyse);
  return result;
}

void ug_freq_anal::CaptureRoutine(int start, int count) {
  const int n = std::min(count, kFrame - capture_count_);
  std::copy(in_buffer_ + start, in_buffer_ + start + n, capture_.begin() + capture_count_);
  capture_count_ += n;
  if (capture_count_ < kFrame) return;
  Analyse();
  SetProcessRoutine(&ug_freq_anal::WaitRoutine);
}

void ug_freq_anal::WaitRoutine(int /*start*/, int /*count*/) {
  const DspDocumentTwin* panel = DocumentModule();
  if (panel != nullptr && panel->IsRefreshPending())
    return;  // the panel still shows the last frame
  SetProcessRoutine(&ug_freq_anal::CaptureRoutine);
}

void ug_freq_anal::Analyse() {
  capture_count_ = 0;
  float* x = fft_->Input();
  for (int i = 0; i < kFrame; ++i)
    x[i] = window_[static_cast<size_t>(i)] * capture_[static_cast<size_t>(i)];
  fft_->Execute();
  const std::complex<float>* bins = fft_->Output();
  float* m = magnitudes_.data();
  // In double: no overflow for loud input, and cheaper than std::abs's hypot.
  for (int k = 1; k < kFrame / 2; ++k) {
    const double re = bins[k].real(), im = bins[k].imag();
    m[k] = static_cast<float>(std::sqrt(re * re + im * im));
  }
  m[0] = std::fabs(bins[0].real()) * 0.5f;
  m[kFrame / 2] = std::fabs(bins[kFrame / 2].real());

  if (log_display_ != nullptr) {
    for (int p = 0; p < log_points_; ++p) {
      const log_span& w = log_spans_[static_cast<size_t>(p)];
      double sum = w.first_weight * m[w.first] + w.first_next_weight * m[w.first_next];
      for (int j = w.first + 1; j < w.last; ++j) sum += (m[j] + m[j + 1]) * 0.5;
      sum += w.last_weight * m[w.last] + w.last_next_weight * m[w.last_next];
      log_powers_[static_cast<size_t>(p)] = static_cast<float>(std::max(sum, kFloor) * kLogScale);
    }
    // The levels in a pass of their own, which vectorises.
    const float* powers = log_powers_.data();
    float* shown = log_display_;
    for (int p = 0; p < log_points_; ++p) shown[p] = TenLog10(powers[p]);
  }

  if (linear_display_ != nullptr) {
    // In single precision throughout, so the loop vectorises.
    constexpr float kLinearFloor = static_cast<float>(kFloor);
    constexpr float kLinearScaleF = static_cast<float>(kLinearScale);
    float* shown = linear_display_;
    for (int k = 0; k < kLinearPoints; ++k) {
      const float level = TenLog10(std::max(m[k], kLinearFloor) * kLinearScaleF);
      shown[k] = (3.0f * shown[k] + level) * 0.25f;
    }
  }
  RequestGuiUpdate();
}
