// Rand15: a small private random generator with the 0..32767 range that
// several modules scale by (value / 32767). It replaces the C library's
// rand(), whose range differs between platforms and whose hidden state is
// shared by every thread of the process.
//
// A Rand15 object belongs to one module (audio thread, no locks). The
// process-wide generator is for callers without a module of their own; it
// is an atomic state, safe from any thread.
#pragma once

#include <cstdint>

class Rand15 {
 public:
  static constexpr int kMax = 32767;

  explicit Rand15(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  // 0..32767.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  uint32_t state_;
};

// 0..32767 from the process-wide generator.
int ProcessRand15();
// Seeds the process-wide generator from the clock; only the first call of
// the process has an effect.
void SeedProcessRand15FromClockOnce();
