// SkinFontInfo: one font description of a skin, found by its category name
// ("normal", "heading 1", "control_label", ...): face, pixel size, text and
// background colours (Windows COLORREF values, red in the lowest byte) and
// style flags. Read from the document's skin records; GUI thread only.
#pragma once

#include "platform/mfc/afx.h"

struct CFont;

// Style flags of a skin font.
namespace skin_font {
constexpr int kCentred = 0x08;
constexpr int kRightAligned = 0x10;
constexpr int kUnderline = 0x40;
constexpr int kBold = 0x80;
constexpr int kLight = 0x100;
constexpr int kItalic = 0x200;
constexpr int kNoBackground = -1;
}  // namespace skin_font

class SkinFontInfo : public CObject {
  DECLARE_SERIAL(SkinFontInfo)
 public:
  SkinFontInfo() = default;
  SkinFontInfo(const CString& category, const CString& face, int size = 12, int colour = 0xFFFFFF,
               int background = skin_font::kNoBackground, int flags = 0);

  // Category, face, size, colour, and from format version
  // 95130 on the background and the flags (older records keep -1 and 0).
  void Serialize(CArchive& ar) override;

  // The process-wide font answered for a category a skin lacks: face
  // "System", size 12, white, no background, no flags.
  static const SkinFontInfo& Fallback();

  // The cached font of this face and size, and its average character
  // size (width, height), through the registry's font cache.
  const CFont& GetFont() const;
  CSize GetCharSize() const;

  CString category;
  CString face;
  int size = 12;
  int colour = 0xFFFFFF;
  int background = skin_font::kNoBackground;
  int flags = 0;
};

// The font categories that lists of fonts offer, by index: 0 "normal",
// 1 "heading 1", 2 "heading 2", 3 "heading 3", 4 "user 1", 5 "user 2",
// 6 "user 3"; any other index gives "normal".
const char* FontCategoryName(int index);
// The list text offered for that choice.
const char* GetFontCategoryList();
