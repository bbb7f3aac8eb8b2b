// Shared conversions. Number texts go through std::to_chars and a C-locale
// strtod, so a host that switched the process to a decimal-comma locale
// cannot change stored or shown values.
#include "engine/conversion.h"

#include <locale.h>
#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/mfc/text_encoding.h"

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// A range test is used because std::tolower follows the locale and is undefined for negative char
// values. Bytes from 0x80 up pass unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// "%.<decimals>f" in the C locale. Past 1100 decimals every double prints
// zeros only, so the count is held there to bound the buffer.
std::string FormatFixed(double x, int decimals) {
  decimals = std::clamp(decimals, 0, 1100);
  // The largest double has 309 digits before the point; a sign and the point make 311, so 330
  // besides the decimals is room enough at every magnitude.
  std::string out(static_cast<std::size_t>(decimals) + 330, '\0');
  const auto r =
      std::to_chars(out.data(), out.data() + out.size(), x, std::chars_format::fixed, decimals);
  out.resize(r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - out.data()) : 0);
  return out;
}

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

// ---- Four-character codes ------------------------------------------------

int32_t FourCCToInt(std::string_view text) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // From 0x80 up the signed byte is negative and borrows one from the character before it: 0x41
    // followed by 0xFF packs to 0x40FF, not 0x41FF. The sum itself is unsigned, so that wrapping
    // is defined.
    const auto c = static_cast<int8_t>(i < text.size() ? text[i] : 0);
    v = v * 256u + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return static_cast<int32_t>(v);
}

std::string FourCCToString(int32_t code) {
  const auto v = static_cast<uint32_t>(code);
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((v >> shift) & 0xFFu);
    if (c == '\0') break;
    out.push_back(c);
  }
  return out;
}

int32_t StringToFourCC(std::string_view text) {
  std::string padded(text.substr(0, 4));
  // The blanks make this code differ from a direct FourCCToInt of the same text: "ppc" packs to
  // 0x70706320 here and to 0x70706300 there.
  padded.resize(4, ' ');
  return FourCCToInt(padded);
}

void SwapBytes32Array(uint32_t* words, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
  }
}

// ---- Numbers -------------------------------------------------------------

int64_t SamplesToMilliseconds(int64_t samples, int32_t rate) {
  if (rate <= 0) return 0;
  // Whole seconds are converted apart, so only a remainder smaller than the rate is multiplied by
  // 1000. Adding half the rate does the rounding: 100000 samples at 44100 give 2 * 1000 + (11800 *
  // 1000 + 22050) / 44100 = 2268.
  return (samples / rate) * 1000 + ((samples % rate) * 1000 + rate / 2) / rate;
}

int64_t MillisecondsToSamples(int64_t ms, int32_t rate) {
  if (rate <= 0) return 0;
  // Split at whole seconds for the same reason; the last division drops the fraction. 1501 ms at
  // 44100 give 44100 + 44100 * 501 / 1000 = 44100 + 22094 = 66194.
  return rate * (ms / 1000) + rate * (ms % 1000) / 1000;
}

bool IsSseAvailable() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 when the processor does not offer leaf 1, and edx is then not looked at.
  // Bit 25 of edx is the SSE flag.
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 25)) != 0;
#else
  return false;
#endif
}

// ---- Text and numbers ----------------------------------------------------

double StringToDouble(std::string_view text) {
  const std::string s(text);  // strtod needs a terminator
  const locale_t c = CLocale();
  // newlocale can fail and give null; the number is then read by the rules of the locale in force.
  return c != static_cast<locale_t>(nullptr) ? strtod_l(s.c_str(), nullptr, c)
                                             : std::strtod(s.c_str(), nullptr);
}

int StringToInt(std::string_view text, int base) {
  // strtol's rules without its terminator or allocation, so that enum-list
  // lookups on the audio thread can use it.
  if (base != 0 && (base < 2 || base > 36)) return 0;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const auto digit = [&](std::size_t at) -> int {
    // 99 is above every base, so the end of the text and a character that is no digit both stop
    // the digit loop by the same test.
    if (at >= text.size()) return 99;
    const char c = text[at];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
  };
  // "0x" counts as a prefix only with a hex digit after it. In "0xg" the 0 is read as the number
  // and the x ends it, so the result is 0.
  const bool hex_prefix = i + 1 < text.size() && text[i] == '0' &&
                          (text[i + 1] == 'x' || text[i + 1] == 'X') && digit(i + 2) < 16;
  if ((base == 0 || base == 16) && hex_prefix) {
    base = 16;
    i += 2;
  } else if (base == 0) {
    // The 0 is not skipped but read as the first octal digit: "010" gives 8, a lone "0" gives 0.
    base = i < text.size() && text[i] == '0' ? 8 : 10;
  }
  int64_t v = 0;
  for (int d = digit(i); d < base; d = digit(++i)) {
    v = v * base + d;
    // Held after each digit, v is at most 2^31 before the next step, so v * 36 + 35 cannot
    // overflow 64 bits. The limit is one above INT_MAX because "-2147483648" needs that magnitude;
    // without the sign the clamp brings it down to INT_MAX.
    if (v > int64_t{INT_MAX} + 1) v = int64_t{INT_MAX} + 1;  // held; the result saturates below
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

std::string IntToString(int v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FloatToString(double x) {
  std::string s = FormatFixed(x, 6);
  // "inf" and "nan" have no point and are left whole. A value too small for six decimals loses all
  // its zeros: 0.0000001 prints as "0.000000" and ends as "0".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string FormatFloat(double x, int decimals) {
  if (decimals < 0) {
    const double a = std::fabs(x);
    // The limits are strict: exactly 0.1 and exactly 10 get two decimals, exactly 100 gets one.
    // The sign plays no part, so -123.4 becomes "-123".
    if (a < 0.1) {
      decimals = 4;
    } else if (a > 100.0) {
      decimals = 0;
    } else if (a > 10.0) {
      decimals = 1;
    } else {
      decimals = 2;
    }
  }
  return FormatFixed(x, decimals);
}

std::size_t StringToWide(std::string_view text, char16_t* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t out = 0;
  const std::size_t room = size - 1;
  for (std::size_t i = 0; i < text.size();) {
    char16_t units[2];
    const std::size_t n = mfc_text::EncodeUtf16(mfc_text::DecodeUtf8(text, i), units);
    // Both units of a pair are tested before either is written, so a pair with room for one unit
    // is left out and the text ends there. The loop has no step of its own because DecodeUtf8
    // moves i.
    if (out + n > room) break;
    for (std::size_t k = 0; k < n; ++k) buffer[out++] = units[k];
  }
  buffer[out] = u'\0';
  return out;
}

void CopyToCharBuffer(std::string_view text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memcpy(buffer, text.data(), n);  // an empty view may have no data
  buffer[n] = '\0';
}

std::string UnderscoresToSpaces(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

std::string CapitaliseFirst(std::string_view text) {
  std::string s(text);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = i == 0 ? AsciiUpper(s[i]) : AsciiLower(s[i]);
  return s;
}

// ---- MIDI controllers ----------------------------------------------------

namespace {

// Order matters: a piece without "=" takes the number after the previous piece, whatever number
// its own text shows. Adding or removing one shifts its followers up to the next "=".
constexpr std::string_view kControllerNameList =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,"
    "6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,"
    "13 - Effect 2 Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,"
    "18 - General Purpose Slider,19 - General Purpose "
    "Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 - Portamento Time LSB,"
    "38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,"
    "43 - Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,"
    "49 - General Purpose LSB,50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,"
    "58,59,60,61,62,63,64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,"
    "68 - Legato,69 - Hold 2 Pedal,70 - Sound Variation,71 - Sound Timbre,72 - Release Time,"
    "73 - Attack Time,74 - Sound Brightness,75 - Sound Control,76 - Sound Control,"
    "77 - Sound Control,78 - Sound Control,79 - Sound Control,80 - General Purpose button,"
    "81 - General Purpose button,82 - General Purpose button,83 - General Purpose button,84,85,86,"
    "87,88,89,90,91 - Effects Level,92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,"
    "95 - phaser level,96 - Data button Increment,97 - data button decrement,98/99 - NRPN=99,"
    "100/101 - RPN=101,102=102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,"
    "119,120 - All sound off,121 - All controllers off,122 - local keybord on/off,"
    "123 - All notes off,124 - Omni Off,125 - Omni on,126 - Monophonic,127 - Polyphonic";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::array<std::string, 128> MakeControllerNames() {
  std::array<std::string, 128> names;
  for (int i = 0; i < 128; ++i) {
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    std::string number(buf, r.ptr);
    // This padded number is a default that the list overwrites wherever a piece lands. It stays at
    // 98 and 100, which the list jumps over.
    names[static_cast<std::size_t>(i)] =
        std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number;
  }
  // Each piece names the controller after the previous one, unless it
  // carries its number after "=".
  int index = 0;
  std::string_view rest = kControllerNameList;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const std::size_t eq = piece.find('=', 1);
    if (eq != std::string_view::npos) {
      index = StringToInt(piece.substr(eq + 1), 10);
      piece = piece.substr(0, eq);
    }
    if (index >= 0 && index < 128)
      names[static_cast<std::size_t>(index)] = std::string(Trim(piece));
    ++index;
  }
  return names;
}

}  // namespace

std::string_view MidiControllerListText() { return kControllerNameList; }

const std::array<std::string, 128>& BuildMidiControllerNames() {
  static const std::array<std::string, 128> names = MakeControllerNames();
  return names;
}
