// A cursor over the entries of an enum-list text, without allocation.
//
// An enum-list text is either a range, "range lo,hi" (entries lo..hi, each
// named by its decimal value), or a comma-separated list of entries, each a
// name or "name=value"; an entry without a value takes the previous value
// plus one, the first one 0. Trailing blanks of a name are dropped. Pure
// function of the text: any thread, the audio thread included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class EnumListCursor {
 public:
  explicit EnumListCursor(std::string_view text);

  // Moves to the first entry; false when there is none.
  bool First();
  // Moves to the following entry; false when the list is done.
  bool Next();
  bool IsDone() const { return done_; }

  int32_t GetIndex() const { return index_; }
  int32_t GetValue() const { return value_; }
  // The entry's name; empty for a range (its name is the value as text).
  std::string_view GetName() const { return name_; }

  bool IsRange() const { return range_; }
  int32_t GetRangeLow() const { return lo_; }
  int32_t GetRangeHigh() const { return hi_; }

 private:
  std::string_view text_;
  bool range_ = false;
  int32_t lo_ = 0;
  int32_t hi_ = 0;
  std::size_t pos_ = 0;
  bool done_ = true;
  int32_t index_ = -1;
  int32_t value_ = -1;
  std::string_view name_;
};

// ---- Queries -------------------------------------------------------------
// These never allocate except EnumValueToText; safe on the audio thread.

// Value of the first entry; 0 for an empty list.
int32_t EnumListMin(std::string_view list);
// hi of a range; else the value of the last entry (0 for an empty list).
int32_t EnumListMax(std::string_view list);
// True when both lists give the same values in the same order and end
// together (names are not compared).
bool EnumListsEqual(std::string_view a, std::string_view b);
// Index of the entry holding `value`, divided by (count - 1); 0 for lists
// of fewer than two entries and for a value the list does not hold.
float EnumValueToNormalised(std::string_view list, int32_t value);
// Value of the entry at min(integer part of count * x, count - 1); x below
// 0 or NaN reads the first entry; 0 for an empty list.
int32_t EnumValueFromNormalised(std::string_view list, float x);
// A range: the value as decimal text. A list: the name of the entry
// holding the value, or an empty text.
std::string EnumValueToText(std::string_view list, int32_t value);
