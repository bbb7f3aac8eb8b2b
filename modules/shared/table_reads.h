// Linear interpolation in shared lookup tables, a run of samples at a time:
// the wavetable oscillators' read at a fixed phase increment, and a gain
// curve read at a streaming control voltage. An entry and its successor are
// adjacent in memory, so one 64-bit load serves both; positions and the
// interpolation run on vectors, eight samples wide where the processor has
// AVX2 (chosen at run time), else four. Every result equals that of the
// scalar formula written in each comment, to the bit. Audio thread; no
// state, no allocation.
#pragma once

#include <atomic>
#include <cstdint>

using WaveFixedRead = void (*)(const float* d, uint32_t phase, uint32_t inc, bool negate,
                               float* out, int count);
// The variant ReadWaveFixedIncrement calls; it is chosen at the first call.
extern std::atomic<WaveFixedRead> chosen_wave_fixed_read;

// For p = phase + j * inc (wrapping), i = p >> 23 and f = (p & 0x7FFFFF) /
// 2^23: out[j] = d[i] + (d[i + 1] - d[i]) * f, negated when `negate`.
// `d` holds 513 entries at least. Called once per run of every oscillator:
// one indirect call, nothing else, before the variant's loop.
inline void ReadWaveFixedIncrement(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                   float* out, int count) {
  chosen_wave_fixed_read.load(std::memory_order_relaxed)(d, phase, inc, negate, out, count);
}

// An oscillator's fixed-increment read: its phase, increment, table and
// output buffer.
struct WaveJob {
  uint32_t phase = 0;
  uint32_t inc = 0;
  const float* d = nullptr;
  float* out = nullptr;
};
// Several oscillators' reads over one run, sharing the set-up: for each job,
// ReadWaveFixedIncrement(d, phase, inc, negate, out + offset, count), to the
// bit, then its phase moves on by count * inc.
using WaveGroupRead = void (*)(WaveJob* const* jobs, int n, bool negate, int offset, int count);
extern std::atomic<WaveGroupRead> chosen_wave_group_read;
inline void ReadWaveFixedIncrements(WaveJob* const* jobs, int n, bool negate, int offset,
                                    int count) {
  chosen_wave_group_read.load(std::memory_order_relaxed)(jobs, n, negate, offset, count);
}

// The same read with an increment a sample: p_0 = *phase, p_(j+1) = p_j +
// inc[j] (wrapping), out[j] read at p_j. Stops at the first j whose
// increment is outside lo .. lo + span (inc[j] - lo > span, unsigned),
// writing nothing for it; returns that j (count when there is none) and
// leaves *phase at p_j.
int ReadWaveIncrements(const float* d, uint32_t* phase, const uint32_t* inc, uint32_t lo,
                       uint32_t span, bool negate, float* out, int count);

using CurveRead = bool (*)(const float* t, const float* x, const float* signal, float* out,
                           int count);
// The variant ReadCurveTimesSignal calls; it is chosen at the first call.
extern std::atomic<CurveRead> chosen_curve_read;

// For p = min(max(x[j], 0), 1) * 512 (NaN counts as 0), k = (int)p and
// f = p - k: out[j] = (t[k] + f * (t[k + 1] - t[k])) * signal[j]. `t` holds
// 514 entries. Returns whether some x[j] is above 1, whose products the
// caller then redoes by its closed form. One indirect call, as above.
inline bool ReadCurveTimesSignal(const float* t, const float* x, const float* signal, float* out,
                                 int count) {
  return chosen_curve_read.load(std::memory_order_relaxed)(t, x, signal, out, count);
}

// The variants behind the two reads, for tests: SSE2 (the build's baseline
// on x86-64) and AVX2, which only a processor with AVX2 may call.
bool TableReadsHaveAvx2();
void ReadWaveFixedIncrementSse2(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                float* out, int count);
void ReadWaveFixedIncrementAvx2(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                float* out, int count);
void ReadWaveFixedIncrementsSse2(WaveJob* const* jobs, int n, bool negate, int offset, int count);
void ReadWaveFixedIncrementsAvx2(WaveJob* const* jobs, int n, bool negate, int offset, int count);
bool ReadCurveTimesSignalSse2(const float* t, const float* x, const float* signal, float* out,
                              int count);
bool ReadCurveTimesSignalAvx2(const float* t, const float* x, const float* signal, float* out,
                              int count);
