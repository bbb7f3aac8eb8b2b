// FFT plans on FFTW 3.
#include "modules/shared/fft_plans.h"

#include <fftw3.h>

#include <mutex>

namespace {
// The mutex is built at its first use, so an FFT object made during another file's static
// initialisation still finds it constructed.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

// Plans alive in the process. When the last goes, FFTW's planner frees what
// it keeps between plans, so unloading the plug-in leaves nothing behind.
int live_plans = 0;

// PlanMade and PlanGone change a plain int, so the caller must hold PlannerMutex, as all four
// constructors and destructors do.
void PlanMade() { ++live_plans; }
void PlanGone() {
  // fftwf_cleanup leaves existing plans undefined, so it may run only at a count of zero, after
  // the last plan is destroyed.
  if (--live_plans == 0) fftwf_cleanup();
}
}  // namespace

RealFft::RealFft(int n) : n_(n) {
  std::lock_guard lock(PlannerMutex());
  in_ = fftwf_alloc_real(static_cast<size_t>(n));
  out_ =
      reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1)));
  // FFTW_ESTIMATE plans without touching the arrays, so these zeros survive the planning and an
  // Execute before any input transforms silence.
  for (int i = 0; i < n; ++i) in_[i] = 0.0f;
  plan_ = fftwf_plan_dft_r2c_1d(n, in_, reinterpret_cast<fftwf_complex*>(out_), FFTW_ESTIMATE);
  PlanMade();
}

RealFft::~RealFft() {
  std::lock_guard lock(PlannerMutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(in_);
  fftwf_free(out_);
  PlanGone();
}

void RealFft::Execute() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

ComplexFft::ComplexFft(int n) : n_(n) {
  std::lock_guard lock(PlannerMutex());
  data_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(static_cast<size_t>(n)));
  for (int i = 0; i < n; ++i) data_[i] = 0.0f;
  auto* d = reinterpret_cast<fftwf_complex*>(data_);
  // Passing the same pointer as input and output makes the plan in place: Execute overwrites the
  // points with their spectrum.
  plan_ = fftwf_plan_dft_1d(n, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
  PlanMade();
}

ComplexFft::~ComplexFft() {
  std::lock_guard lock(PlannerMutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(data_);
  PlanGone();
}

void ComplexFft::Execute() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }
