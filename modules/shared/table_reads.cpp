// Vector forms of the table reads; the scalar loops finish each run and
// serve processors without SSE2.
#include "modules/shared/table_reads.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

#ifdef __SSE2__
// Entries a[k], a[k + 1] for four positions, as two vectors: the first
// entries of the four, then their successors.
struct Pairs {
  __m128 lo, hi;
};

inline Pairs LoadPairs(const float* p0, const float* p1, const float* p2, const float* p3) {
  // movlps/movhps: 64-bit loads without an alignment requirement.
  __m128 x01 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p0));
  x01 = _mm_loadh_pi(x01, reinterpret_cast<const __m64*>(p1));
  __m128 x23 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p2));
  x23 = _mm_loadh_pi(x23, reinterpret_cast<const __m64*>(p3));
  return {_mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 1, 3, 1))};
}
#endif

constexpr uint32_t kFractionMask = 0x7FFFFFu;  // the low 23 bits of a phase
constexpr float kFractionScale = 1.0f / 8388608.0f;

}  // namespace

void ReadWaveFixedIncrement(const float* d, uint32_t phase, uint32_t inc, bool negate, float* out,
                            int count) {
  int j = 0;
#ifdef __SSE2__
  const __m128 sign = negate ? _mm_set1_ps(-0.0f) : _mm_setzero_ps();
  const __m128 scale = _mm_set1_ps(kFractionScale);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kFractionMask));
  const uint32_t inc2 = inc * 2u, inc3 = inc * 3u, inc4 = inc * 4u;
  const __m128i step = _mm_set1_epi32(static_cast<int>(inc4));
  __m128i phases = _mm_setr_epi32(static_cast<int>(phase), static_cast<int>(phase + inc),
                                  static_cast<int>(phase + inc2), static_cast<int>(phase + inc3));
  for (; j + 4 <= count; j += 4) {
    // Indices from scalar phases, fractions from the vector of the same.
    const Pairs e = LoadPairs(d + (phase >> 23), d + ((phase + inc) >> 23),
                              d + ((phase + inc2) >> 23), d + ((phase + inc3) >> 23));
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phases, mask)), scale);
    const __m128 v = _mm_add_ps(e.lo, _mm_mul_ps(_mm_sub_ps(e.hi, e.lo), f));
    _mm_storeu_ps(out + j, _mm_xor_ps(v, sign));
    phases = _mm_add_epi32(phases, step);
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

bool ReadCurveTimesSignal(const float* t, const float* x, const float* signal, float* out,
                          int count) {
  constexpr float kEntries = 512.0f;  // entries per unit of x
  int j = 0;
  bool above = false;
#ifdef __SSE2__
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 entries = _mm_set1_ps(kEntries);
  __m128 over = _mm_setzero_ps();
  for (; j + 4 <= count; j += 4) {
    const __m128 v = _mm_loadu_ps(x + j);
    over = _mm_or_ps(over, _mm_cmpgt_ps(v, one));
    // maxps gives its second operand for NaN, so NaN reads entry 0.
    const __m128 p = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), one), entries);
    const __m128i k = _mm_cvttps_epi32(p);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(k));
    const auto k01 = static_cast<uint64_t>(_mm_cvtsi128_si64(k));
    const auto k23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(k, k)));
    const Pairs e = LoadPairs(t + static_cast<uint32_t>(k01), t + (k01 >> 32),
                              t + static_cast<uint32_t>(k23), t + (k23 >> 32));
    const __m128 g = _mm_add_ps(e.lo, _mm_mul_ps(f, _mm_sub_ps(e.hi, e.lo)));
    _mm_storeu_ps(out + j, _mm_mul_ps(g, _mm_loadu_ps(signal + j)));
  }
  above = _mm_movemask_ps(over) != 0;
#endif
  for (; j < count; ++j) {
    const float v = x[j];
    above |= v > 1.0f;
    const float c = v > 0.0f ? v : 0.0f;
    const float p = (c < 1.0f ? c : 1.0f) * kEntries;
    const int k = static_cast<int>(p);
    const float f = p - static_cast<float>(k);
    out[j] = (t[k] + f * (t[k + 1] - t[k])) * signal[j];
  }
  return above;
}
