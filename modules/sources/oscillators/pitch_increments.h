// Pitch to phase increment, the conversion the wavetable oscillators share.
//
// 1 V per octave: the volts in 32.32 fixed point (rounded half away from
// zero), the fraction's top 9 bits index the rate's pitch table, the next 23
// interpolate between two entries, and the whole volts shift the result
// (saturating at 2^32 - 1; far below, 0). 1 V per kHz: the frequency itself,
// clipped to 0..Nyquist.
//
// IncrementOf converts one sample and is the reference. OctaveIncrements
// converts a run of streaming 1 V per octave samples a chunk at a time on
// vectors, bit for bit the same as IncrementOf; its variant (SSE2, or AVX2
// where the processor has it) is chosen on the first call. Audio thread; no
// allocation, no lock.
#pragma once

#include <cmath>
#include <cstdint>

#include "modules/sources/oscillators/wavetables.h"

inline uint32_t IncrementOf(float pitch, int16_t freq_scale, double sample_rate,
                            const PitchTable& table) {
  if (freq_scale == 1) {
    double f = static_cast<double>(pitch) * 10000.0;
    const double nyquist = sample_rate * 0.5;
    if (!(f > 0.0)) f = 0.0;  // NaN too
    if (f > nyquist) f = nyquist;
    const double inc = std::floor(f * kPhaseCycle / sample_rate + 0.5);
    return inc >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(inc);
  }
  const double volts = static_cast<double>(pitch) * 10.0;
  if (!(volts > -2147483648.0)) return 0;  // NaN too
  if (!(volts < 2147483648.0)) return 0xFFFFFFFFu;
  // 32.32 fixed point: whole volts (signed) and 32 bits of fraction.
  const double scaled = volts * kPhaseCycle;
  const auto fixed = static_cast<int64_t>(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
  const int64_t e = fixed >> 32;  // floor
  const auto fraction = static_cast<uint32_t>(fixed);
  const uint32_t k = fraction >> 23;
  const int64_t r = fraction & 0x7FFFFFu;
  const int64_t t0 = table[k];
  const int64_t t = t0 + (((static_cast<int64_t>(table[k + 1]) - t0) * r) >> 23);
  if (e <= 8) {
    const int64_t shift = 8 - e;
    return shift >= 32 ? 0u : static_cast<uint32_t>(t >> shift);
  }
  const int64_t shift = e - 8;
  if (shift > 8) return 0xFFFFFFFFu;
  const uint64_t v = static_cast<uint64_t>(t) << shift;
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// increments[i] = IncrementOf(pitch[i], 0, rate, table) for i < count.
// The pitch table must not decrease (GetOscPitchTable's never does).
void OctaveIncrements(const float* pitch, int count, const PitchTable& table, uint32_t* increments);

// The variants behind OctaveIncrements, for tests and benchmarks. A variant
// the build or the processor lacks is not offered (nullptr).
using OctaveIncrementsFn = void (*)(const float* pitch, int count, const PitchTable& table,
                                    uint32_t* increments);
struct OctaveIncrementVariants {
  OctaveIncrementsFn scalar;
  OctaveIncrementsFn sse2;
  OctaveIncrementsFn avx2;
};
OctaveIncrementVariants GetOctaveIncrementVariants();
