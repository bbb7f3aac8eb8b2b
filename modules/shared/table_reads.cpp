// Vector forms of the table reads: 8 samples to a step where the processor
// has AVX2 (chosen at run time; the build's baseline stays SSE2), 4 with
// SSE2, and scalar loops for the rest of a run. No variant uses fused
// multiply-add, which would round differently.
#include "modules/shared/table_reads.h"

#include <algorithm>

#include "platform/cpu/cpu_variants.h"

namespace {

// The top 9 bits of a phase are the table index, 0 to 511, and the rest is the position between
// two entries. Phase 0x00C00000 gives index 1 and fraction 0x400000 / 2^23 = 0.5. Index 511 also
// reads entry 512, hence the table's 513 entries.
constexpr uint32_t kFractionMask = 0x7FFFFFu;  // the low 23 bits of a phase
// 2^-23 is a power of two and a 23-bit integer fits a float exactly, so the fraction carries no
// rounding error in the scalar or the vector form.
constexpr float kFractionScale = 1.0f / 8388608.0f;
// x = 1 lands on entry 512 with fraction 0 and still loads entry 513, which is why the curve needs
// 514 entries.
constexpr float kCurveEntries = 512.0f;  // curve entries per unit of x

#ifdef __x86_64__
// Entries a[k], a[k + 1] at four positions, as two vectors: the four first
// entries, then their successors. movlps/movhps: 64-bit loads without an
// alignment requirement.
struct Pairs {
  __m128 lo, hi;
};

inline __m128 LoadTwoPairs(const float* p0, const float* p1) {
  const __m128 x = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p0));
  return _mm_loadh_pi(x, reinterpret_cast<const __m64*>(p1));
}

inline Pairs LoadPairs(const float* p0, const float* p1, const float* p2, const float* p3) {
  const __m128 x01 = LoadTwoPairs(p0, p1), x23 = LoadTwoPairs(p2, p3);
  // x01 holds a0, a0's successor, a1, a1's successor, and x23 the same for positions 2 and 3.
  // Lanes 0 and 2 of each are the first entries, lanes 1 and 3 the successors.
  return {_mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 1, 3, 1))};
}
#endif

// Four samples to a step, then one; also the end of the AVX2 runs.
inline __attribute__((always_inline)) void WaveRun(const float* d, uint32_t phase, uint32_t inc,
                                                   bool negate, float* out, int count) {
  int j = 0;
#ifdef __x86_64__
  // XOR with -0.0f flips the sign bit alone, which is what the scalar loop's unary minus does, so
  // zeros get the same sign in both.
  const __m128 sign = negate ? _mm_set1_ps(-0.0f) : _mm_setzero_ps();
  const __m128 scale = _mm_set1_ps(kFractionScale);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kFractionMask));
  // Unsigned products wrap modulo 2^32 just as repeated additions would, so the four lanes hold
  // the phases the scalar loop would reach one by one.
  const uint32_t inc2 = inc * 2u, inc3 = inc * 3u, inc4 = inc * 4u;
  const __m128i step = _mm_set1_epi32(static_cast<int>(inc4));
  __m128i phases = _mm_setr_epi32(static_cast<int>(phase), static_cast<int>(phase + inc),
                                  static_cast<int>(phase + inc2), static_cast<int>(phase + inc3));
  for (; j + 4 <= count; j += 4) {
    // Indices from scalar phases, fractions from the vector of the same.
    const Pairs e = LoadPairs(d + (phase >> 23), d + ((phase + inc) >> 23),
                              d + ((phase + inc2) >> 23), d + ((phase + inc3) >> 23));
    // The mask leaves values below 2^23, so the signed conversion never sees a negative number.
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phases, mask)), scale);
    const __m128 v = _mm_add_ps(e.lo, _mm_mul_ps(_mm_sub_ps(e.hi, e.lo), f));
    _mm_storeu_ps(out + j, _mm_xor_ps(v, sign));
    phases = _mm_add_epi32(phases, step);
    // The scalar phase moves with the vector one: it supplies the next indices and is where the
    // one-sample loop takes over.
    phase += inc4;
  }
#endif
  for (; j < count; ++j) {
    const uint32_t i = phase >> 23;
    const float f = static_cast<float>(phase & kFractionMask) * kFractionScale;
    const float v = d[i] + (d[i + 1] - d[i]) * f;
    out[j] = negate ? -v : v;
    phase += inc;
  }
}

// The last samples of an AVX2 run, out of line: runs are mostly whole
// multiples of eight.
[[gnu::noinline]] void WaveTail(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                float* out, int count) {
  WaveRun(d, phase, inc, negate, out, count);
}

// The phase is a running sum of the increments, so each position depends on the one before it. The
// vector loop takes groups of four whose increments are all in range; the scalar loop finishes the
// run or finds the exact stopping sample.
inline int IncrementsRun(const float* d, uint32_t* phase, const uint32_t* inc, uint32_t lo,
                         uint32_t span, bool negate, float* out, int count) {
  int j = 0;
  uint32_t p = *phase;
#ifdef __x86_64__
  const __m128 sign = negate ? _mm_set1_ps(-0.0f) : _mm_setzero_ps();
  const __m128 scale = _mm_set1_ps(kFractionScale);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kFractionMask));
  // inc - lo > span as unsigned numbers: both sides biased, compared signed.
  const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
  // Subtracting lo first turns the two-sided range test into one comparison. With lo = 100 and
  // span = 50, an increment of 90 wraps to a huge unsigned value and fails, as 151 does with 51.
  const __m128i low = _mm_set1_epi32(static_cast<int>(lo));
  const __m128i limit = _mm_set1_epi32(static_cast<int>(span ^ 0x80000000u));
  for (; j + 4 <= count; j += 4) {
    const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inc + j));
    const __m128i off = _mm_xor_si128(_mm_sub_epi32(steps, low), bias);
    // One increment out of range gives up the whole group before anything is written or p moves.
    // The scalar loop then redoes the group from the same j and p, writing the samples ahead of
    // the offending one.
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(off, limit)) != 0) break;  // the scalar loop stops
    const uint32_t p1 = p + inc[j], p2 = p1 + inc[j + 1], p3 = p2 + inc[j + 2];
    const Pairs e = LoadPairs(d + (p >> 23), d + (p1 >> 23), d + (p2 >> 23), d + (p3 >> 23));
    const __m128i phases = _mm_setr_epi32(static_cast<int>(p), static_cast<int>(p1),
                                          static_cast<int>(p2), static_cast<int>(p3));
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phases, mask)), scale);
    const __m128 v = _mm_add_ps(e.lo, _mm_mul_ps(_mm_sub_ps(e.hi, e.lo), f));
    _mm_storeu_ps(out + j, _mm_xor_ps(v, sign));
    // The group's fourth increment leads to the first phase of the next group, so p is again the
    // phase of sample j at the top of the loop.
    p = p3 + inc[j + 3];
  }
#endif
  for (; j < count; ++j) {
    // The test comes before the read and the advance, so on a stop out[j] is untouched and p is
    // still the phase of sample j, ready for the caller to resume.
    if (inc[j] - lo > span) break;
    const uint32_t i = p >> 23;
    const float f = static_cast<float>(p & kFractionMask) * kFractionScale;
    const float v = d[i] + (d[i + 1] - d[i]) * f;
    out[j] = negate ? -v : v;
    p += inc[j];
  }
  *phase = p;
  return j;
}

// Interpolates the curve at each x and multiplies by the signal, remembering whether some x was
// above 1. Such samples are still written, with the curve's value at 1.
inline __attribute__((always_inline)) bool CurveRun(const float* t, const float* x,
                                                    const float* signal, float* out, int count) {
  int j = 0;
  bool above = false;
#ifdef __x86_64__
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 entries = _mm_set1_ps(kCurveEntries);
  // Gathers the comparison masks of all the groups, so the loop needs no branch and the answer is
  // taken once at the end. The test uses the unclamped value, and NaN compares false.
  __m128 over = _mm_setzero_ps();
  // Positions first, then the reads: indices come back from memory instead
  // of out of vector registers, which keeps the reading loop short.
  constexpr int kChunk = 64;
  alignas(16) int32_t index[kChunk];
  alignas(16) float frac[kChunk];
  while (j + 4 <= count) {
    // Rounding down to a multiple of four keeps both inner loops on whole vectors. A count of 150
    // goes as chunks of 64, 64 and 20, and the scalar loop takes the last 2.
    const int n = std::min(kChunk, (count - j) & ~3);
    for (int i = 0; i < n; i += 4) {
      const __m128 v = _mm_loadu_ps(x + j + i);
      over = _mm_or_ps(over, _mm_cmpgt_ps(v, one));
      // maxps gives its second operand for NaN, so NaN reads entry 0.
      const __m128 p = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), one), entries);
      // Truncation equals rounding down here because the clamp has made p non-negative; the
      // difference from p is then a fraction in [0, 1).
      const __m128i k = _mm_cvttps_epi32(p);
      _mm_store_si128(reinterpret_cast<__m128i*>(index + i), k);
      _mm_store_ps(frac + i, _mm_sub_ps(p, _mm_cvtepi32_ps(k)));
    }
    for (int i = 0; i < n; i += 4) {
      const Pairs e = LoadPairs(t + index[i], t + index[i + 1], t + index[i + 2], t + index[i + 3]);
      const __m128 g = _mm_add_ps(e.lo, _mm_mul_ps(_mm_load_ps(frac + i), _mm_sub_ps(e.hi, e.lo)));
      _mm_storeu_ps(out + j + i, _mm_mul_ps(g, _mm_loadu_ps(signal + j + i)));
    }
    j += n;
  }
  above = _mm_movemask_ps(over) != 0;
#endif
  for (; j < count; ++j) {
    const float v = x[j];
    above |= v > 1.0f;
    // NaN fails this comparison and becomes 0, matching the vector path. For an ordinary x of
    // 0.25, p = 128, so k = 128 and f = 0.
    const float c = v > 0.0f ? v : 0.0f;
    const float p = (c < 1.0f ? c : 1.0f) * kCurveEntries;
    const int k = static_cast<int>(p);
    const float f = p - static_cast<float>(k);
    out[j] = (t[k] + f * (t[k + 1] - t[k])) * signal[j];
  }
  return above;
}

}  // namespace

#ifdef __x86_64__
namespace {
// The AVX2 read's constants: the sign, the fraction's scale and mask.
struct WaveConstants {
  __m256 sign, scale;
  __m256i mask;
};

MV_AVX2 inline WaveConstants WaveConstantsAvx2(bool negate) {
  // INT32_MIN has only the top bit set, the bit pattern of -0.0f, so XOR with it negates.
  return {_mm256_castsi256_ps(_mm256_set1_epi32(negate ? INT32_MIN : 0)),
          _mm256_set1_ps(kFractionScale), _mm256_set1_epi32(static_cast<int>(kFractionMask))};
}

// The constants come in ready-made so that a group of jobs builds them once. Eight samples go to a
// step, with indices from scalar phases and fractions from the vector of the same phases.
MV_AVX2 inline __attribute__((always_inline)) void WaveRunAvx2(const WaveConstants& k,
                                                               const float* d, uint32_t phase,
                                                               uint32_t inc, bool negate,
                                                               float* out, int count) {
  const __m256i incs = _mm256_set1_epi32(static_cast<int>(inc));
  // The lanes' phases: phase + k * inc (wrapping, as the sums would).
  __m256i phases =
      _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(phase)),
                       _mm256_mullo_epi32(incs, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  // A shift by 3 is 8 * inc, the advance of every lane per step.
  const __m256i step = _mm256_slli_epi32(incs, 3);
  const uint32_t inc2 = inc * 2u, inc4 = inc * 4u;
  // Only whole groups of eight run here: a count of 20 gives 16 samples to this loop and 4 to
  // WaveTail.
  const float* const end = out + (count & ~7);
  for (float* o = out; o != end; o += 8) {
    const uint32_t p4 = phase + inc4;
    // The 256-bit shuffle works within each 128-bit half, so a takes positions 0, 1 and 4, 5 and b
    // takes 2, 3 and 6, 7. The shuffled lanes then come out in order from 0 to 7, without a
    // permute across the halves.
    const __m256 a = _mm256_insertf128_ps(
        _mm256_castps128_ps256(LoadTwoPairs(d + (phase >> 23), d + ((phase + inc) >> 23))),
        LoadTwoPairs(d + (p4 >> 23), d + ((p4 + inc) >> 23)), 1);
    const __m256 b = _mm256_insertf128_ps(
        _mm256_castps128_ps256(
            LoadTwoPairs(d + ((phase + inc2) >> 23), d + ((phase + inc2 + inc) >> 23))),
        LoadTwoPairs(d + ((p4 + inc2) >> 23), d + ((p4 + inc2 + inc) >> 23)), 1);
    const __m256 lo = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 hi = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(phases, k.mask)), k.scale);
    const __m256 v = _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(hi, lo), f));
    _mm256_storeu_ps(o, _mm256_xor_ps(v, k.sign));
    phases = _mm256_add_epi32(phases, step);
    // Both forms of the phase have now moved by 8 * inc; if they drifted apart, indices and
    // fractions would belong to different samples.
    phase = p4 + inc4;
  }
  // phase already stands at the first sample left over, so the tail needs no offset of its own.
  if (count & 7) WaveTail(d, phase, inc, negate, out + (count & ~7), count & 7);
}
}  // namespace

MV_AVX2 void ReadWaveFixedIncrementAvx2(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                        float* out, int count) {
  WaveRunAvx2(WaveConstantsAvx2(negate), d, phase, inc, negate, out, count);
}

MV_AVX2 void ReadWaveFixedIncrementsAvx2(WaveJob* const* jobs, int n, bool negate, int offset,
                                         int count) {
  const WaveConstants k = WaveConstantsAvx2(negate);
  // The loop prefetches job fields two ahead, so job 1 would be missed without this.
  if (n > 1) __builtin_prefetch(jobs[1]);
  for (int i = 0; i < n; ++i) {
    // The fields of the job after next, and the next job's output and first
    // table line, arrive while this one reads.
    if (i + 2 < n) __builtin_prefetch(jobs[i + 2]);
    if (i + 1 < n) {
      const WaveJob& next = *jobs[i + 1];
      __builtin_prefetch(next.out + offset, 1);
      __builtin_prefetch(next.d + (next.phase >> 23));
    }
    WaveJob& j = *jobs[i];
    const uint32_t phase = j.phase;
    // The job's phase is moved on before the read, which works from the saved copy. The product
    // wraps modulo 2^32 like the sum of count single steps.
    j.phase = phase + static_cast<uint32_t>(count) * j.inc;
    WaveRunAvx2(k, j.d, phase, j.inc, negate, j.out + offset, count);
  }
}

// Same scheme as CurveRun with eight lanes; what is left, fewer than eight samples, goes to
// CurveRun, which may do four of them as a vector.
MV_AVX2 bool ReadCurveTimesSignalAvx2(const float* t, const float* x, const float* signal,
                                      float* out, int count) {
  int j = 0;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 entries = _mm256_set1_ps(kCurveEntries);
  __m256 over = _mm256_setzero_ps();
  constexpr int kChunk = 64;
  alignas(32) int32_t index[kChunk];
  alignas(32) float frac[kChunk];
  while (j + 8 <= count) {
    const int n = std::min(kChunk, (count - j) & ~7);
    for (int i = 0; i < n; i += 8) {
      const __m256 v = _mm256_loadu_ps(x + j + i);
      // The ordered comparison is false for NaN, so a NaN in x does not report a value above 1.
      over = _mm256_or_ps(over, _mm256_cmp_ps(v, one, _CMP_GT_OQ));
      // maxps gives its second operand for NaN, so NaN reads entry 0.
      const __m256 p =
          _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), one), entries);
      const __m256i k = _mm256_cvttps_epi32(p);
      _mm256_store_si256(reinterpret_cast<__m256i*>(index + i), k);
      _mm256_store_ps(frac + i, _mm256_sub_ps(p, _mm256_cvtepi32_ps(k)));
    }
    for (int i = 0; i < n; i += 8) {
      const int32_t* k = index + i;
      // Paired as in WaveRunAvx2, 0, 1, 4, 5 here and 2, 3, 6, 7 in b, so that the shuffles
      // restore the sample order.
      const __m256 a =
          _mm256_insertf128_ps(_mm256_castps128_ps256(LoadTwoPairs(t + k[0], t + k[1])),
                               LoadTwoPairs(t + k[4], t + k[5]), 1);
      const __m256 b =
          _mm256_insertf128_ps(_mm256_castps128_ps256(LoadTwoPairs(t + k[2], t + k[3])),
                               LoadTwoPairs(t + k[6], t + k[7]), 1);
      const __m256 lo = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m256 hi = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      const __m256 g =
          _mm256_add_ps(lo, _mm256_mul_ps(_mm256_load_ps(frac + i), _mm256_sub_ps(hi, lo)));
      _mm256_storeu_ps(out + j + i, _mm256_mul_ps(g, _mm256_loadu_ps(signal + j + i)));
    }
    j += n;
  }
  const bool above = _mm256_movemask_ps(over) != 0;
  // CurveRun must stay on the left of the ||: it writes the remaining samples, and with above
  // first a true value would skip it and leave them unwritten.
  return CurveRun(t, x + j, signal + j, out + j, count - j) || above;
}
#else
// Away from x86-64 the AVX2 names remain so that the pointers below still have both variants to
// name. CpuHasAvx2 is false there, and these give the same results through the scalar loops.
void ReadWaveFixedIncrementAvx2(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                float* out, int count) {
  WaveRun(d, phase, inc, negate, out, count);
}

void ReadWaveFixedIncrementsAvx2(WaveJob* const* jobs, int n, bool negate, int offset, int count) {
  ReadWaveFixedIncrementsSse2(jobs, n, negate, offset, count);
}

bool ReadCurveTimesSignalAvx2(const float* t, const float* x, const float* signal, float* out,
                              int count) {
  return CurveRun(t, x, signal, out, count);
}
#endif

bool TableReadsHaveAvx2() { return CpuHasAvx2(); }

void ReadWaveFixedIncrementSse2(const float* d, uint32_t phase, uint32_t inc, bool negate,
                                float* out, int count) {
  WaveRun(d, phase, inc, negate, out, count);
}

bool ReadCurveTimesSignalSse2(const float* t, const float* x, const float* signal, float* out,
                              int count) {
  return CurveRun(t, x, signal, out, count);
}

// The phase is saved and moved on as in the AVX2 group read, so either variant leaves the jobs in
// the same state.
void ReadWaveFixedIncrementsSse2(WaveJob* const* jobs, int n, bool negate, int offset, int count) {
  for (int i = 0; i < n; ++i) {
    WaveJob& j = *jobs[i];
    const uint32_t phase = j.phase;
    j.phase = phase + static_cast<uint32_t>(count) * j.inc;
    WaveRun(j.d, phase, j.inc, negate, j.out + offset, count);
  }
}

// The pointer is its own template argument: it starts at Choose, which overwrites it with the
// chosen variant. The start value is a constant, so calls made during static initialisation work
// too. Threads racing on the first call store the same address.
std::atomic<WaveFixedRead> chosen_wave_fixed_read{
    &FirstCallChoice<WaveFixedRead>::Choose<chosen_wave_fixed_read, &ReadWaveFixedIncrementAvx2,
                                            &ReadWaveFixedIncrementSse2>};

std::atomic<WaveGroupRead> chosen_wave_group_read{
    &FirstCallChoice<WaveGroupRead>::Choose<chosen_wave_group_read, &ReadWaveFixedIncrementsAvx2,
                                            &ReadWaveFixedIncrementsSse2>};

std::atomic<CurveRead> chosen_curve_read{
    &FirstCallChoice<CurveRead>::Choose<chosen_curve_read, &ReadCurveTimesSignalAvx2,
                                        &ReadCurveTimesSignalSse2>};

// This read has one variant and no pointer to choose through, so it is called directly.
int ReadWaveIncrements(const float* d, uint32_t* phase, const uint32_t* inc, uint32_t lo,
                       uint32_t span, bool negate, float* out, int count) {
  return IncrementsRun(d, phase, inc, lo, span, negate, out, count);
}
