// FontCache: see font_cache.h.
#include "gui/framework/skins/font_cache.h"

#include <algorithm>
#include <string_view>

namespace {

// Turns a skin's font record into a selectable font and measures it once. The constructor keeps
// the record's own face, size and style as the key that Matches compares; the replaced or
// shortened face goes only into the font that SelectInto passes to the drawing layer.
struct GenericFace {
  std::string_view generic;
  const char* face;
  int family;
};

constexpr GenericFace kGenericFaces[] = {
    {"serif", "Times New Roman", font_desc::kFamilyRoman},
    {"sans-serif", "Arial", font_desc::kFamilySwiss},
    {"cursive", "Zapf-Chancery", font_desc::kFamilyScript},
    {"fantasy", "Western", font_desc::kFamilyDecorative},
    {"monospace", "Courier New", font_desc::kFamilyModern},
};

}  // namespace

void CFont::SelectInto(gfx::CDC& dc) const {
  gfx::TextFont font;
  font.family = face;
  // The default replaces the height only here; the font itself keeps the recorded size, even 0 or
  // less.
  font.height = height > 0 ? height : font_desc::kDefaultHeight;
  if (weight == font_desc::kWeightLight) font.weight = gfx::FontWeight::kLight;
  if (weight >= font_desc::kWeightBold) font.weight = gfx::FontWeight::kBold;
  font.italic = italic;
  font.underline = underline;
  dc.SetFont(font);
}

FontCache::FontCache(const SkinFontInfo& info)
    : face_(info.face.str()), size_(info.size), style_(info.flags & kStyleFlags) {
  font_.face = face_.substr(0, font_desc::kMaxFaceLength);
  for (const GenericFace& g : kGenericFaces) {
    if (face_ == g.generic) {
      font_.face = g.face;
      font_.family = g.family;
    }
  }
  font_.height = size_;
  font_.underline = (info.flags & skin_font::kUnderline) != 0;
  if (info.flags & skin_font::kBold) font_.weight = font_desc::kWeightBold;
  // Tested after bold, so a record with both flags becomes light.
  if (info.flags & skin_font::kLight) font_.weight = font_desc::kWeightLight;
  font_.italic = (info.flags & skin_font::kItalic) != 0;
  // Without a device context both averages stay 0.
  if (auto dc = gfx::CDC::CreateImage(1, 1)) {
    font_.SelectInto(*dc);
    const CSize eight = dc->GetTextExtent("8");
    const CSize em = dc->GetTextExtent("M");
    // Integer halving drops the remainder: widths 7 and 10 give 8.
    average_width_ = static_cast<int>((eight.cx + em.cx) / 2);
    average_height_ = static_cast<int>((eight.cy + em.cy) / 2);
  }
}
