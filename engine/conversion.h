// Small helpers that every part of the engine calls: four-character codes,
// sample/millisecond conversion, number <-> text, logic-level detection and
// 14-bit MIDI controller arithmetic. Path pieces are in platform/io/paths.h,
// enum-list queries in engine/enum_list.h.
//
// Everything here is reentrant. Number texts always use "." as decimal
// point, whatever the C locale of the host process says. Texts come back by
// value. Unless a comment says otherwise, nothing here is meant for the
// audio thread (results are std::string).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// ---- Four-character codes ------------------------------------------------

// Packs the first four characters (as signed bytes) with the first one in
// the top byte: ((c0 * 256 + c1) * 256 + c2) * 256 + c3. Characters past
// the end of a shorter text count as 0, so "ppc" packs its terminator.
int32_t FourCCToInt(std::string_view text);

// The four bytes of `code`, top byte first, up to the first zero byte.
std::string FourCCToString(int32_t code);

// FourCCToInt of the text padded with blanks to four characters.
int32_t StringToFourCC(std::string_view text);

// Turns `count` big-endian 32-bit words into machine order, in place.
void SwapBytes32Array(uint32_t* words, std::size_t count);

// ---- Numbers and flags ---------------------------------------------------

// Sets (on) or clears the `mask` bits of a 32-bit flag word. Returns true
// when the word did not change.
template <class Word>
requires std::integral<Word> &&
    (sizeof(Word) == 4) bool SetFlagBits(Word& word, std::type_identity_t<Word> mask, bool on) {
  const Word before = word;
  word = on ? static_cast<Word>(word | mask) : static_cast<Word>(word & ~mask);
  return word == before;
}

inline bool IntEquals(int a, int b) { return a == b; }

// Rounded to the nearest millisecond; exact for long times (no overflow of
// samples * 1000). 0 when the rate is not positive.
int64_t SamplesToMilliseconds(int64_t samples, int32_t rate);
// Truncated to whole samples. 0 when the rate is not positive.
int64_t MillisecondsToSamples(int64_t ms, int32_t rate);

// True when `w`, taken as the high word of a double, belongs to a
// denormal: not 0, exponent bits 20..30 zero, mantissa bits 0..19 not zero.
constexpr bool IsDenormalHighWord(uint32_t w) {
  return w != 0 && (w & 0x7FF00000u) == 0 && (w & 0x000FFFFFu) != 0;
}

// Whether the processor has SSE (always so on x86-64).
bool IsSseAvailable();

// The floating-point control words of old x87 code (a normal and a
// truncating "fast conversion" word). This engine states its truncation
// and rounding in code (std::floor, std::lrint, casts) and never changes
// the floating-point mode for it, so there is nothing to capture.
inline void SaveFpuControlWords() {}

// Logic level of a signal (1.0 = 10 V) with hysteresis: a low level goes
// high above 1/3 (3.33 V), a high level goes low below 1/6 (1.67 V).
// Returns true when the level changed. Audio thread safe.
inline bool SchmittTrigger(float x, bool& state) {
  if (state) {
    if (x < 1.0f / 6.0f) {
      state = false;
      return true;
    }
  } else if (x > 1.0f / 3.0f) {
    state = true;
    return true;
  }
  return false;
}

// ---- Text and numbers ----------------------------------------------------

// The leading number of the text (leading blanks skipped, then the longest
// prefix that reads as a C floating-point literal); 0 when there is none.
// Values too large give +-infinity.
double StringToDouble(std::string_view text);

// The leading integer of the text in `base` (2..36, or 0 for C prefixes);
// 0 when there is none. Values beyond int are held at INT_MIN / INT_MAX.
int StringToInt(std::string_view text, int base = 10);

std::string IntToString(int v);

// "%f" without trailing zeros, and without the point when nothing follows
// it: 2.5 -> "2.5", 3 -> "3", 0 -> "0".
std::string FloatToString(double x);

// x with `decimals` decimals ("%.Nf"). A negative count chooses by
// magnitude: below 0.1 four decimals, above 100 none, above 10 one,
// otherwise two.
std::string FormatFloat(double x, int decimals);

// UTF-8 text as UTF-16 into a buffer of `size` units, cut to size - 1
// units (never inside a surrogate pair) and terminated. Malformed bytes
// become U+FFFD. Returns the units written, without the terminator.
std::size_t StringToWide(std::string_view text, char16_t* buffer, std::size_t size);

// The text as a standard string, whole.
inline std::string ToStdString(std::string_view text) { return std::string(text); }

// Copies the text into a fixed buffer of `size` bytes, cut to size - 1
// bytes and terminated. Nothing is written when size is 0.
void CopyToCharBuffer(std::string_view text, char* buffer, std::size_t size);

// Every "_" replaced by " ".
std::string UnderscoresToSpaces(std::string_view text);

// The first character in upper case, the rest in lower case (ASCII letters
// only; other bytes pass unchanged).
std::string CapitaliseFirst(std::string_view text);

// ---- MIDI controllers ----------------------------------------------------
// A 14-bit controller value or (N)RPN number travels as two 7-bit halves.
// These replace one half of `word`; only the low 7 bits of v are used.

template <class Word>
requires std::integral<Word>
void SetControllerValueLsb(Word& word, int v) {
  word = static_cast<Word>((v & 0x7F) | (word & 0x3F80));
}
template <class Word>
requires std::integral<Word>
void SetControllerValueMsb(Word& word, int v) {
  word = static_cast<Word>(((v & 0x7F) << 7) | (word & 0x7F));
}
template <class Word>
requires std::integral<Word>
void SetParameterNumberLsb(Word& word, int v) { SetControllerValueLsb(word, v); }
template <class Word>
requires std::integral<Word>
void SetParameterNumberMsb(Word& word, int v) { SetControllerValueMsb(word, v); }

// 14-bit controller value as 0..1: v / 16256, so an MSB of 127 with an LSB
// of 0 gives exactly 1.0 (16256 = 127 * 128). Audio thread safe.
inline float ControllerValueToFloat(int16_t v) { return static_cast<float>(v) * (1.0f / 16256.0f); }

// The names of the 128 MIDI controllers ("  0" .. "127" for controllers
// without a name, e.g. "7 - Volume"). Built once per process on first call;
// any thread.
const std::array<std::string, 128>& BuildMidiControllerNames();
// The enum list of a "MIDI Controller ID" plug: "<none>=-1", then 0..127
// ("98/99 - NRPN" is 99, "100/101 - RPN" is 101).
std::string_view MidiControllerListText();
