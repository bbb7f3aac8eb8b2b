// Samples that are not numbers: NaN and infinity (and, for readers of
// outside data, magnitudes no signal has) poison every mix they reach, so
// readers and the plug-in's edges replace them with 0. The test looks at the
// exponent bits only, so the scan has no branch per sample and vectorises.
// Any thread; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Exponent all ones: infinity or NaN.
inline bool IsNonFiniteSample(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

// Whether any of the `count` samples is NaN or infinite.
inline bool HasNonFiniteSample(const float* x, std::size_t count) {
  uint32_t any = 0;
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    any |= static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
  }
  return any != 0;
}

// Replaces NaN and infinite samples, and those larger in magnitude than
// `limit`, by 0. Answers how many were replaced.
inline std::size_t FlushBadSamples(float* x, std::size_t count, float limit) {
  std::size_t replaced = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // NaN fails every comparison: it is replaced too.
    if (!(x[i] >= -limit && x[i] <= limit)) {
      x[i] = 0.0f;
      ++replaced;
    }
  }
  return replaced;
}

// The cheap form for a hot path: a scan, and the replacing pass only when
// the scan found something. Answers how many were replaced.
inline std::size_t FlushNonFiniteSamples(float* x, std::size_t count) {
  if (!HasNonFiniteSample(x, count)) return 0;
  std::size_t replaced = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (IsNonFiniteSample(x[i])) {
      x[i] = 0.0f;
      ++replaced;
    }
  }
  return replaced;
}
