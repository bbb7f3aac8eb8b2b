// Precomputed curves that modules share by name (interpolation kernels,
// coefficient and gain-law tables), and the registry that owns them.
//
// Each engine instance has its own registry (held by its application
// object), so a table whose contents depend on the sample rate belongs to
// the instance that asked for it. Tables are created and filled on the GUI
// thread while the engine is built, and only read while it runs; the
// registry itself is not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LookupTable {
 public:
  virtual ~LookupTable() = default;

  int32_t GetSize() const { return size_; }

  // Cleared when the table must be (re)filled by the module that asked
  // for it; the module sets it once the entries are stored.
  bool initialised = false;

 protected:
  int32_t size_ = 0;
};

class ULookup : public LookupTable {
 public:
  // Index scale of GetInterpolated: x = 1 reads entry 512, so a table read
  // over 0..1 has 514 entries.
  static constexpr float kIndexScale = 512.0f;

  // Discards the entries and makes n zeroed ones. Allocates.
  void SetSize(int32_t n);

  // Stores x at entry i; magnitudes below 1e-20 are stored as 0 so that
  // tables never feed denormals into recursive states. An index outside
  // the table is ignored.
  void SetValue(int32_t i, float x) {
    if (i < 0 || i >= size_) return;
    data_[static_cast<std::size_t>(i)] = (x > -1e-20f && x < 1e-20f) ? 0.0f : x;
  }

  // Entry i, with i held to the table's range (0 for an empty table).
  float GetValue(int32_t i) const {
    if (i >= size_) i = size_ - 1;
    if (i < 0) i = 0;
    return data_[static_cast<std::size_t>(i)];
  }

  // Reads entry x * 512 with linear interpolation between neighbours.
  // Negative and NaN inputs read entry 0; inputs at or past the last entry
  // (infinity included) read the last entry. Audio thread; never
  // allocates, leaves the rounding mode alone.
  float GetInterpolated(float x) const {
    const float p = x * kIndexScale;
    if (!(p > 0.0f)) return data_[0];
    if (!(p < last_)) return data_[static_cast<std::size_t>(size_ > 0 ? size_ - 1 : 0)];
    const auto i = static_cast<int32_t>(p);  // truncates; p is positive
    const float frac = p - static_cast<float>(i);
    const float a = data_[static_cast<std::size_t>(i)];
    const float b = data_[static_cast<std::size_t>(i) + 1];
    return a + frac * (b - a);
  }

  const float* data() const { return data_.data(); }

 private:
  std::vector<float> data_ = std::vector<float>(1, 0.0f);  // never empty
  float last_ = 0.0f;                                      // size - 1, as a float
};

class ULookup_Integer : public LookupTable {
 public:
  // Discards the entries and makes n zeroed ones. Allocates.
  void SetSize(int32_t n);

  // An index outside the table is ignored.
  void SetValue(int32_t i, int32_t v) {
    if (i >= 0 && i < size_) data_[static_cast<std::size_t>(i)] = v;
  }

  // Entry i, with i held to the table's range (0 for an empty table).
  int32_t GetValue(int32_t i) const {
    if (i >= size_) i = size_ - 1;
    if (i < 0) i = 0;
    return data_[static_cast<std::size_t>(i)];
  }

  const int32_t* data() const { return data_.data(); }

 private:
  std::vector<int32_t> data_ = std::vector<int32_t>(1, 0);  // never empty
};

// The named tables of one engine instance. GUI thread only.
class LookupTableRegistry {
 public:
  // The table registered under `name` for that kind (float or integer).
  // An existing table is handed out as it is, except that a request with
  // another size records the new size and clears its initialised flag so
  // that the caller refills it. A new table is created empty and not
  // initialised. The registry owns every table for its whole life.
  LookupTable* FindOrCreateLookupTable(std::string_view name, int32_t size, bool integer);

  ULookup* FindOrCreate(std::string_view name, int32_t size) {
    return static_cast<ULookup*>(FindOrCreateLookupTable(name, size, false));
  }
  ULookup_Integer* FindOrCreateInteger(std::string_view name, int32_t size) {
    return static_cast<ULookup_Integer*>(FindOrCreateLookupTable(name, size, true));
  }

  std::size_t GetCount() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    bool integer = false;
    int32_t size = 0;
    std::unique_ptr<LookupTable> table;
  };
  std::vector<Entry> entries_;
};

// The shared windowed-sinc kernel for sample interpolation: 33 phases of
// 8 taps (taps in reverse order), each phase summing to 1.
inline constexpr std::string_view kSincInterpolationTableName = "Sine-C Interpolation";
inline constexpr int32_t kSincInterpolationTableSize = 320;

// Fills `table` with the kernel (it gets 320 entries) and marks it
// initialised.
void FillSincInterpolationTable(ULookup& table);

// The kernel from the registry, filled when it is not initialised yet.
ULookup* InitInterpolationTable(LookupTableRegistry& registry);
