// Plug descriptors.
#include "engine/interface_object.h"

#include <cstdlib>

// Turns direction codes into text, fills plug descriptors and reads a numeric range out of a
// descriptor's enum-list text. The constructor stores null texts as empty strings, so GetRange can
// parse without a null check.
const char* DirectionName(int32_t direction) {
  switch (direction) {
    case DR_IN:
      return "DR_IN";
    case DR_OUT:
      return "DR_OUT";
    case DR_CONTAINER_IO:
      return "DR_CONTAINER_IO";
    case DR_PARAMETER:
      return "DR_PARAMETER";
    default:
      return "unknowen";
  }
}

InterfaceObject::InterfaceObject(void* bound_variable, int /*variable_type*/, const char* name,
                                 int32_t direction, int32_t data_type, const char* default_value,
                                 const char* enum_list, uint32_t flags, const char* help,
                                 float** buffer_member)
    : buffer_member_(buffer_member),
      direction_(direction),
      help_(help ? help : ""),
      name_(name ? name : ""),
      default_(default_value ? default_value : ""),
      enum_list_(enum_list ? enum_list : ""),
      flags_(flags),
      data_type_(data_type),
      bound_variable_(bound_variable) {
  // Tests the caller's flags and changes the stored copy: 0x8 becomes 0x9, while 0x208 stays as it
  // is.
  if (direction == DR_IN && data_type == DT_FSAMPLE &&
      (flags & (IO_AUDIO_INPUT_DEFAULT | IO_NO_VOICE)) == 0)
    flags_ |= IO_AUDIO_INPUT_DEFAULT;
}

void InterfaceObject::GetRange(double out[4]) const {
  const double defaults[4] = {100, 0, 10, 0};
  double parsed[4];
  int count = 0;
  const char* p = enum_list_.c_str();
  while (*p) {
    if (*p == ' ' || *p == ',' || *p == '\t') {
      ++p;
      continue;
    }
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) {  // not a number: the text is no range
      count = -1;
      break;
    }
    // Numbers past the fourth are counted but not stored, so a list of five fails the test for
    // exactly four.
    if (count < 4) parsed[count] = v;
    ++count;
    p = end;
  }
  // All four values come from one source: "5, 1" gives 100, 0, 10, 0, never a mix of parsed
  // numbers and defaults.
  for (int i = 0; i < 4; ++i) out[i] = count == 4 ? parsed[i] : defaults[i];
}
