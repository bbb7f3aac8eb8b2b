// FontCache: one created font per face, size and style (weight, slant,
// underline), shared by every skin font that names them, with its average
// character size. The skin registry
// keeps at most kMaxEntries, newest first, and pushes the oldest out.
//
// A font here is the description the drawing layer selects (face after the
// generic names are replaced, pixel height, weight, slant, underline); the
// device context turns it into a cairo font face when it is selected.
//
// GUI thread only.
#pragma once

#include <string>

#include "gui/framework/skins/skin_font_info.h"
#include "platform/gfx/device_context.h"

// Weights and families of a created font, in the Windows values.
namespace font_desc {
constexpr int kWeightNormal = 0;  // the default weight
constexpr int kWeightLight = 300;
constexpr int kWeightBold = 700;
constexpr int kFamilyDontCare = 0x00;
constexpr int kFamilyRoman = 0x10;
constexpr int kFamilySwiss = 0x20;
constexpr int kFamilyModern = 0x30;
constexpr int kFamilyScript = 0x40;
constexpr int kFamilyDecorative = 0x50;
// The pixel height selected for a font of size 0 or less (a "font-size"
// line without digits gives 0, which asks for the system's default size).
constexpr int kDefaultHeight = 12;
// Characters the face field holds.
constexpr std::size_t kMaxFaceLength = 31;
}  // namespace font_desc

struct CFont {
  std::string face;
  int height = 12;  // pixels
  int weight = font_desc::kWeightNormal;
  int family = font_desc::kFamilyDontCare;
  bool italic = false;
  bool underline = false;

  // Selects the font into a device context.
  void SelectInto(gfx::CDC& dc) const;
};

class FontCache {
 public:
  static constexpr int kMaxEntries = 11;

  // Creates the font of `info` and measures "8" and "M" with it.
  explicit FontCache(const SkinFontInfo& info);

  bool Matches(const SkinFontInfo& info) const {
    return face_ == info.face.str() && size_ == info.size && style_ == (info.flags & kStyleFlags);
  }
  const CFont& Font() const { return font_; }
  int AverageWidth() const { return average_width_; }
  int AverageHeight() const { return average_height_; }

 private:
  // The flags that change the created font; a bold and a regular font of
  // one face and size are two fonts.
  static constexpr int kStyleFlags =
      skin_font::kBold | skin_font::kLight | skin_font::kItalic | skin_font::kUnderline;

  std::string face_;
  int size_ = 0;
  int style_ = 0;
  CFont font_;
  int average_width_ = 0;
  int average_height_ = 0;
};
