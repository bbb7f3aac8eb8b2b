// Table storage, the per-instance table registry and the windowed-sinc
// interpolation kernel. GUI thread.
#include "engine/lookup_tables.h"

#include <cmath>
#include <numbers>

void ULookup::SetSize(int32_t n) {
  size_ = n > 0 ? n : 0;
  data_.assign(static_cast<std::size_t>(size_ > 0 ? size_ : 1), 0.0f);
  last_ = static_cast<float>(size_ > 0 ? size_ - 1 : 0);
}

void ULookup_Integer::SetSize(int32_t n) {
  size_ = n > 0 ? n : 0;
  data_.assign(static_cast<std::size_t>(size_ > 0 ? size_ : 1), 0);
}

LookupTable* LookupTableRegistry::FindOrCreateLookupTable(std::string_view name, int32_t size,
                                                          bool integer) {
  for (Entry& e : entries_) {
    if (e.integer != integer || e.name != name) continue;
    if (e.size != size) {
      e.size = size;
      e.table->initialised = false;
    }
    return e.table.get();
  }
  Entry e;
  e.name = std::string(name);
  e.integer = integer;
  e.size = size;
  if (integer) {
    e.table = std::make_unique<ULookup_Integer>();
  } else {
    e.table = std::make_unique<ULookup>();
  }
  entries_.push_back(std::move(e));
  return entries_.back().table.get();
}

void FillSincInterpolationTable(ULookup& table) {
  constexpr int kPhases = 32;
  constexpr int kTaps = 8;
  constexpr double pi = std::numbers::pi;
  table.SetSize(kSincInterpolationTableSize);

  // Hann-windowed sinc, 32 sub-sample phases of 8 taps each, stored with
  // the taps in reverse order so that a reader walks forward through the
  // history.
  for (int i = 0; i < kPhases; ++i) {
    for (int k = 0; k < kTaps; ++k) {
      const int b = i - 128 + 32 * k;
      double v = 1.0;
      if (b != 0) {
        const double w = std::cos(pi * b / 256.0);
        const double s = pi * b / 32.0;
        v = w * w * std::sin(s) / s;
      }
      table.SetValue(8 * i + kTaps - 1 - k, static_cast<float>(v));
    }
  }

  // Phase 32 is phase 0 one tap later, so a reader at the very end of a
  // phase step can take phase + 1 without wrapping.
  table.SetValue(256, 0.0f);
  for (int k = 0; k < kTaps - 1; ++k) table.SetValue(257 + k, table.GetValue(k));
  table.SetValue(264, table.GetValue(7));

  // Unity gain at every phase. SetValue flushes what comes out denormal.
  for (int j = 0; j <= kPhases; ++j) {
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) sum += table.GetValue(8 * j + k);
    for (int k = 0; k < kTaps; ++k) {
      const int idx = 8 * j + k;
      table.SetValue(idx, static_cast<float>(table.GetValue(idx) / sum));
    }
  }
  table.initialised = true;
}

ULookup* InitInterpolationTable(LookupTableRegistry& registry) {
  ULookup* table = registry.FindOrCreate(kSincInterpolationTableName, kSincInterpolationTableSize);
  if (!table->initialised) FillSincInterpolationTable(*table);
  return table;
}
