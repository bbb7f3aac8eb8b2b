// Walking an enum-list text entry by entry.
#include "engine/enum_list.h"

#include "engine/conversion.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int32_t Successor(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

}  // namespace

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
    value_ = -1;
  }
  return Next();
}

bool EnumListCursor::Next() {
  if (done_) return false;
  ++index_;
  if (range_) {
    if (index_ > 0 && value_ >= hi_) {
      done_ = true;
    } else {
      value_ = Successor(value_);
      done_ = value_ > hi_;
    }
    return !done_;
  }
  if (pos_ >= text_.size()) {
    done_ = true;
    return false;
  }
  std::size_t end = text_.find(',', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view entry = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  const std::size_t eq = entry.find('=');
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
