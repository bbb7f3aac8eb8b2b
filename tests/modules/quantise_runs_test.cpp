// The quantiser's vector runs (each variant the processor can run, and the
// one chosen for it) give the scalar formula's results to the bit, for every
// run length and alignment, in every input shape, over the values that test
// its rounding: halves, whole numbers at and beyond 2^23 steps, signed
// zeros, infinities, NaN, and steps at or below the minimum.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "modules/control/math_logic/quantise_runs.h"

namespace {

// Equal bits, or both NaN (a NaN's payload is the processor's business).
bool SameResult(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

// Signals and steps: noise, and every awkward value among them.
std::vector<float> Values(uint32_t seed, bool steps) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> special = {0.0f,       -0.0f,       0.05f,       -0.05f,  0.15f,     -0.25f,
                                1e-10f,     1e-9f,       2e-9f,       -1e-9f,  0.1f,      0.3f,
                                8388608.0f, -8388607.5f, 16777217.0f, 3e30f,   -3e30f,    kInf,
                                -kInf,      nan,         1e-45f,      -1e-45f, 0.4999999f};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::uniform_int_distribution<size_t> pick(0, special.size() - 1);
  std::vector<float> v(300);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i % 3 == 0)
      v[i] = special[pick(rng)];
    else
      v[i] = steps ? std::fabs(noise(rng)) * 0.2f : noise(rng);
  }
  return v;
}

struct Named {
  const char* name;
  void (*both)(const float*, const float*, float*, int);
  void (*static_step)(const float*, float, float*, int);
  void (*static_signal)(float, const float*, float*, int);
};

std::vector<Named> Runs() {
  std::vector<Named> runs = {{"chosen", &QuantiseBoth, &QuantiseStaticStep, &QuantiseStaticSignal}};
  const QuantiseVariant* variants = nullptr;
  const int n = QuantiseVariants(&variants);
  for (int i = 0; i < n; ++i)
    runs.push_back(
        {variants[i].name, variants[i].both, variants[i].static_step, variants[i].static_signal});
  return runs;
}

TEST(QuantiseRuns, EveryVariantMatchesTheFormulaToTheBit) {
  const std::vector<float> a = Values(3, false);
  const std::vector<float> b = Values(5, true);
  // Static values: a plain step, the minimum's neighbours, NaN, infinity.
  const float statics[] = {0.1f,
                           0.0f,
                           -1.0f,
                           1e-9f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           0.37f};
  for (const Named& run : Runs()) {
    SCOPED_TRACE(run.name);
    for (int offset : {0, 1, 3}) {
      for (int count = 0; count <= 70; ++count) {
        std::vector<float> out(count + 1, 7.0f);
        run.both(a.data() + offset, b.data() + 2 * offset, out.data(), count);
        for (int i = 0; i < count; ++i)
          ASSERT_TRUE(SameResult(out[i], quantise_formula::Apply(a[offset + i], b[2 * offset + i])))
              << "both, count " << count << " at " << i << ": " << a[offset + i] << " step "
              << b[2 * offset + i];
        EXPECT_EQ(out[count], 7.0f) << "wrote past the run";
        for (float k : statics) {
          run.static_step(a.data() + offset, k, out.data(), count);
          const quantise_formula::step hoisted = quantise_formula::HoistB(k);
          for (int i = 0; i < count; ++i)
            ASSERT_TRUE(SameResult(out[i], quantise_formula::ApplyB(a[offset + i], hoisted)))
                << "static step " << k << ", count " << count << " at " << i;
          run.static_signal(k, b.data() + offset, out.data(), count);
          for (int i = 0; i < count; ++i)
            ASSERT_TRUE(SameResult(out[i], quantise_formula::ApplyA(k, b[offset + i])))
                << "static signal " << k << ", count " << count << " at " << i;
        }
      }
    }
  }
}

}  // namespace
