// The chunked 1 V per octave conversion against the per-sample one, bit for
// bit: over the whole float range, densely where the oscillators play, at
// every table step and whole volt, for special values, every run length of a
// chunk and unaligned runs, with each vector variant the machine offers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "modules/sources/oscillators/pitch_increments.h"

namespace {

struct Variant {
  const char* name;
  OctaveIncrementsFn convert;
};

std::vector<Variant> Variants() {
  const OctaveIncrementVariants v = GetOctaveIncrementVariants();
  std::vector<Variant> list = {{"chosen", &OctaveIncrements}, {"scalar", v.scalar}};
  if (v.sse2) list.push_back({"sse2", v.sse2});
  if (v.avx2) list.push_back({"avx2", v.avx2});
  return list;
}

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

struct NamedTable {
  std::string name;
  const PitchTable* table;
};

// The pitch tables at 44.1, 48 and 96 kHz.
std::vector<NamedTable> RateTables() {
  std::vector<NamedTable> list;
  for (int rate : {44100, 48000, 96000})
    list.push_back({std::to_string(rate) + " Hz", &GetOscPitchTable(rate)});
  return list;
}

// Every variant against IncrementOf with each table, in runs of `batch`;
// reports the first few differing inputs by their bits.
void ExpectSameAsScalar(const std::vector<float>& pitches,
                        const std::vector<NamedTable>& tables = RateTables(), int batch = 4096) {
  for (const NamedTable& named : tables) {
    const PitchTable& table = *named.table;
    std::vector<uint32_t> want(pitches.size()), got(pitches.size());
    for (size_t i = 0; i < pitches.size(); ++i) want[i] = IncrementOf(pitches[i], 0, 0.0, table);
    for (const Variant& v : Variants()) {
      for (size_t i = 0; i < pitches.size(); i += static_cast<size_t>(batch)) {
        const int n = static_cast<int>(std::min(pitches.size() - i, static_cast<size_t>(batch)));
        v.convert(pitches.data() + i, n, table, got.data() + i);
      }
      int reported = 0;
      for (size_t i = 0; i < pitches.size() && reported < 5; ++i) {
        if (got[i] == want[i]) continue;
        ++reported;
        ADD_FAILURE() << v.name << " with table " << named.name << ", pitch bits 0x" << std::hex
                      << std::bit_cast<uint32_t>(pitches[i]) << " (" << pitches[i] << "): 0x"
                      << got[i] << " instead of 0x" << want[i];
      }
    }
  }
}

// 256 neighbours of each point where the table index or the whole volts
// change, from -26 V to 19 V: the rounding to 32.32, the last remainder
// before a step and the shift boundaries all fall among them.
std::vector<float> AroundEveryStep() {
  std::vector<float> pitches;
  for (int step = -26 * 512; step <= 19 * 512; ++step) {
    const float at = static_cast<float>(step / 5120.0);
    const uint32_t bits = std::bit_cast<uint32_t>(at);
    for (int d = -128; d < 128; ++d) {
      if (at == 0.0f && d < 0) continue;
      pitches.push_back(FromBits(bits + static_cast<uint32_t>(d)));
    }
  }
  return pitches;
}

TEST(PitchIncrements, StrideOverEveryBitPattern) {
  // About 4.3 million patterns, a stride prime to every power of two.
  std::vector<float> pitches;
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 997)
    pitches.push_back(FromBits(static_cast<uint32_t>(bits)));
  ExpectSameAsScalar(pitches);
}

TEST(PitchIncrements, DenseWherePitchesPlay) {
  // -2.5 to 2.5 (-25 V to 25 V covers every shift and both saturations):
  // every 509th pattern of either sign, and every pattern from 0.4 to 0.6.
  std::vector<float> pitches;
  for (uint32_t bits = 0; bits <= std::bit_cast<uint32_t>(2.5f); bits += 509) {
    pitches.push_back(FromBits(bits));
    pitches.push_back(FromBits(bits | 0x80000000u));
  }
  ExpectSameAsScalar(pitches);
  pitches.clear();
  for (uint32_t bits = std::bit_cast<uint32_t>(0.4f); bits <= std::bit_cast<uint32_t>(0.6f);
       bits += 1)
    pitches.push_back(FromBits(bits));
  ExpectSameAsScalar(pitches);
}

TEST(PitchIncrements, EveryTableStepAndWholeVolt) { ExpectSameAsScalar(AroundEveryStep()); }

TEST(PitchIncrements, AnyTableThatDoesNotDecrease) {
  // Small entries (a shift left by 9 does not saturate them), a flat top at
  // the largest entry, a step of nearly 2^32.
  PitchTable small{}, flat_top{}, cliff{};
  for (size_t k = 0; k < small.size(); ++k) {
    small[k] = static_cast<uint32_t>(k * 37);
    flat_top[k] = k < 300 ? static_cast<uint32_t>(k) << 22 : 0xFFFFFFFFu;
    cliff[k] = k == 0 ? 0u : 0xFFFFFFFFu;
  }
  ExpectSameAsScalar(AroundEveryStep(),
                     {{"small", &small}, {"flat top", &flat_top}, {"cliff", &cliff}});
}

TEST(PitchIncrements, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float edges[] = {
      0.0f,
      -0.0f,
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
      FromBits(0x007FFFFFu),  // largest subnormal
      FromBits(0x807FFFFFu),
      std::numeric_limits<float>::min(),
      -std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(),
      inf,
      -inf,
      std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::signaling_NaN(),
      FromBits(0xFFFFFFFFu),
      214748364.8f,  // the per-sample conversion's own range checks
      -214748364.8f,
      std::nextafter(214748364.8f, 0.0f),
      std::nextafter(-214748364.8f, 0.0f),
      -2.4f,
      -2.3f,
      0.8f,
      0.9f,
      1.6f,
      1.7f,
      0.5f,
  };
  std::vector<float> pitches;
  for (float e : edges) {
    for (int d = -8; d <= 8; ++d)
      pitches.push_back(FromBits(std::bit_cast<uint32_t>(e) + static_cast<uint32_t>(d)));
  }
  ExpectSameAsScalar(pitches);
}

TEST(PitchIncrements, EveryRunLengthAndStartWritesOnlyItsRun) {
  // Pitches that change the result in every lane; runs of 1 to 64 and some
  // longer ones (several chunks) from unaligned starts, read from a buffer
  // that ends with the run (the address checker sees a read past it) into a
  // buffer whose guards must stay as they were.
  std::vector<float> pitches(512);
  uint32_t seed = 12345;
  for (float& p : pitches) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<float>(seed >> 8) * (5.0f / 16777216.0f) - 2.5f;
  }
  const PitchTable& table = GetOscPitchTable(48000);
  constexpr uint32_t kGuard = 0xDEADBEEFu;
  std::vector<int> lengths;
  for (int n = 1; n <= 64; ++n) lengths.push_back(n);
  for (int n : {65, 127, 128, 129, 200, 441}) lengths.push_back(n);
  for (const Variant& v : Variants()) {
    for (int start = 0; start < 9; ++start) {
      for (int n : lengths) {
        const std::vector<float> in(pitches.begin(), pitches.begin() + start + n);
        std::vector<uint32_t> out(pitches.size() + 16, kGuard);
        v.convert(in.data() + start, n, table, out.data() + start);
        for (int i = 0; i < static_cast<int>(out.size()); ++i) {
          const uint32_t want = i >= start && i < start + n
                                    ? IncrementOf(pitches[static_cast<size_t>(i)], 0, 48000, table)
                                    : kGuard;
          ASSERT_EQ(out[static_cast<size_t>(i)], want)
              << v.name << ", run of " << n << " from " << start << ", index " << i;
        }
      }
    }
  }
}

TEST(PitchIncrements, PitchTablesNeverDecrease) {
  // The vector variants rely on it (each step between entries is unsigned).
  for (int rate : {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000}) {
    const PitchTable& t = GetOscPitchTable(rate);
    for (size_t k = 1; k < t.size(); ++k) ASSERT_GE(t[k], t[k - 1]) << rate << " Hz, entry " << k;
  }
}

}  // namespace
