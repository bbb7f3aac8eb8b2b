// The font file of a skin folder, "global.txt": lines of a key and values,
// CSS-like ("FONT_CATEGORY", "font-family", "font-size", "font-color",
// ...). Each "FONT_CATEGORY" line starts a new font; the lines after it set
// its fields. Settings before the first category go nowhere. Values may be
// quoted with " or '; ";" starts a comment. Lines short of a value and
// unknown keys are ignored; numbers saturate.
//
// GUI thread only.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/skins/skin_file_text.h"
#include "gui/framework/skins/skin_info.h"

using namespace std::string_view_literals;

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Tokens of one line: a quoted token runs to its closing quote and on to
// the next blank or comma; others end at the first blank or comma (a tab
// does not). Quotes are removed; a token starting with ";" ends the line.
std::vector<std::string_view> FontFileTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::string_view rest = line;
  while (!rest.empty()) {
    std::size_t from = 0;
    if (IsQuote(rest.front())) {
      const std::size_t close = rest.find(rest.front(), 1);
      from = close == std::string_view::npos ? rest.size() : close + 1;
    }
    const std::size_t sep = rest.find_first_of(" ,", from);
    std::string_view token = skin_text::Trim(rest.substr(0, sep));
    if (!token.empty() && token.front() == ';') break;
    rest = sep == std::string_view::npos ? std::string_view()
                                         : skin_text::TrimLeft(rest.substr(sep + 1));
    if (token.empty()) continue;
    if (IsQuote(token.front())) {
      token.remove_prefix(1);
      if (!token.empty() && IsQuote(token.back())) token.remove_suffix(1);
    }
    tokens.push_back(token);
  }
  return tokens;
}

char LowerFirst(std::string_view v) {
  return v.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(v.front())));
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "#" and hexadecimal digits, or a decimal number; the COLORREF itself.
int ColourValue(std::string_view v) {
  if (!v.empty() && v.front() == '#') return skin_text::ParseHex(v.substr(1));
  return skin_text::ParseDecimal(v);
}

}  // namespace

void SkinInfo::ReadFontFile(std::string_view text, const std::vector<std::string>& families) {
  SkinFontInfo scratch;
  SkinFontInfo* font = &scratch;
  skin_text::ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> t = FontFileTokens(line);
    if (t.size() < 2) return;  // every key needs a value
    const std::string_view key = t[0];
    const std::string_view v = t[1];
    if (key == "FONT_CATEGORY"sv) {
      std::string category(v);
      for (char& c : category) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto added = std::make_unique<SkinFontInfo>(CString(category), CString("Arial"));
      font = added.get();
      m_fonts.push_back(std::move(added));
    } else if (key == "font-family"sv) {
      for (std::size_t i = 1; i < t.size(); ++i) {
        for (auto it = families.rbegin(); it != families.rend(); ++it) {
          if (SameNoCase(*it, t[i])) {
            font->face = CString(*it);
            return;
          }
        }
      }
    } else if (key == "font-size"sv) {
      font->size = skin_text::ParseDecimal(v);
    } else if (key == "font-color"sv) {
      font->colour = ColourValue(v);
    } else if (key == "background-color"sv) {
      font->background = ColourValue(v);
    } else if (key == "text-align"sv) {
      if (LowerFirst(v) == 'r') font->flags |= skin_font::kRightAligned;
      if (LowerFirst(v) == 'c') font->flags |= skin_font::kCentred;
    } else if (key == "text-decoration"sv) {
      if (LowerFirst(v) == 'u') font->flags |= skin_font::kUnderline;
    } else if (key == "font-style"sv) {
      if (LowerFirst(v) == 'i') font->flags |= skin_font::kItalic;
    } else if (key == "font-weight"sv) {
      if (LowerFirst(v) == 'b') {
        font->flags |= skin_font::kBold;
      } else if (LowerFirst(v) == 'l') {
        font->flags |= skin_font::kLight;
      } else {
        const int n = skin_text::ParseDecimal(v);
        if (n != 0 && n < 301) font->flags |= skin_font::kLight;
        if (n > 550) font->flags |= skin_font::kBold;
      }
    }
  });
}
