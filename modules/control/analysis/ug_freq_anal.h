// "Freq Analyser": captures 1024 samples, applies a Hann (sin squared)
// window, runs a real 1024-point FFT and hands two display curves to its
// panel: 512 linear-frequency levels (smoothed over frames) and 528 points
// spanning 11 octaves from 10 Hz. It then waits until the panel has shown
// the result before capturing again; the refresh request is the only
// handshake, so the curves are never written while the panel reads them.
// Audio thread, except building and Open (which makes the FFT plan).
#pragma once

#include <array>
#include <memory>

#include "engine/ug_base.h"

class RealFft;

class ug_freq_anal : public ug_base {
 public:
  static constexpr int kFrame = 1024;
  static constexpr int kLinearPoints = 512;
  static constexpr int kLogPoints = 528;

  ug_freq_anal();
  ~ug_freq_anal() override;
  ug_base* Create() override { return new ug_freq_anal(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

  // Set by the panel when it builds the module (null: that curve is not
  // written). The linear curve holds kFrame floats, the log curve kLogPoints.
  void SetDisplays(float* linear, float* log) {
    linear_display_ = linear;
    log_display_ = log;
  }

  void CaptureRoutine(int start, int count);
  void WaitRoutine(int start, int count);
  void Analyse();

 private:
  std::array<float, kFrame> capture_{};
  int capture_count_ = 0;
  std::array<float, kFrame> window_{};
  std::array<float, kFrame / 2 + 1> magnitudes_{};
  std::unique_ptr<RealFft> fft_;
  float* in_buffer_ = nullptr;
  float* linear_display_ = nullptr;
  float* log_display_ = nullptr;
  int log_points_ = kLogPoints;
  // A log point's bins: m[first] and m[first_next] weighted for the part
  // gap at its start, the whole gaps up to m[last] at half weight each, and
  // m[last], m[last_next] weighted for the part gap at its end.
  struct log_span {
    int first = 0, first_next = 0, last = 0, last_next = 0;
    double first_weight = 0.0, first_next_weight = 0.0, last_weight = 0.0, last_next_weight = 0.0;
  };
  static log_span LogSpanOf(double lo, double hi);
  std::array<log_span, kLogPoints> log_spans_{};  // from Open
  std::array<float, kLogPoints> log_powers_{};    // a frame's areas, before their levels
  int16_t frequency_scale_ = 1;                   // read by the panel only
};
