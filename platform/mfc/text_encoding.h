// Conversions between the program's UTF-8 text and the two encodings that
// archives and host chunks carry: 8-bit Windows-1252 and UTF-16LE. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mfc_text {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the
// same value, as Windows converts them, so every byte string round-trips.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252. Answers false (and leaves `out` partly written)
// when a character has no Windows-1252 byte; malformed UTF-8 also fails.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);

// UTF-16 code units (host order) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* units, std::size_t count);
std::u16string Utf8ToUtf16(std::string_view utf8);

// Decodes one code point at `pos` and advances it; malformed bytes yield
// U+FFFD and advance by one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
// The UTF-16 units of one code point into `out`; answers how many (1 or 2).
std::size_t EncodeUtf16(char32_t cp, char16_t out[2]);
// The number of UTF-16 units of the text (malformed bytes count as U+FFFD).
std::size_t Utf16Length(std::string_view utf8);

}  // namespace mfc_text
