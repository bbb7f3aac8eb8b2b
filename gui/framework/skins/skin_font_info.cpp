// SkinFontInfo records and the font category names.
#include "gui/framework/skins/skin_font_info.h"

#include <iterator>

#include "engine/document_version.h"
#include "gui/framework/skins/font_cache.h"
#include "gui/framework/skins/skin_registry.h"

// Font descriptions are stored as records whose layout depends on the document version, and become
// drawable fonts only on demand. GetFont and GetCharSize hand the record to the registry's cache
// and store nothing in it. Callers holding an index get their category text from FontCategoryName.
IMPLEMENT_SERIAL(SkinFontInfo, CObject, 1)

namespace {
// From this format version on, a font record holds background and flags.
constexpr int kFontStyleVersion = 95130;
}  // namespace

SkinFontInfo::SkinFontInfo(const CString& category_, const CString& face_, int size_, int colour_,
                           int background_, int flags_)
    : category(category_),
      face(face_),
      size(size_),
      colour(colour_),
      background(background_),
      flags(flags_) {}

void SkinFontInfo::Serialize(CArchive& ar) {
  ar.Transfer(category).Transfer(face).Transfer(size).Transfer(colour);
  // At version 95129 four fields are transferred and loading resets the other two; at 95130 all
  // six are.
  if (GetDocumentVersion() >= kFontStyleVersion) {
    ar.Transfer(background).Transfer(flags);
  } else if (ar.IsLoading()) {
    background = skin_font::kNoBackground;
    flags = 0;
  }
}

const SkinFontInfo& SkinFontInfo::Fallback() {
  // Built on the first call and kept until exit, so pointers to it stay valid.
  static const SkinFontInfo fallback(CString(), CString("System"));
  return fallback;
}

const CFont& SkinFontInfo::GetFont() const {
  return SkinRegistry::Instance().GetFontCache(*this)->Font();
}

CSize SkinFontInfo::GetCharSize() const {
  const FontCache* cache = SkinRegistry::Instance().GetFontCache(*this);
  return {cache->AverageWidth(), cache->AverageHeight()};
}

const char* FontCategoryName(int index) {
  // Lower case matters: SkinInfo::GetFontInfo compares exactly, and ReadFontFile lowers the
  // categories it reads.
  static const char* const kNames[] = {"normal", "heading 1", "heading 2", "heading 3",
                                       "user 1", "user 2",    "user 3"};
  if (index < 0 || index >= static_cast<int>(std::size(kNames))) return kNames[0];
  return kNames[index];
}

// A blank follows the comma before "User 2" and "User 3"; lists show it.
const char* GetFontCategoryList() {
  // Entries must keep the order of kNames, since their position is the index.
  return "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3";
}
