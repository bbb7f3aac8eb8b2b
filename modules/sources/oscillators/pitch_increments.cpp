// The chunked 1 V per octave conversion, on vectors: the 32.32 values of a
// chunk first, by one product and one rounding in doubles; then, a group at
// a time, the table entries by scalar loads (gathers were slower), the
// interpolation by 32 x 32 -> 64-bit products, and the shift by whole volts
// as a 64-bit shift (AVX2) or a product with a power of two in doubles
// (SSE2). Every step is exact, so the result is IncrementOf's bit for bit.
// Audio thread.
#include "modules/sources/oscillators/pitch_increments.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu/cpu_variants.h"

namespace {

#if defined(__SSE2__) || defined(MV_AVX2)

// Every input below -24 V converts as -24 V does (to 0: the table entry
// shifted right by 32), every input from 17 V on as 17 V does (to 2^32 - 1,
// whatever the table holds); the vector routines clamp to this range first,
// NaN to the bottom.
constexpr double kLowestVolts = -24.0;
constexpr double kHighestVolts = 17.0;
// The 32.32 value is pitch * 10 * 2^32 rounded half away from zero. A tie
// can only arise below 1/64 V, where the product has bits below 2^-1; there
// the factor's extra 2^-40 (relative) moves a tie away from zero and no
// other value across a rounding point; from 1/64 V on the product is whole
// and the extra is rounded off. So rounding pitch * kFixedPerPitch to
// nearest gives the same value.
constexpr double kFixedPerPitch = 10.0 * kPhaseCycle * (1.0 + 0x1p-40);
constexpr double kLowestFixed = kLowestVolts * kPhaseCycle;
constexpr double kHighestFixed = kHighestVolts * kPhaseCycle;
// 1.5 * 2^52: a double below 2^51 in magnitude plus this is rounded to a
// whole number, held as two's complement in the low bits of the sum: the
// fraction in the low 32 bits, kBiasedVolts plus the whole volts in the
// high 32.
constexpr double kRoundingBias = 6755399441055744.0;
constexpr int64_t kBiasedVolts = 0x43380000;
// The table holds the increments of 8 to 9 V: t * 2^(whole - 8) is
// t * 2^32 shifted right by 40 - whole.
constexpr int64_t kShiftOfNoVolts = 40;
constexpr int kIndexShift = 23;  // the fraction's top 9 bits index the table
// Moves the 23-bit remainder to the top of the fraction's 32 bits.
constexpr int kRemainderShift = 9;

// A chunk runs in two passes, so that the table reads do not wait on the
// vector work just before them: the 32.32 values of every sample first,
// then the rest a group at a time.
constexpr int kChunk = 64;

// The 32.32 values of a chunk, each as the bits of kRoundingBias plus it,
// padded with those of zeros to a whole group of the second pass.
struct FixedValues {
  alignas(32) uint64_t bits[kChunk];
  // The pitches after the last whole four, then zeros.
  alignas(16) float tail[8];
  // The fraction (low 32 bits) of value j.
  uint32_t Fraction(int j) const { return static_cast<uint32_t>(bits[j]); }
};

#endif

void OctaveIncrementsScalar(const float* pitch, int count, const PitchTable& table,
                            uint32_t* increments) {
  for (int i = 0; i < count; ++i) increments[i] = IncrementOf(pitch[i], 0, 0.0, table);
}

#if defined(__SSE2__)

// The double exponent (biased by 1023) of 2^(whole + 24): its mantissa's top
// 32 bits then weigh 2^(whole - 8).
constexpr int32_t kExponentOfNoVolts = 1023 + 24;
constexpr double kLargestIncrement = 4294967295.0;
constexpr double kTwo52 = 4503599627370496.0;

// kRoundingBias plus the 32.32 values of two pitches, as doubles.
inline __m128d FixedOfTwo(__m128 pitch) {
  // max returns its second operand for NaN.
  const __m128d held =
      _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_cvtps_pd(pitch), _mm_set1_pd(kFixedPerPitch)),
                            _mm_set1_pd(kLowestFixed)),
                 _mm_set1_pd(kHighestFixed));
  return _mm_add_pd(held, _mm_set1_pd(kRoundingBias));
}

inline void StoreFixedOfFour(const float* pitch, uint64_t* bits) {
  const __m128 x = _mm_loadu_ps(pitch);
  _mm_store_pd(reinterpret_cast<double*>(bits), FixedOfTwo(x));
  _mm_store_pd(reinterpret_cast<double*>(bits + 2), FixedOfTwo(_mm_movehl_ps(x, x)));
}

// The entry at an index and the one after it, in a 64-bit lane.
inline __m128i PairAt(const uint32_t* table, uint32_t fraction) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + (fraction >> kIndexShift)));
}

// Increments j and j + 1, in the low halves of two 64-bit lanes.
inline __m128i TwoIncrements(const FixedValues& f, int j, const uint32_t* table) {
  const __m128i bits = _mm_load_si128(reinterpret_cast<const __m128i*>(f.bits + j));
  const __m128i pair =
      _mm_unpacklo_epi64(PairAt(table, f.Fraction(j)), PairAt(table, f.Fraction(j + 1)));
  // The step to the next entry times the remainder moved to the top of the
  // low half: the product's high half is step * remainder / 2^23 rounded
  // down; adding the entry there gives the interpolated entry t.
  const __m128i step = _mm_sub_epi32(_mm_shuffle_epi32(pair, _MM_SHUFFLE(2, 3, 0, 1)), pair);
  const __m128i product = _mm_mul_epu32(step, _mm_slli_epi32(bits, kRemainderShift));
  const __m128i high = _mm_set_epi32(-1, 0, -1, 0);
  const __m128i t_high = _mm_and_si128(_mm_add_epi32(product, _mm_slli_epi64(pair, 32)), high);
  // t as the top of a mantissa whose exponent makes it weigh 2^(whole - 8);
  // less the leading one, the product rounded down and capped.
  const __m128i exponent = _mm_slli_epi64(
      _mm_add_epi32(_mm_and_si128(bits, high), _mm_set_epi32(kExponentOfNoVolts - kBiasedVolts, 0,
                                                             kExponentOfNoVolts - kBiasedVolts, 0)),
      20);
  const __m128d lead = _mm_castsi128_pd(exponent);
  const __m128d y = _mm_min_pd(
      _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(_mm_srli_epi64(t_high, 12), exponent)), lead),
      _mm_set1_pd(kLargestIncrement));
  // Rounded down: to nearest through 2^52, less one where that went up.
  const __m128d two52 = _mm_set1_pd(kTwo52);
  const __m128d biased = _mm_add_pd(y, two52);
  const __m128i went_up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_sub_pd(biased, two52), y));
  const __m128i saturated = _mm_castpd_si128(
      _mm_cmpge_pd(_mm_castsi128_pd(bits), _mm_set1_pd(kRoundingBias + kHighestFixed)));
  return _mm_or_si128(_mm_add_epi64(_mm_castpd_si128(biased), went_up), saturated);
}

inline __m128i FourIncrements(const FixedValues& f, int j, const uint32_t* table) {
  const __m128 a = _mm_castsi128_ps(TwoIncrements(f, j, table));
  const __m128 b = _mm_castsi128_ps(TwoIncrements(f, j + 2, table));
  return _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
}

void OctaveIncrementsSse2(const float* pitch, int count, const PitchTable& table,
                          uint32_t* increments) {
  const uint32_t* t = table.data();
  FixedValues f;
  for (int start = 0; start < count; start += kChunk) {
    const int n = std::min(kChunk, count - start);
    const float* p = pitch + start;
    const int whole_fours = n & ~3;
    const int padded = (n + 3) & ~3;
    for (int j = 0; j < whole_fours; j += 4) StoreFixedOfFour(p + j, f.bits + j);
    if (whole_fours < padded) {
      std::fill(std::begin(f.tail), std::end(f.tail), 0.0f);
      std::copy(p + whole_fours, p + n, f.tail);
      StoreFixedOfFour(f.tail, f.bits + whole_fours);
    }
    uint32_t* out = increments + start;
    const int full = n & ~3;
    for (int j = 0; j < full; j += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), FourIncrements(f, j, t));
    if (full < n) {
      uint32_t tail[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tail), FourIncrements(f, full, t));
      std::memcpy(out + full, tail, sizeof(uint32_t) * static_cast<size_t>(n - full));
    }
  }
}

#endif  // __SSE2__

#if defined(MV_AVX2)

MV_AVX2 inline void StoreFixedOfFourAvx2(const float* pitch, uint64_t* bits) {
  const __m256d held = _mm256_min_pd(
      _mm256_max_pd(
          _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(pitch)), _mm256_set1_pd(kFixedPerPitch)),
          _mm256_set1_pd(kLowestFixed)),
      _mm256_set1_pd(kHighestFixed));
  _mm256_store_pd(reinterpret_cast<double*>(bits),
                  _mm256_add_pd(held, _mm256_set1_pd(kRoundingBias)));
}

// The entries at two indices and the ones after them, in two 64-bit lanes.
MV_AVX2 inline __m128i PairsAt(const uint32_t* table, uint32_t fraction_a, uint32_t fraction_b) {
  uint64_t a, b;
  std::memcpy(&a, table + (fraction_a >> kIndexShift), sizeof(a));
  std::memcpy(&b, table + (fraction_b >> kIndexShift), sizeof(b));
  return _mm_insert_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(a)), static_cast<int64_t>(b), 1);
}

// Increments j to j + 3 in the low halves of four 64-bit lanes; as
// TwoIncrements, with the shift by whole volts as a 64-bit shift.
MV_AVX2 inline __m256i FourIncrementsAvx2(const FixedValues& f, int j, const uint32_t* table) {
  const __m256i bits = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.bits + j));
  const __m256i pair = _mm256_set_m128i(PairsAt(table, f.Fraction(j + 2), f.Fraction(j + 3)),
                                        PairsAt(table, f.Fraction(j), f.Fraction(j + 1)));
  const __m256i step = _mm256_sub_epi32(_mm256_shuffle_epi32(pair, _MM_SHUFFLE(2, 3, 0, 1)), pair);
  const __m256i product = _mm256_mul_epu32(step, _mm256_slli_epi32(bits, kRemainderShift));
  // With the low half cleared, t_high is t * 2^32.
  const __m256i t_high = _mm256_blend_epi32(_mm256_add_epi32(product, _mm256_slli_epi64(pair, 32)),
                                            _mm256_setzero_si256(), 0x55);
  // Shifts of 23 to 64 (64 leaves 0); a result above 32 bits saturates.
  const __m256i shift = _mm256_sub_epi64(_mm256_set1_epi64x(kBiasedVolts + kShiftOfNoVolts),
                                         _mm256_srli_epi64(bits, 32));
  const __m256i shifted = _mm256_srlv_epi64(t_high, shift);
  const __m256i saturated = _mm256_or_si256(
      _mm256_cmpgt_epi64(shifted, _mm256_set1_epi64x(0xFFFFFFFFll)),
      _mm256_castpd_si256(_mm256_cmp_pd(
          _mm256_castsi256_pd(bits), _mm256_set1_pd(kRoundingBias + kHighestFixed), _CMP_GE_OQ)));
  return _mm256_or_si256(shifted, saturated);
}

MV_AVX2 inline __m256i EightIncrementsAvx2(const FixedValues& f, int j, const uint32_t* table) {
  const __m256 a = _mm256_castsi256_ps(FourIncrementsAvx2(f, j, table));
  const __m256 b = _mm256_castsi256_ps(FourIncrementsAvx2(f, j + 4, table));
  // The low halves of the lanes; the shuffle works within 128-bit halves
  // (0 1 4 5 2 3 6 7), the permute puts them back in order.
  return _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
      _MM_SHUFFLE(3, 1, 2, 0));
}

MV_AVX2 void OctaveIncrementsAvx2(const float* pitch, int count, const PitchTable& table,
                                  uint32_t* increments) {
  const uint32_t* t = table.data();
  FixedValues f;
  for (int start = 0; start < count; start += kChunk) {
    const int n = std::min(kChunk, count - start);
    const float* p = pitch + start;
    const int whole_fours = n & ~3;
    const int padded = (n + 7) & ~7;
    for (int j = 0; j < whole_fours; j += 4) StoreFixedOfFourAvx2(p + j, f.bits + j);
    if (whole_fours < padded) {
      std::fill(std::begin(f.tail), std::end(f.tail), 0.0f);
      std::copy(p + whole_fours, p + n, f.tail);
      for (int j = whole_fours; j < padded; j += 4)
        StoreFixedOfFourAvx2(f.tail + (j - whole_fours), f.bits + j);
    }
    uint32_t* out = increments + start;
    const int full = n & ~7;
    for (int j = 0; j < full; j += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), EightIncrementsAvx2(f, j, t));
    if (full < n) {
      uint32_t tail[8];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(tail), EightIncrementsAvx2(f, full, t));
      std::memcpy(out + full, tail, sizeof(uint32_t) * static_cast<size_t>(n - full));
    }
  }
}

#endif  // MV_AVX2

#if defined(__SSE2__)
constexpr OctaveIncrementsFn kBaselineVariant = &OctaveIncrementsSse2;
#else
constexpr OctaveIncrementsFn kBaselineVariant = &OctaveIncrementsScalar;
#endif
#if defined(MV_AVX2)
constexpr OctaveIncrementsFn kAvx2Variant = &OctaveIncrementsAvx2;
#else
constexpr OctaveIncrementsFn kAvx2Variant = kBaselineVariant;
#endif

// The variant in use, chosen at the first call.
std::atomic<OctaveIncrementsFn> chosen_variant{
    &FirstCallChoice<OctaveIncrementsFn>::Choose<chosen_variant, kAvx2Variant, kBaselineVariant>};

}  // namespace

OctaveIncrementVariants GetOctaveIncrementVariants() {
  OctaveIncrementVariants v{&OctaveIncrementsScalar, nullptr, nullptr};
#if defined(__SSE2__)
  v.sse2 = &OctaveIncrementsSse2;
#endif
#if defined(MV_AVX2)
  if (CpuHasAvx2()) v.avx2 = &OctaveIncrementsAvx2;
#endif
  return v;
}

void OctaveIncrements(const float* pitch, int count, const PitchTable& table,
                      uint32_t* increments) {
  chosen_variant.load(std::memory_order_relaxed)(pitch, count, table, increments);
}
