// Small text helpers for the files of a skin folder ("global.txt" and the
// side-car files beside images): line splitting, trimming, the numbers
// these files hold, path extensions, and reading a text file with a size
// bound. Numbers read like the C library's decimal and hexadecimal
// conversions: they stop at the first character that is not a digit and
// give 0 when there is none; they saturate at the int range.
#pragma once

#include <cctype>
#include <climits>
#include <fstream>
#include <string>
#include <string_view>

namespace skin_text {

// Skin text files larger than this are not read.
constexpr std::size_t kMaxTextFileBytes = std::size_t{1} << 20;

inline bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

inline std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

inline std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Calls fn(line) for every line without its line end ("\n", "\r\n");
// a last line without line end counts.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Optional leading blanks and sign, then digits of the base.
inline int ParseNumber(std::string_view s, int base) {
  s = TrimLeft(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long value = 0;
  for (char c : s) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * base + digit;
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}
inline int ParseDecimal(std::string_view s) { return ParseNumber(s, 10); }
inline int ParseHex(std::string_view s) { return ParseNumber(s, 16); }

// The extension: what follows the last "." after the last "\" or "/";
// empty when there is none.
inline std::string_view Extension(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// The path without its extension and its dot.
inline std::string_view WithoutExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return path;
  return path.substr(0, dot);
}

// Reads a whole text file; false when it cannot be opened or is too large.
inline bool ReadTextFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  if (length < 0 || static_cast<std::size_t>(length) > kMaxTextFileBytes) return false;
  file.seekg(0);
  out.assign(static_cast<std::size_t>(length), '\0');
  return length == 0 || static_cast<bool>(file.read(out.data(), length));
}

}  // namespace skin_text
