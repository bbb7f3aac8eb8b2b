// SkinInfo: one skin, a named set of images (CAnimBitmap, each held by one
// counted reference) and font descriptions (SkinFontInfo, owned), kept in
// the process-wide SkinRegistry. Skins are told apart by name, compared
// without regard to case. A skin read from a document gets its name, its
// stored images and its stored fonts from its record; fonts that come from
// the skin folder's font file go before the stored ones, so they answer
// first.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_font_info.h"
#include "platform/mfc/afx.h"

class SkinRegistry;
struct CFont;

class SkinInfo : public CObject {
  DECLARE_SERIAL(SkinInfo)
 public:
  SkinInfo() = default;
  // An empty skin; its fonts come from "<root><name>/global.txt", else
  // "<root>default/global.txt" (a skin without a name reads only the
  // latter), when one exists.
  SkinInfo(SkinRegistry* registry, const CString& name, int index);
  // An empty skin of that name, without fonts from files (a skin record
  // made in memory).
  explicit SkinInfo(const CString& name) : m_name(name) {}
  ~SkinInfo() override;

  // Name; CAnimBitmap references up to a null reference; an object list of
  // SkinFontInfo. Loading appends the images and fonts.
  void Serialize(CArchive& ar) override;

  const CString& GetName() const { return m_name; }
  // The number given at creation (0 for skins read from a document).
  int GetIndex() const { return m_index; }
  SkinRegistry* GetRegistry() const { return m_registry; }

  // The first font whose category equals `category` exactly (case
  // matters), else the fallback font; never null.
  const SkinFontInfo* GetFontInfo(std::string_view category) const;
  // GetFontInfo of the category of that index (FontCategoryName).
  const SkinFontInfo* GetFontInfoByIndex(int index) const;
  // The cached font of a category's SkinFontInfo.
  const CFont& GetFont(std::string_view category) const;
  // Appends the fonts that the text of a "global.txt" declares; face names
  // are matched (case ignored, last entry first) against `families`, the
  // installed font families.
  void ReadFontFile(std::string_view text, const std::vector<std::string>& families);
  int FontCount() const { return static_cast<int>(m_fonts.size()); }
  const SkinFontInfo* FontAt(int i) const { return m_fonts[static_cast<std::size_t>(i)].get(); }
  void AddFont(std::unique_ptr<SkinFontInfo> font);

  // The image the skin holds under the base name of `name` (the name
  // without its extension; case matters), whatever its mode; null when it
  // holds none. No reference is added.
  CAnimBitmap* FindHeldBitmap(std::string_view name) const;
  // A counted reference to the image asked for by `name` (with or without
  // an extension; "\" counts as "/"), or null when it is missing; the
  // caller releases it. A held image of the same base name answers
  // whatever its mode. Otherwise the file is loaded, in `mode`, from the
  // skin's folder under the registry's root folder, else from the
  // "default" folder ("<folder>/<name>"; the name's extension when that
  // file exists, else ".png", else ".bmp"; a name holding ":" is a path of
  // its own). The loaded image, missing or not, is held from then on, so
  // a missing image is reported once.
  CAnimBitmap* GetBitmap(std::string_view name, int mode);
  // Appends an image; the skin takes one reference.
  void AddBitmap(CAnimBitmap* bitmap);
  int BitmapCount() const { return static_cast<int>(m_bitmaps.size()); }
  CAnimBitmap* BitmapAt(int i) const { return m_bitmaps[static_cast<std::size_t>(i)]; }

 private:
  CString m_name;
  int m_index = 0;
  SkinRegistry* m_registry = nullptr;
  std::vector<CAnimBitmap*> m_bitmaps;  // one counted reference each
  std::vector<std::unique_ptr<SkinFontInfo>> m_fonts;
};

// The base name of an image: `name` without the extension that follows the
// last "." after the last "\" or "/".
std::string_view SkinImageBaseName(std::string_view name);
