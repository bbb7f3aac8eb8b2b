// SkinInfo: records, fonts by category and the images a skin holds.
#include "gui/framework/skins/skin_info.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>

#include "gui/framework/skins/font_cache.h"
#include "gui/framework/skins/skin_file_text.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/gfx/font_families.h"
#include "platform/io/paths.h"
#include "platform/win/message_sink.h"

IMPLEMENT_SERIAL(SkinInfo, CObject, 1)

namespace {

// The folder of the skin every other skin falls back on.
constexpr std::string_view kDefaultFolder = "default";
// The folder name whose images sit in the root folder itself.
constexpr std::string_view kGlobalFolder = "global";

bool FileExists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

// Where the image file of `name` is looked for in `folder`.
std::string ImagePath(const std::string& root, std::string_view folder, const std::string& name) {
  std::string path = root;
  if (folder != kGlobalFolder) {
    path += folder;
    path += '/';
  }
  if (SkinImageBaseName(name).find(':') != std::string_view::npos)
    path = name;
  else
    path += name;
  if (skin_text::Extension(path).empty() || !FileExists(path)) {
    const std::string stem(skin_text::WithoutExtension(path));
    path = FileExists(stem + ".png") ? stem + ".png" : stem + ".bmp";
  }
  return path;
}

}  // namespace

std::string_view SkinImageBaseName(std::string_view name) {
  return skin_text::WithoutExtension(name);
}

SkinInfo::SkinInfo(SkinRegistry* registry, const CString& name, int index)
    : m_name(name), m_index(index), m_registry(registry) {
  const std::string root = registry != nullptr ? registry->GetRootFolder().str() : std::string();
  std::string text;
  // A skin without a name would look at the file system's root.
  const bool own =
      !name.IsEmpty() && skin_text::ReadTextFile(root + name.str() + "/global.txt", text);
  if (own || skin_text::ReadTextFile(root + "default/global.txt", text))
    ReadFontFile(text, gfx::InstalledFontFamilies());
}

SkinInfo::~SkinInfo() {
  for (CAnimBitmap* bitmap : m_bitmaps) bitmap->Release();
}

void SkinInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_name;
    for (const CAnimBitmap* bitmap : m_bitmaps) ar.WriteObject(bitmap);
    ar.WriteObject(nullptr);
    ar.WriteCount(static_cast<DWORD>(m_fonts.size()));
    for (const auto& font : m_fonts) ar.WriteObject(font.get());
    return;
  }
  ar >> m_name;
  // Each image is taken by this skin as it is read, so a load that fails
  // later frees it with the skin.
  while (CObject* object = ar.ReadObject(RUNTIME_CLASS(CAnimBitmap))) {
    ar.ClaimObject(object, this);
    auto* bitmap = static_cast<CAnimBitmap*>(object);
    try {
      AddBitmap(bitmap);
    } catch (...) {
      delete bitmap;
      throw;
    }
  }
  for (DWORD n = ar.ReadCount(); n > 0; --n) {
    CObject* object = ar.ReadObject(RUNTIME_CLASS(SkinFontInfo));
    ar.ClaimObject(object, this);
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

const CFont& SkinInfo::GetFont(std::string_view category) const {
  return SkinRegistry::Instance().GetFontCache(*GetFontInfo(category))->Font();
}

void SkinInfo::AddFont(std::unique_ptr<SkinFontInfo> font) {
  if (font) m_fonts.push_back(std::move(font));
}

CAnimBitmap* SkinInfo::FindHeldBitmap(std::string_view name) const {
  const std::string_view base = SkinImageBaseName(name);
  for (CAnimBitmap* bitmap : m_bitmaps) {
    if (bitmap->GetName().view() == base) return bitmap;
  }
  return nullptr;
}

void SkinInfo::AddBitmap(CAnimBitmap* bitmap) {
  if (bitmap == nullptr) return;
  m_bitmaps.push_back(bitmap);
  bitmap->AddRef();
}

CAnimBitmap* SkinInfo::GetBitmap(std::string_view asked, int mode) {
  std::string name(asked);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (CAnimBitmap* held = FindHeldBitmap(name)) {
    if (!held->HasPixels()) return nullptr;
    held->AddRef();
    return held;
  }
  auto* bitmap = new CAnimBitmap(CString(SkinImageBaseName(name)), mode);
  const std::string root =
      m_registry != nullptr ? m_registry->GetRootFolder().str() : std::string();
  std::string folder = m_name.str();
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // A skin without a name has no folder of its own (its path would start
  // at the file system's root).
  if (folder.empty()) folder = kDefaultFolder;
  for (;;) {
    const std::string path = ImagePath(root, folder, name);
    if (!bitmap->LoadSkinBitmap(path)) break;
    if (folder == kDefaultFolder) {
      ShowUserMessage("Error Loading Image.  Check this file exists: " + path);
      break;
    }
    folder = kDefaultFolder;
  }
  AddBitmap(bitmap);
  if (!bitmap->HasPixels()) return nullptr;
  bitmap->AddRef();
  return bitmap;
}
