// Decibels of a power or magnitude ratio without the C library's log10:
// the analysers turn about a thousand magnitudes into levels per frame. The
// float's exponent gives the octave; the mantissa, folded into
// [sqrt(1/2), sqrt(2)], goes through the atanh series of the logarithm,
// whose first four terms leave an error below 1e-7 octave (under 1e-6 dB).
// Plain arithmetic, so loops over it vectorise. Any thread.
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
  constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
  constexpr float kSqrt2 = 1.41421356f;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  float octave = static_cast<float>(static_cast<int32_t>(bits >> 23 & 0xFFu) - 127);
  float m = std::bit_cast<float>((bits & kMantissa) | kOne);  // 1 <= m < 2
  if (m > kSqrt2) {
    m *= 0.5f;
    octave += 1.0f;
  }
  // log2(m) = 2 / ln 2 * atanh(t), t = (m - 1) / (m + 1), |t| <= 0.172.
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float series = t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
  return (octave + kTwoOverLn2 * series) * kTenLog10Of2;
}
