// Note list and number parsing for the command line; see note_list.h.
#include "tools/mvhost/note_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/mvhost/errors.h"

namespace mvhost {

// Turns command-line text into numbers and into a time-ordered list of MIDI events. Both number
// parsers accept a text only if the C conversion consumes it to its last character, and they throw
// UsageError otherwise. The list parser cuts items at commas and fields at colons, sends the
// fields through those parsers and then applies its own MIDI ranges.
double parseNumber(std::string_view text, const char* what) {
  std::string s(text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  double v = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
  // strtod skips leading blanks and reads "inf" and "nan" as whole numbers; the isspace and
  // isfinite tests refuse those.
  if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v) ||
      std::isspace(static_cast<unsigned char>(s[0]))) {
    throw UsageError(std::string("bad ") + what + " '" + s + "'");
  }
  return v;
}

long long parseInteger(std::string_view text, const char* what) {
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  // Base 10 is fixed: "010" is 10, and "0x10" stops at the x and is refused.
  long long v = s.empty() ? 0 : std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE ||
      std::isspace(static_cast<unsigned char>(s[0]))) {
    throw UsageError(std::string("bad ") + what + " '" + s + "'");
  }
  return v;
}

std::vector<MidiEvent> parseNoteList(std::string_view text) {
  struct Timed {
    MidiEvent event;
    bool off;
  };
  std::vector<Timed> timed;
  std::size_t itemNumber = 0;
  std::size_t start = 0;
  // With <=, an empty text or a trailing comma still yields an empty item, which fails the field
  // count below.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = text.substr(start, comma - start);
    ++itemNumber;
    start = comma + 1;

    std::vector<std::string_view> fields;
    std::size_t f = 0;
    while (true) {
      std::size_t colon = item.find(':', f);
      if (colon == std::string_view::npos) {
        fields.push_back(item.substr(f));
        break;
      }
      fields.push_back(item.substr(f, colon - f));
      f = colon + 1;
    }
    std::string where = "note " + std::to_string(itemNumber) + " '" + std::string(item) + "'";
    if (fields.size() < 3 || fields.size() > 4) {
      throw UsageError(where + ": expected key:start:length[:velocity]");
    }
    long long key = parseInteger(fields[0], "note key");
    double begin = parseNumber(fields[1], "note start");
    double length = parseNumber(fields[2], "note length");
    long long velocity = fields.size() == 4 ? parseInteger(fields[3], "note velocity") : 100;
    if (key < 0 || key > 127) throw UsageError(where + ": key must be 0..127");
    if (begin < 0.0) throw UsageError(where + ": start must not be negative");
    if (length <= 0.0) throw UsageError(where + ": length must be positive");
    if (velocity < 1 || velocity > 127) throw UsageError(where + ": velocity must be 1..127");

    auto k = static_cast<std::uint8_t>(key);
    timed.push_back({{begin, 0, {0x90, k, static_cast<std::uint8_t>(velocity)}}, false});
    timed.push_back({{begin + length, 0, {0x80, k, 0x40}}, true});
    if (comma == text.size()) break;
  }
  // "60:0:0.5,60:0.5:0.5" has an off and an on at 0.5; the off sorts first. Other ties keep the
  // order of the list.
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
    if (a.event.seconds != b.event.seconds) return a.event.seconds < b.event.seconds;
    return a.off && !b.off;
  });
  std::vector<MidiEvent> events;
  events.reserve(timed.size());
  for (auto& t : timed) events.push_back(std::move(t.event));
  return events;
}

}  // namespace mvhost
