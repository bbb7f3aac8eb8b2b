// SkinFontSelect: a scope record around text drawing that selects a skin
// font into a device context (its cached font and text colour) and puts the
// previous font and colour back on Restore, which every user calls before
// the record ends. Alignment and background are the record's own (the
// drawing layer keeps neither): its TextOut places text by them.
//
// GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "gui/framework/skins/font_cache.h"
#include "gui/framework/skins/skin_info.h"
#include "platform/gfx/device_context.h"

// Text alignments, in the Windows values.
namespace text_align {
constexpr int kDefault = -1;  // from the caller's choice or the font
constexpr int kLeft = 0;
constexpr int kRight = 2;
constexpr int kCentre = 6;
}  // namespace text_align

// The font of a category in a skin: the fallback font without a skin or
// when the skin lacks the category.
const SkinFontInfo& SkinFontOf(const SkinInfo* skin, std::string_view category);

class SkinFontSelect {
 public:
  // By category name: alignment as given (-1: left), text colour of the
  // font, transparent background. A null skin answers the fallback font.
  SkinFontSelect(const SkinInfo* skin, gfx::CDC& dc, std::string_view category, int alignment);
  // By category index: alignment as given, or from the font's flags when
  // -1; the font's background drawn opaque when it has one.
  SkinFontSelect(const SkinInfo* skin, gfx::CDC& dc, int category_index, int alignment);

  // Puts back the text colour and the font.
  void Restore(gfx::CDC& dc);

  const SkinFontInfo& Info() const { return *info_; }
  int Alignment() const { return alignment_; }
  bool Opaque() const { return opaque_; }
  COLORREF Background() const { return background_; }

  // Draws text whose reference point (left, centre or right of its top
  // edge, by the alignment) is (x, y), over the background when opaque.
  void TextOut(gfx::CDC& dc, int x, int y, const std::string& text) const;

 private:
  void Select(gfx::CDC& dc);

  const SkinFontInfo* info_;
  int alignment_ = text_align::kLeft;
  bool opaque_ = false;
  COLORREF background_ = 0xFFFFFF;
  // What Restore puts back.
  gfx::TextFont saved_font_;
  COLORREF saved_text_colour_ = 0;
};
