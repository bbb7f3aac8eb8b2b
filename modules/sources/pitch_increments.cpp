// The chunked 1 V per octave conversion runs three passes over up to 64
// samples: the first splits each pitch into whole volts, table index and
// 23-bit remainder on vectors, the second reads the table entries with
// scalar loads, the third interpolates and shifts on vectors. Every step is
// exact (integers held in doubles stay far below 2^52), so the result is
// IncrementOf's bit for bit. Audio thread.
#include "modules/sources/pitch_increments.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define MV_AVX2 __attribute__((target("avx2")))
#endif

namespace {

constexpr int kChunk = 64;

// Every input below -24 V converts as -24 V does (to 0: the table entry
// shifted right by 32), every input above 17 V as 17 V does (to 2^32 - 1);
// the vector passes clamp to this range first, NaN to the bottom.
constexpr double kLowestVolts = -24.0;
constexpr double kHighestVolts = 17.0;
// Above 16 whole volts the increment saturates whatever the table holds.
constexpr int kLastShiftedVolts = 16;
// A shift of 0 at 8 whole volts: the table holds the increments of 8 to 9 V.
constexpr int kTableVolts = 8;
// 2^52: added to a double in [0, 2^52) it rounds it to a whole number held
// in the low bits of the sum.
constexpr double kTwo52 = 4503599627370496.0;
constexpr int kTwo52High = 0x43300000;  // the high 32 bits of 2^52
constexpr int kDoubleBias = 1023;
constexpr uint32_t kRemainderMask = 0x7FFFFFu;

void OctaveIncrementsScalar(const float* pitch, int count, const PitchTable& table,
                            uint32_t* increments) {
  for (int i = 0; i < count; ++i) increments[i] = IncrementOf(pitch[i], 0, 0.0, table);
}

// Entry and step of the table at each index; the table does not decrease,
// so the step fits 32 unsigned bits.
inline void ReadEntries(const PitchTable& table, const uint32_t* index, int n, uint32_t* base,
                        uint32_t* step) {
  for (int j = 0; j < n; ++j) {
    base[j] = table[index[j]];
    step[j] = table[index[j] + 1] - base[j];
  }
}

// What a chunk's passes hand on.
struct ChunkParts {
  alignas(32) uint32_t index[kChunk];
  alignas(32) uint32_t remainder[kChunk];
  alignas(32) int32_t whole[kChunk];
  alignas(32) uint32_t base[kChunk];
  alignas(32) uint32_t step[kChunk];
};

#if defined(__SSE2__)

// 32.32 fixed point of two pitches (as doubles) in 64-bit lanes, the volts
// rounded half away from zero as IncrementOf rounds them.
inline __m128i FixedOf2(__m128d pitch) {
  const __m128d two52 = _mm_set1_pd(kTwo52);
  // max returns its second operand for NaN.
  const __m128d volts =
      _mm_min_pd(_mm_max_pd(_mm_mul_pd(pitch, _mm_set1_pd(10.0)), _mm_set1_pd(kLowestVolts)),
                 _mm_set1_pd(kHighestVolts));
  const __m128d scaled = _mm_mul_pd(volts, _mm_set1_pd(kPhaseCycle));
  const __m128i negative = _mm_castpd_si128(_mm_cmplt_pd(scaled, _mm_setzero_pd()));
  const __m128d half_up = _mm_add_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), scaled), _mm_set1_pd(0.5));
  // floor(half_up): nearest through 2^52, less one where that went up.
  const __m128d biased = _mm_add_pd(half_up, two52);
  const __m128i went_up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_sub_pd(biased, two52), half_up));
  const __m128i magnitude =
      _mm_add_epi64(_mm_sub_epi64(_mm_castpd_si128(biased), _mm_castpd_si128(two52)), went_up);
  return _mm_sub_epi64(_mm_xor_si128(magnitude, negative), negative);
}

inline void SplitFour(const float* pitch, ChunkParts& c, int j) {
  const __m128 x = _mm_loadu_ps(pitch);
  const __m128 a = _mm_castsi128_ps(FixedOf2(_mm_cvtps_pd(x)));
  const __m128 b = _mm_castsi128_ps(FixedOf2(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
  const __m128i fraction = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i whole = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  _mm_store_si128(reinterpret_cast<__m128i*>(c.index + j), _mm_srli_epi32(fraction, 23));
  _mm_store_si128(reinterpret_cast<__m128i*>(c.remainder + j),
                  _mm_and_si128(fraction, _mm_set1_epi32(static_cast<int>(kRemainderMask))));
  _mm_store_si128(reinterpret_cast<__m128i*>(c.whole + j), whole);
}

// floor(min(t * 2^exponent, 2^32 - 1)) of two lanes; t holds 2^52 + t in
// its doubles' bits, factor 2^exponent.
inline __m128i ScaleTwo(__m128i biased_t, __m128i factor) {
  const __m128d two52 = _mm_set1_pd(kTwo52);
  const __m128d t = _mm_sub_pd(_mm_castsi128_pd(biased_t), two52);
  const __m128d y = _mm_min_pd(_mm_mul_pd(t, _mm_castsi128_pd(factor)), _mm_set1_pd(4294967295.0));
  const __m128d biased = _mm_add_pd(y, two52);
  const __m128i went_up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_sub_pd(biased, two52), y));
  return _mm_add_epi64(_mm_castpd_si128(biased), went_up);
}

inline __m128i LoadFour(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

inline __m128i CombineFour(const ChunkParts& c, int j) {
  const __m128i step = LoadFour(c.step + j);
  const __m128i remainder = LoadFour(c.remainder + j);
  const __m128i whole = LoadFour(c.whole + j);
  // base + step * remainder / 2^23 rounded down; the products have 55 bits,
  // the sums stay within the next entry.
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(step, remainder), 23);
  const __m128i odd = _mm_slli_epi64(
      _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(step, 32), _mm_srli_epi64(remainder, 32)), 23),
      32);
  const __m128i t = _mm_add_epi32(LoadFour(c.base + j), _mm_or_si128(even, odd));
  // The shift by whole volts as a product with 2^(whole - 8).
  const __m128i high = _mm_set1_epi32(kTwo52High);
  const __m128i exponent =
      _mm_slli_epi32(_mm_add_epi32(whole, _mm_set1_epi32(kDoubleBias - kTableVolts)), 20);
  const __m128i zero = _mm_setzero_si128();
  const __m128 lo =
      _mm_castsi128_ps(ScaleTwo(_mm_unpacklo_epi32(t, high), _mm_unpacklo_epi32(zero, exponent)));
  const __m128 hi =
      _mm_castsi128_ps(ScaleTwo(_mm_unpackhi_epi32(t, high), _mm_unpackhi_epi32(zero, exponent)));
  const __m128i result = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  return _mm_or_si128(result, _mm_cmpgt_epi32(whole, _mm_set1_epi32(kLastShiftedVolts)));
}

void OctaveIncrementsSse2(const float* pitch, int count, const PitchTable& table,
                          uint32_t* increments) {
  ChunkParts c;
  for (int start = 0; start < count; start += kChunk) {
    const int n = std::min(kChunk, count - start);
    const int full = n & ~3;
    const float* p = pitch + start;
    for (int j = 0; j < full; j += 4) SplitFour(p + j, c, j);
    if (full < n) {
      float tail[4] = {};
      std::memcpy(tail, p + full, sizeof(float) * static_cast<size_t>(n - full));
      SplitFour(tail, c, full);
    }
    const int padded = (n + 3) & ~3;
    ReadEntries(table, c.index, padded, c.base, c.step);
    uint32_t* out = increments + start;
    for (int j = 0; j < full; j += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), CombineFour(c, j));
    if (full < n) {
      uint32_t tail[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tail), CombineFour(c, full));
      std::memcpy(out + full, tail, sizeof(uint32_t) * static_cast<size_t>(n - full));
    }
  }
}

#endif  // __SSE2__

#if defined(MV_AVX2)

// As FixedOf2, four lanes.
MV_AVX2 inline __m256i FixedOf4(__m256d pitch) {
  const __m256d two52 = _mm256_set1_pd(kTwo52);
  const __m256d volts = _mm256_min_pd(
      _mm256_max_pd(_mm256_mul_pd(pitch, _mm256_set1_pd(10.0)), _mm256_set1_pd(kLowestVolts)),
      _mm256_set1_pd(kHighestVolts));
  const __m256d scaled = _mm256_mul_pd(volts, _mm256_set1_pd(kPhaseCycle));
  const __m256i negative =
      _mm256_castpd_si256(_mm256_cmp_pd(scaled, _mm256_setzero_pd(), _CMP_LT_OQ));
  const __m256d magnitude = _mm256_floor_pd(
      _mm256_add_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), scaled), _mm256_set1_pd(0.5)));
  const __m256i bits = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(magnitude, two52)),
                                        _mm256_castpd_si256(two52));
  return _mm256_sub_epi64(_mm256_xor_si256(bits, negative), negative);
}

MV_AVX2 inline void SplitEight(const float* pitch, ChunkParts& c, int j) {
  const __m256 x = _mm256_loadu_ps(pitch);
  const __m256 a = _mm256_castsi256_ps(FixedOf4(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
  const __m256 b = _mm256_castsi256_ps(FixedOf4(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
  // The shuffles work within 128-bit halves: lanes 0 1 4 5 2 3 6 7, put
  // back in order by the permutes.
  const __m256i fraction = _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
      _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i whole = _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))),
      _MM_SHUFFLE(3, 1, 2, 0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(c.index + j), _mm256_srli_epi32(fraction, 23));
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(c.remainder + j),
      _mm256_and_si256(fraction, _mm256_set1_epi32(static_cast<int>(kRemainderMask))));
  _mm256_store_si256(reinterpret_cast<__m256i*>(c.whole + j), whole);
}

MV_AVX2 inline __m256i LoadEight(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}

MV_AVX2 inline __m256i CombineEight(const ChunkParts& c, int j) {
  const __m256i step = LoadEight(c.step + j);
  const __m256i remainder = LoadEight(c.remainder + j);
  const __m256i whole = LoadEight(c.whole + j);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(step, remainder), 23);
  const __m256i odd = _mm256_slli_epi64(
      _mm256_srli_epi64(
          _mm256_mul_epu32(_mm256_srli_epi64(step, 32), _mm256_srli_epi64(remainder, 32)), 23),
      32);
  const __m256i t = _mm256_add_epi32(LoadEight(c.base + j), _mm256_or_si256(even, odd));
  // Shift right by 8 - whole (32 or more gives 0) or left by whole - 8,
  // saturating where bits would leave the word.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i table_volts = _mm256_set1_epi32(kTableVolts);
  const __m256i right = _mm256_max_epi32(_mm256_sub_epi32(table_volts, whole), zero);
  const __m256i left = _mm256_max_epi32(_mm256_sub_epi32(whole, table_volts), zero);
  const __m256i shifted = _mm256_sllv_epi32(_mm256_srlv_epi32(t, right), left);
  const __m256i limit = _mm256_srlv_epi32(_mm256_set1_epi32(-1), left);
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i over = _mm256_cmpgt_epi32(_mm256_xor_si256(t, flip), _mm256_xor_si256(limit, flip));
  const __m256i saturated =
      _mm256_or_si256(over, _mm256_cmpgt_epi32(whole, _mm256_set1_epi32(kLastShiftedVolts)));
  return _mm256_or_si256(shifted, saturated);
}

MV_AVX2 void OctaveIncrementsAvx2(const float* pitch, int count, const PitchTable& table,
                                  uint32_t* increments) {
  ChunkParts c;
  for (int start = 0; start < count; start += kChunk) {
    const int n = std::min(kChunk, count - start);
    const int full = n & ~7;
    const float* p = pitch + start;
    for (int j = 0; j < full; j += 8) SplitEight(p + j, c, j);
    if (full < n) {
      float tail[8] = {};
      std::memcpy(tail, p + full, sizeof(float) * static_cast<size_t>(n - full));
      SplitEight(tail, c, full);
    }
    const int padded = (n + 7) & ~7;
    ReadEntries(table, c.index, padded, c.base, c.step);
    uint32_t* out = increments + start;
    for (int j = 0; j < full; j += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), CombineEight(c, j));
    if (full < n) {
      uint32_t tail[8];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(tail), CombineEight(c, full));
      std::memcpy(out + full, tail, sizeof(uint32_t) * static_cast<size_t>(n - full));
    }
  }
}

#endif  // MV_AVX2

OctaveIncrementsFn BestVariant() {
  const OctaveIncrementVariants v = GetOctaveIncrementVariants();
  if (v.avx2) return v.avx2;
  if (v.sse2) return v.sse2;
  return v.scalar;
}

void ChooseAndConvert(const float* pitch, int count, const PitchTable& table, uint32_t* increments);

// The variant in use; the first call chooses it (any thread may: they all
// choose the same).
std::atomic<OctaveIncrementsFn> chosen_variant{&ChooseAndConvert};

void ChooseAndConvert(const float* pitch, int count, const PitchTable& table,
                      uint32_t* increments) {
  const OctaveIncrementsFn f = BestVariant();
  chosen_variant.store(f, std::memory_order_relaxed);
  f(pitch, count, table, increments);
}

}  // namespace

OctaveIncrementVariants GetOctaveIncrementVariants() {
  OctaveIncrementVariants v{&OctaveIncrementsScalar, nullptr, nullptr};
#if defined(__SSE2__)
  v.sse2 = &OctaveIncrementsSse2;
#endif
#if defined(MV_AVX2)
  if (__builtin_cpu_supports("avx2")) v.avx2 = &OctaveIncrementsAvx2;
#endif
  return v;
}

void OctaveIncrements(const float* pitch, int count, const PitchTable& table,
                      uint32_t* increments) {
  chosen_variant.load(std::memory_order_relaxed)(pitch, count, table, increments);
}
