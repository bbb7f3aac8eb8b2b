// The string table itself. Most module types have a name id without a text
// here; their display name is empty.
#include "platform/win/string_resources.h"

namespace {

struct string_resource {
  unsigned id;
  const char* text;
};

constexpr string_resource kStrings[] = {
    {494, "VST Input"},  {495, "VST Output"}, {32819, "Oscillator"},
    {32820, "Waveform"}, {32821, "ADSR"},     {32822, "Phase Dist Osc"},
};

}  // namespace

bool LoadStringResource(unsigned id, std::string& text, size_t max_chars) {
  text.clear();
  for (const auto& s : kStrings) {
    if (s.id == id) {
      text = s.text;
      if (text.size() > max_chars) text.resize(max_chars);
      return true;
    }
  }
  return false;
}
