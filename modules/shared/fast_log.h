// Decibels of a magnitude or power without the C library's log10: the
// analysers turn about a thousand magnitudes into levels per frame. The
// float's bits give the octave and a mantissa folded into
// [sqrt(1/2), sqrt(2)); the mantissa goes through the atanh series of the
// logarithm, whose first four terms leave an error below 1e-7 octave (under
// 1e-6 dB). Integer and float arithmetic only, no branch, so loops over it
// vectorise. Any thread.
#pragma once

#include <bit>
#include <cstdint>

// 10 * log10(x) for x a positive normal float (the callers floor their
// magnitudes well above the smallest one). Other inputs give a finite but
// meaningless level.
inline float TenLog10(float x) {
  constexpr float kTenLog10Of2 = 3.0102999566f;  // 10 * log10(2)
  constexpr float kTwoOverLn2 = 2.8853900818f;   // 2 / ln 2
  constexpr uint32_t kMantissa = 0x007FFFFFu;
  constexpr uint32_t kSqrtHalf = 0x3F3504F3u;  // sqrt(1/2) as a float's bits
  // Counting octaves from sqrt(1/2) puts the mantissa into
  // [sqrt(1/2), sqrt(2)) with the octave's count above it.
  const uint32_t from_sqrt_half = std::bit_cast<uint32_t>(x) - kSqrtHalf;
  const float octave = static_cast<float>(static_cast<int32_t>(from_sqrt_half) >> 23);
  const float m = std::bit_cast<float>((from_sqrt_half & kMantissa) + kSqrtHalf);
  // log2(m) = 2 / ln 2 * atanh(t), t = (m - 1) / (m + 1), |t| <= 0.172.
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float series = t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
  return (octave + kTwoOverLn2 * series) * kTenLog10Of2;
}
