// Walking an enum-list text entry by entry.
#include "engine/enum_list.h"

#include "engine/conversion.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The step is done unsigned because INT32_MAX + 1 would be signed overflow; here it wraps to
// INT32_MIN.
int32_t Successor(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

}  // namespace

// Only the bounds of a range are parsed here; list entries are read as the cursor walks. The
// cursor keeps a view, so the text must outlive it. Without a comma the high bound is 0.
EnumListCursor::EnumListCursor(std::string_view text) : text_(text) {
  if (text_.substr(0, 5) == "range") {
    range_ = true;
    const std::string_view rest = text_.substr(5);
    lo_ = StringToInt(rest, 10);
    const std::size_t comma = rest.find(',');
    hi_ = comma == std::string_view::npos ? 0 : StringToInt(rest.substr(comma + 1), 10);
  }
}

bool EnumListCursor::First() {
  index_ = -1;
  name_ = {};
  done_ = false;
  if (range_) {
    // One before lo, so that Next lands on lo.
    value_ = static_cast<int32_t>(static_cast<uint32_t>(lo_) - 1u);
  } else {
    pos_ = 0;
    // The first entry without a value takes the successor of this, which is 0.
    value_ = -1;
  }
  return Next();
}

bool EnumListCursor::Next() {
  if (done_) return false;
  ++index_;
  if (range_) {
    // The end test is skipped on the first step because a low bound of INT32_MIN leaves value_
    // wrapped to INT32_MAX. Later it stops before stepping past hi, which matters when hi is
    // INT32_MAX. For "range 3,5" value_ goes 2, 3, 4, 5 and then done; for "range 5,3" the first
    // step gives 5 > 3, so there is no entry.
    if (index_ > 0 && value_ >= hi_) {
      done_ = true;
    } else {
      value_ = Successor(value_);
      done_ = value_ > hi_;
    }
    return !done_;
  }
  // A trailing comma adds no entry: "a," ends here after one, while "a,,b" has an empty-named
  // entry with value 1 in the middle.
  if (pos_ >= text_.size()) {
    done_ = true;
    return false;
  }
  std::size_t end = text_.find(',', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view entry = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  const std::size_t eq = entry.find('=');
  // An explicit value also restarts the counting: "a,b=5,c" gives 0, 5, 6.
  if (eq != std::string_view::npos) {
    value_ = StringToInt(entry.substr(eq + 1), 10);
    entry = entry.substr(0, eq);
  } else {
    value_ = Successor(value_);
  }
  while (!entry.empty() && IsBlank(entry.back())) entry.remove_suffix(1);
  name_ = entry;
  return true;
}

// ---- Queries ------------------------------------------------------------
// A range is answered by arithmetic (a range may span billions of values);
// a list is walked, which is bounded by the length of its text.

namespace {

// Counted in 64 bits, since the full int32 span has 4294967296 entries.
int64_t RangeCount(const EnumListCursor& c) {
  const int64_t lo = c.GetRangeLow();
  const int64_t hi = c.GetRangeHigh();
  return lo <= hi ? hi - lo + 1 : 0;
}

int64_t EnumListCount(std::string_view list) {
  EnumListCursor c(list);
  if (c.IsRange()) return RangeCount(c);
  int64_t n = 0;
  for (c.First(); !c.IsDone(); c.Next()) ++n;
  return n;
}

// Index of the first entry holding `value`, or -1.
int64_t EnumIndexOf(std::string_view list, int32_t value) {
  EnumListCursor c(list);
  if (c.IsRange()) {
    return RangeCount(c) > 0 && value >= c.GetRangeLow() && value <= c.GetRangeHigh()
               ? int64_t{value} - c.GetRangeLow()
               : -1;
  }
  for (c.First(); !c.IsDone(); c.Next()) {
    if (c.GetValue() == value) return c.GetIndex();
  }
  return -1;
}

}  // namespace

int32_t EnumListMin(std::string_view list) {
  EnumListCursor c(list);
  return c.First() ? c.GetValue() : 0;
}

int32_t EnumListMax(std::string_view list) {
  EnumListCursor c(list);
  if (c.IsRange()) return c.GetRangeHigh();
  int32_t last = 0;
  // The last value wins, not the largest: "a=9,b=2" gives 2.
  for (c.First(); !c.IsDone(); c.Next()) last = c.GetValue();
  return last;
}

bool EnumListsEqual(std::string_view a, std::string_view b) {
  EnumListCursor ca(a);
  EnumListCursor cb(b);
  if (ca.IsRange() && cb.IsRange()) {
    const int64_t n = RangeCount(ca);
    return n == RangeCount(cb) && (n == 0 || ca.GetRangeLow() == cb.GetRangeLow());
  }
  // At least one is a list, so walking both in step is bounded.
  ca.First();
  cb.First();
  while (!ca.IsDone() && !cb.IsDone()) {
    if (ca.GetValue() != cb.GetValue()) return false;
    ca.Next();
    cb.Next();
  }
  // Both must end together, or one list is merely a prefix of the other. "range 0,2" equals
  // "a,b,c".
  return ca.IsDone() && cb.IsDone();
}

float EnumValueToNormalised(std::string_view list, int32_t value) {
  const int64_t n = EnumListCount(list);
  const int64_t index = EnumIndexOf(list, value);
  if (n < 2 || index < 0) return 0.0f;
  return static_cast<float>(static_cast<double>(index) / static_cast<double>(n - 1));
}

int32_t EnumValueFromNormalised(std::string_view list, float x) {
  const int64_t n = EnumListCount(list);
  if (n == 0) return 0;
  // NaN and negative positions read the first entry, positions past the
  // end the last one.
  const double p = static_cast<double>(n) * static_cast<double>(x);
  // Both comparisons below are false for NaN, so this index stands.
  int64_t index = 0;
  if (p >= static_cast<double>(n - 1)) {
    index = n - 1;
  } else if (p > 0.0) {
    index = static_cast<int64_t>(p);  // truncates
  }
  EnumListCursor c(list);
  if (c.IsRange()) return static_cast<int32_t>(c.GetRangeLow() + index);
  for (c.First(); !c.IsDone(); c.Next()) {
    if (c.GetIndex() == index) return c.GetValue();
  }
  return 0;
}

std::string EnumValueToText(std::string_view list, int32_t value) {
  EnumListCursor c(list);
  if (c.IsRange()) return IntToString(value);
  for (c.First(); !c.IsDone(); c.Next()) {
    // When several entries share a value, the first one gives the name.
    if (c.GetValue() == value) return std::string(c.GetName());
  }
  return {};
}
