// How a list shows an entry of an enum list: without the blanks that may
// follow the comma before it ("Sine, Saw"). GUI thread only.
#pragma once

#include <string>
#include <string_view>

inline std::string ListLabel(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}
