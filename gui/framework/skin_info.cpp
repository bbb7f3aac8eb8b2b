// SkinInfo: records, fonts by category and the images a skin holds.
#include "gui/framework/skin_info.h"

#include <utility>

// Loads a skin's name, images and fonts from an archive and looks them up by font category or
// image base name. The skin holds one reference per listed image and owns its fonts outright. Both
// lookups return the first match, so an earlier entry hides a later duplicate.
IMPLEMENT_SERIAL(SkinInfo, CObject, 1)

std::string_view SkinImageBaseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "skins.v2/knob" has its dot at 5 and slash at
  // 8, so it comes back whole.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return name;
  return name.substr(0, dot);
}

SkinInfo::SkinInfo(SkinRegistry* registry, const CString& name, int index)
    : m_name(name), m_index(index), m_registry(registry) {}

SkinInfo::~SkinInfo() {
  for (CAnimBitmap* bitmap : m_bitmaps) bitmap->Release();
}

void SkinInfo::Serialize(CArchive& ar) {
  ar.RequireLoading();
  ar >> m_name;
  // Each image is taken by this skin as it is read, so a load that fails
  // later frees it with the skin.
  while (CObject* object = ar.ReadObject(RUNTIME_CLASS(CAnimBitmap))) {
    ar.ClaimObject(object, this);
    auto* bitmap = static_cast<CAnimBitmap*>(object);
    try {
      AddBitmap(bitmap);
    } catch (...) {
      // AddBitmap lists before it counts, so when the listing throws, no holder exists to release
      // the image.
      delete bitmap;
      throw;
    }
  }
  for (DWORD n = ar.ReadCount(); n > 0; --n) {
    CObject* object = ar.ReadObject(RUNTIME_CLASS(SkinFontInfo));
    ar.ClaimObject(object, this);
    // Owned before the push, so a throwing push_back still frees the font.
    std::unique_ptr<SkinFontInfo> font(static_cast<SkinFontInfo*>(object));
    if (font) m_fonts.push_back(std::move(font));
  }
}

const SkinFontInfo* SkinInfo::GetFontInfo(std::string_view category) const {
  for (const auto& font : m_fonts) {
    if (font->category.view() == category) return font.get();
  }
  return &SkinFontInfo::Fallback();
}

const SkinFontInfo* SkinInfo::GetFontInfoByIndex(int index) const {
  return GetFontInfo(FontCategoryName(index));
}

void SkinInfo::AddFont(std::unique_ptr<SkinFontInfo> font) {
  if (font) m_fonts.push_back(std::move(font));
}

CAnimBitmap* SkinInfo::FindHeldBitmap(std::string_view name) const {
  const std::string_view base = SkinImageBaseName(name);
  for (CAnimBitmap* bitmap : m_bitmaps) {
    if (bitmap->GetName().view() == base) return bitmap;
  }
  // A found bitmap is returned without an added reference.
  return nullptr;
}

void SkinInfo::AddBitmap(CAnimBitmap* bitmap) {
  if (bitmap == nullptr) return;
  m_bitmaps.push_back(bitmap);
  bitmap->AddRef();
}
