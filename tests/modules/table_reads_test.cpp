// The vector table reads (each variant the processor can run, and the
// choice made for it) give the scalar formulas' results to the bit, for
// every run length, alignment and input range they meet.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "modules/shared/table_reads.h"

namespace {

// Irregular entries, so that a wrong index or a swapped neighbour shows.
std::vector<float> TestTable() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> t(514);
  for (float& v : t) v = u(rng);
  t[0] = 0.0f;
  t[512] = 3.0f;
  t[513] = -2.5f;
  return t;
}

// Equal bits, or both NaN (a NaN's payload is the processor's business).
bool SameResult(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

using WaveRead = void (*)(const float*, uint32_t, uint32_t, bool, float*, int);

std::vector<WaveRead> WaveReads() {
  std::vector<WaveRead> reads = {&ReadWaveFixedIncrement, &ReadWaveFixedIncrementSse2};
  if (TableReadsHaveAvx2()) reads.push_back(&ReadWaveFixedIncrementAvx2);
  return reads;
}

std::vector<CurveRead> CurveReads() {
  std::vector<CurveRead> reads = {&ReadCurveTimesSignal, &ReadCurveTimesSignalSse2};
  if (TableReadsHaveAvx2()) reads.push_back(&ReadCurveTimesSignalAvx2);
  return reads;
}

// Every length up to a few vectors, and lengths about the 64-sample chunks
// of the curve read.
std::vector<int> RunLengths() {
  std::vector<int> lengths;
  for (int n = 0; n <= 37; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 71, 72, 128, 131}) lengths.push_back(n);
  return lengths;
}

float WaveReference(const float* d, uint32_t p, bool negate) {
  const uint32_t i = p >> 23;
  const float f = static_cast<float>(p & 0x7FFFFFu) * (1.0f / 8388608.0f);
  const float v = d[i] + (d[i + 1] - d[i]) * f;
  return negate ? -v : v;
}

TEST(TableReads, WaveReadMatchesTheScalarFormula) {
  const std::vector<float> table = TestTable();
  // Phases that wrap inside a run, increments from none to the largest.
  const uint32_t phases[] = {0u, 0x00400000u, 0x12345678u, 0xFFFFFFF0u, 0xFF800001u};
  const uint32_t incs[] = {0u, 1u, 0x007FFFFFu, 0x00800000u, 0x0ABCDEF1u, 0x7FFFFFFFu, 0xFFFFFFFFu};
  for (WaveRead read : WaveReads()) {
    for (uint32_t phase : phases) {
      for (uint32_t inc : incs) {
        for (bool negate : {false, true}) {
          for (int count : RunLengths()) {
            for (int offset = 0; offset < 4; ++offset) {  // unaligned starts
              std::vector<float> buffer(static_cast<size_t>(count + offset + 1), 99.0f);
              float* out = buffer.data() + offset;
              read(table.data(), phase, inc, negate, out, count);
              uint32_t p = phase;
              for (int j = 0; j < count; ++j, p += inc)
                ASSERT_TRUE(SameResult(out[j], WaveReference(table.data(), p, negate)))
                    << "phase " << phase << " inc " << inc << " count " << count << " j " << j;
              EXPECT_EQ(out[count], 99.0f) << "wrote past the run";
            }
          }
        }
      }
    }
  }
}

// The grouped read gives each job what the single read gives it and moves
// its phase on: jobs of different tables, phases and increments, at
// unaligned starts, for every group size and run length.
TEST(TableReads, GroupedWaveReadGivesEachJobItsOwnRead) {
  std::vector<std::vector<float>> tables;
  for (int t = 0; t < 3; ++t) {
    tables.push_back(TestTable());
    for (float& v : tables.back()) v *= static_cast<float>(t + 1);
  }
  std::vector<WaveGroupRead> reads = {&ReadWaveFixedIncrements, &ReadWaveFixedIncrementsSse2};
  if (TableReadsHaveAvx2()) reads.push_back(&ReadWaveFixedIncrementsAvx2);
  std::mt19937 rng(11);
  for (WaveGroupRead read : reads) {
    for (int n = 0; n <= 8; ++n) {
      for (int count : RunLengths()) {
        for (bool negate : {false, true}) {
          std::vector<std::vector<float>> got(8), want(8);
          WaveJob jobs[8];
          WaveJob* pointers[8];
          uint32_t moved[8];
          const int offset = n % 3;
          for (int i = 0; i < n; ++i) {
            const float* d = tables[static_cast<size_t>(i) % 3].data();
            const uint32_t phase = static_cast<uint32_t>(rng()),
                           inc = static_cast<uint32_t>(rng()) >> (i % 9);
            got[i].assign(static_cast<size_t>(count + 8), 99.0f);
            want[i].assign(static_cast<size_t>(count + 8), 99.0f);
            jobs[i] = {phase, inc, d, got[i].data() + i % 4};
            pointers[i] = &jobs[i];
            moved[i] = phase + static_cast<uint32_t>(count) * inc;
            ReadWaveFixedIncrementSse2(d, phase, inc, negate, want[i].data() + i % 4 + offset,
                                       count);
          }
          read(pointers, n, negate, offset, count);
          for (int i = 0; i < n; ++i) {
            EXPECT_EQ(jobs[i].phase, moved[i]) << "group of " << n << " job " << i;
            for (size_t j = 0; j < got[i].size(); ++j)
              ASSERT_TRUE(SameResult(got[i][j], want[i][j]))
                  << "group of " << n << " job " << i << " count " << count << " j " << j;
          }
        }
      }
    }
  }
}

// An increment a sample: the read at each phase, up to the first increment
// outside the range, where it stops with the phase it reached.
TEST(TableReads, StreamingIncrementReadMatchesTheScalarFormulaAndStopsOutOfRange) {
  const std::vector<float> table = TestTable();
  std::mt19937 rng(5);
  const uint32_t lo = 0x00100000u, span = 0x00F00000u;  // in range: lo .. lo + span
  std::uniform_int_distribution<uint32_t> in_range(lo, lo + span);
  for (int count : RunLengths()) {
    for (int stop : {-1, 0, 1, 3, 4, 5, 17, 36}) {  // -1: every increment in range
      if (stop >= count) continue;
      for (bool negate : {false, true}) {
        for (int offset = 0; offset < 4; ++offset) {
          std::vector<uint32_t> incs(static_cast<size_t>(count));
          for (uint32_t& v : incs) v = in_range(rng);
          if (stop >= 0) incs[static_cast<size_t>(stop)] = (stop % 2) ? lo - 1 : lo + span + 1;
          std::vector<float> buffer(static_cast<size_t>(count + offset + 1), 99.0f);
          float* out = buffer.data() + offset;
          const uint32_t start = 0xFFF00000u;  // wraps within the first samples
          uint32_t phase = start;
          const int done =
              ReadWaveIncrements(table.data(), &phase, incs.data(), lo, span, negate, out, count);
          const int expected = stop < 0 ? count : stop;
          ASSERT_EQ(done, expected) << "count " << count << " stop " << stop;
          uint32_t p = start;
          for (int j = 0; j < done; ++j) {
            ASSERT_TRUE(SameResult(out[j], WaveReference(table.data(), p, negate)))
                << "count " << count << " j " << j;
            p += incs[static_cast<size_t>(j)];
          }
          EXPECT_EQ(phase, p);
          for (int j = done; j <= count; ++j) EXPECT_EQ(out[j], 99.0f) << "wrote past the stop";
        }
      }
    }
  }
}

TEST(TableReads, CurveReadMatchesTheScalarFormula) {
  const std::vector<float> table = TestTable();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Controls below, inside, on the edges of and above the table; signals
  // including the values that carry through a product unchanged.
  const std::vector<float> controls = {
      -inf,      -3.0f, -0.0f,      0.0f, 1e-40f, 1e-7f, 0.25f, 0.4999f, 0.5f,     0.73f,
      0.999999f, 1.0f,  1.0000001f, 7.0f, inf,    nan,   0.1f,  0.3f,    0.998047f};
  const std::vector<float> signals = {1.0f, -0.5f, 0.0f, -0.0f, 3.0f, inf, nan, 1e-30f};
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick_control(0, controls.size() - 1);
  std::uniform_int_distribution<size_t> pick_signal(0, signals.size() - 1);
  for (CurveRead read : CurveReads()) {
    for (int count : RunLengths()) {
      for (int offset = 0; offset < 4; ++offset) {
        for (int round = 0; round < 8; ++round) {
          std::vector<float> x(static_cast<size_t>(count + offset)),
              s(static_cast<size_t>(count + offset)),
              buffer(static_cast<size_t>(count + offset + 1), 99.0f);
          bool any_above = false;
          for (int j = 0; j < count; ++j) {
            x[offset + j] = controls[pick_control(rng)];
            s[offset + j] = signals[pick_signal(rng)];
            any_above |= x[offset + j] > 1.0f;
          }
          float* out = buffer.data() + offset;
          const bool above = read(table.data(), x.data() + offset, s.data() + offset, out, count);
          EXPECT_EQ(above, any_above);
          for (int j = 0; j < count; ++j) {
            const float v = x[offset + j];
            const float c = v > 0.0f ? v : 0.0f;
            const float p = (c < 1.0f ? c : 1.0f) * 512.0f;
            const int k = static_cast<int>(p);
            const float f = p - static_cast<float>(k);
            const float expected = (table[k] + f * (table[k + 1] - table[k])) * s[offset + j];
            ASSERT_TRUE(SameResult(out[j], expected))
                << "control " << v << " signal " << s[offset + j] << " count " << count;
          }
          EXPECT_EQ(out[count], 99.0f) << "wrote past the run";
        }
      }
    }
  }
}

}  // namespace
