// Band-limited table families and the per-rate pitch tables.
#include "modules/sources/oscillators/wavetables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace {

// One partial of a waveform. The lists run in ascending harmonic number, which the table builder
// relies on when it splits them into bandwidths.
struct Harmonic {
  int number;
  double amplitude;
};

// Lists the partials of a waveform with their peak scaling included. A type without a case returns
// an empty list.
std::vector<Harmonic> HarmonicsOf(int type) {
  std::vector<Harmonic> h;
  switch (type) {
    case WT_SINE:
    case WT_COSINE:
      h.push_back({1, 1.0 * 0.5});
      break;
    case WT_SAW:
      for (int k = 0; k < 256; ++k) h.push_back({k + 1, -1.0 / (k + 1) * (0.64 * 0.5)});
      break;
    case WT_TRIANGLE:
      for (int k = 0; k < 128; ++k) {
        // Odd harmonics with alternating sign and 1/n² amplitude: 0.405, then -0.405/9, then
        // 0.405/25.
        const int n = 2 * k + 1;
        const double sign = (k & 1) ? -1.0 : 1.0;
        h.push_back({n, sign / (static_cast<double>(n) * n) * (0.81 * 0.5)});
      }
      break;
    default:
      break;
  }
  return h;
}

}  // namespace

void BuildBandLimitedWavetables(WavetableFamily& family, int type, bool smoothing) {
  const std::vector<Harmonic> harmonics = HarmonicsOf(type);
  const int count = static_cast<int>(harmonics.size());
  // sin(m * 2 pi / 512) for every m: h * j wraps exactly modulo one cycle.
  std::array<double, kWavetableCycle> wave{};
  for (int m = 0; m < kWavetableCycle; ++m) {
    const double angle = m * 2.0 * std::numbers::pi / kWavetableCycle;
    wave[m] = type == WT_COSINE ? std::cos(angle) : std::sin(angle);
  }
  const double pi_single = static_cast<double>(3.1415927f);

  // Built poorest first, then reversed so that element 0 is the richest.
  WavetableFamily built;
  int i = 0;
  // Each pass builds one table holding harmonics 0 to i0, then moves i to the first harmonic at
  // least half an octave higher. The saw's tops run 1, 2, 3, 5, 8, 12, 17 and so on up to 210; the
  // last step stops at 256, which makes 15 tables.
  while (i < count) {
    const int i0 = i;
    const double limit = std::numbers::sqrt2 * harmonics[i0].number;
    if (i0 == count - 1) {
      i = i0 + 1;
    } else {
      do {
        ++i;
      } while (harmonics[i].number < limit && i < count - 1);
    }
    Uwavetable t;
    t.SetSize(kWavetableSize);
    t.upper_bound =
        static_cast<uint32_t>(2147483648.0 / harmonics[i0].number * std::exp2(-1.0 / 6.0));
    // The table just built is richer than the previous one, so its upper bound is where the poorer
    // table may hand over. The poorer table's lower bound lies a semitone beneath that, an overlap
    // that keeps a wavering pitch from flipping between the two.
    if (!built.empty()) {
      Uwavetable& poorer = built.back();
      poorer.step_down = t.upper_bound;
      poorer.lower_bound = static_cast<uint32_t>(t.upper_bound * std::exp2(-1.0 / 12.0));
    }
    std::vector<double> amp(static_cast<size_t>(i0) + 1);
    for (int k = 0; k <= i0; ++k) {
      double a = harmonics[k].amplitude;
      // The weight is 1 for the fundamental and falls towards 0.08 at the table's top harmonic.
      if (smoothing) a *= 0.54 + 0.46 * std::cos((harmonics[k].number - 1) * pi_single / (i0 + 1));
      amp[k] = a;
    }
    // Entries 512 and 513 repeat entries 0 and 1 through the modulo, so a reader can interpolate
    // past the end of the cycle without wrapping its index.
    for (int j = 0; j < kWavetableSize; ++j) {
      double sum = 0.0;
      for (int k = 0; k <= i0; ++k)
        sum += amp[k] * wave[(static_cast<int64_t>(harmonics[k].number) * j) % kWavetableCycle];
      t.SetValue(j, static_cast<float>(sum));
    }
    t.initialised = true;
    built.push_back(std::move(t));
  }
  std::reverse(built.begin(), built.end());
  // The richest table has nothing richer to step to, so it serves increments down to 0.
  if (!built.empty()) {
    built.front().step_down = 0;
    built.front().lower_bound = 0;
  }
  family = std::move(built);
}

const OscillatorTables& GetOscillatorTables() {
  static const OscillatorTables tables = [] {
    OscillatorTables t;
    BuildBandLimitedWavetables(t.sine_tables, WT_SINE, true);
    BuildBandLimitedWavetables(t.saw_tables_smooth, WT_SAW, true);
    BuildBandLimitedWavetables(t.saw_tables, WT_SAW, false);
    BuildBandLimitedWavetables(t.triangle_tables, WT_TRIANGLE, false);
    t.silent_table.SetSize(kWavetableSize);
    t.silent_table.initialised = true;
    // The sine family has one table, and its bound is that of a lone fundamental, the highest any
    // family reaches. The silent table takes over from there to the top of the range.
    const uint32_t top = t.sine_tables.front().upper_bound;
    t.silent_table.lower_bound = top;
    t.silent_table.step_down = top;
    t.silent_table.upper_bound = 0xFFFFFFFFu;
    return t;
  }();
  return tables;
}

const PitchTable& GetOscPitchTable(int32_t sample_rate) {
  static std::mutex lock;
  static std::map<int32_t, std::unique_ptr<PitchTable>> tables;
  std::lock_guard<std::mutex> guard(lock);
  // The map holds pointers, so a table's address stays put when other rates are added later.
  std::unique_ptr<PitchTable>& slot = tables[sample_rate];
  if (!slot) {
    slot = std::make_unique<PitchTable>();
    const double rate = sample_rate > 0 ? sample_rate : 44100;
    for (int k = 0; k < kWavetableSize; ++k) {
      // The exponent in single precision, as 1 V per octave is read elsewhere.
      const float octaves = (static_cast<float>(k) * (1.0f / 5120.0f) + 0.8f) * 10.0f - 5.0f;
      // Entry 0 has octaves = 3, so 440 * 8 = 3520 Hz, about 342.8 million steps per sample at
      // 44100 Hz; entry 512 is one octave higher. Saturation comes before the cast because
      // converting an out-of-range double to uint32_t is undefined.
      const double inc =
          std::floor(440.0 * std::exp2(static_cast<double>(octaves)) * kPhaseCycle / rate + 0.5);
      (*slot)[static_cast<size_t>(k)] =
          inc >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(inc);
    }
  }
  return *slot;
}
