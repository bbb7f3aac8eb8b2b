// Fixed-size FFTs on FFTW 3 (single precision). A plan and its aligned
// buffers are made by the constructor (building, never the audio thread;
// FFTW's planner is not thread-safe, so plan creation and destruction are
// serialised process-wide) and run by Execute, which is real-time safe:
// it allocates nothing and takes no lock.
#pragma once

#include <complex>
#include <cstddef>

class RealFft {
 public:
  // Forward, unscaled, of n real points (n even).
  explicit RealFft(int n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  int Size() const { return n_; }
  float* Input() { return in_; }
  // n / 2 + 1 bins after Execute: bin k = sum x[i] e^(-2 pi i k i / n).
  const std::complex<float>* Output() const { return out_; }
  void Execute();

 private:
  int n_;
  float* in_;
  std::complex<float>* out_;
  void* plan_;
};

class ComplexFft {
 public:
  // Forward, unscaled, of n complex points, in place.
  explicit ComplexFft(int n);
  ~ComplexFft();
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

  int Size() const { return n_; }
  std::complex<float>* Data() { return data_; }
  void Execute();

 private:
  int n_;
  std::complex<float>* data_;
  void* plan_;
};
