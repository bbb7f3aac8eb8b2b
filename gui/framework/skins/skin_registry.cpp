// SkinRegistry: look-ups by name and index, and the document's skins block.
#include "gui/framework/skins/skin_registry.h"

#include <cctype>
#include <utility>

#include "engine/document_version.h"

namespace {

// From this format version on, the skins block starts with a count.
constexpr int kSkinCountVersion = 59;

// Skin names compare without regard to (ASCII) case.
bool SameName(const CString& a, std::string_view b) {
  const std::string_view s = a.view();
  // Besides being quick, this keeps b[i] inside b in the loop below.
  if (s.size() != b.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, so a char above 127 has to
    // become unsigned first.
    const auto x = static_cast<unsigned char>(s[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace

SkinRegistry& SkinRegistry::Instance() {
  // C++ constructs a local static once, even when several threads make the first call together.
  static SkinRegistry registry;
  return registry;
}

SkinInfo* SkinRegistry::FindSkin(std::string_view name) const {
  std::lock_guard lock(m_skinMutex);
  SkinInfo* first = nullptr;
  SkinInfo* last_default = nullptr;
  for (const auto& skin : m_skins) {
    if (SameName(skin->GetName(), name)) return skin.get();
    if (first == nullptr) first = skin.get();
    // Overwritten at each match, so the last "default" wins. With skins A, default and B, a search
    // for X answers default; with just A and B it answers A.
    if (SameName(skin->GetName(), "default")) last_default = skin.get();
  }
  return last_default != nullptr ? last_default : first;
}

SkinInfo* SkinRegistry::GetSkinByIndex(int index) const {
  std::lock_guard lock(m_skinMutex);
  // SkinCount and FindSkin lock m_skinMutex again while it is held here, so the mutex has to stay
  // recursive.
  if (index >= 0 && index < SkinCount()) return m_skins[static_cast<std::size_t>(index)].get();
  return FindSkin("default");
}

std::string SkinRegistry::GetSkinNameList() const {
  std::lock_guard lock(m_skinMutex);
  std::string list;
  for (const auto& skin : m_skins) {
    if (!list.empty()) list += ',';
    list += skin->GetName().str();
  }
  return list;
}

void SkinRegistry::SerializeSkins(CArchive& ar) {
  if (ar.IsStoring()) {
    std::vector<SkinInfo*> skins;
    {
      // Only the pointers are copied under the lock; the slower writing runs without it and relies
      // on no skin being dropped meanwhile.
      std::lock_guard lock(m_skinMutex);
      for (const auto& skin : m_skins) skins.push_back(skin.get());
    }
    StoreSkins(ar, skins);
    return;
  }
  int count = 1;
  if (GetDocumentVersion() >= kSkinCountVersion) ar >> count;
  // Every record takes bytes, so a damaged count ends at the archive's end.
  for (int i = 0; i < count; ++i) {
    auto skin = std::make_unique<SkinInfo>(this, CString(), 0);
    skin->Serialize(ar);
    // AddSkin compares names, so it has to follow the reading of the record. If Serialize throws,
    // the unfinished skin is freed and never listed.
    AddSkin(std::move(skin));
  }
}

void SkinRegistry::StoreSkins(CArchive& ar, const std::vector<SkinInfo*>& skins) {
  // Mirrors the reader: without a stored count it expects one record, so any other number is
  // refused before a byte is written.
  if (GetDocumentVersion() >= kSkinCountVersion)
    ar << static_cast<int>(skins.size());
  else if (skins.size() != 1)
    throw CArchiveException(CArchiveException::genericException,
                            "skins before format 59 hold exactly one skin");
  for (SkinInfo* skin : skins) skin->Serialize(ar);
}

SkinInfo* SkinRegistry::AddSkin(std::unique_ptr<SkinInfo> skin) {
  if (!skin) return nullptr;
  std::lock_guard lock(m_skinMutex);
  for (const auto& held : m_skins) {
    // The incoming skin is destroyed on return, so callers must go on with the returned pointer.
    if (SameName(held->GetName(), skin->GetName().view())) return held.get();
  }
  m_skins.push_back(std::move(skin));
  // Growth of the vector moves the unique_ptrs, not the skins, so pointers handed out earlier stay
  // valid.
  return m_skins.back().get();
}

void SkinRegistry::DropSkinsAfter(int count) {
  std::lock_guard lock(m_skinMutex);
  if (count >= 0 && static_cast<std::size_t>(count) < m_skins.size())
    m_skins.resize(static_cast<std::size_t>(count));
}

FontCache* SkinRegistry::GetFontCache(const SkinFontInfo& font) {
  std::lock_guard lock(m_fontMutex);
  for (const auto& entry : m_fontCaches) {
    if (entry->Matches(font)) return entry.get();
  }
  if (static_cast<int>(m_fontCaches.size()) >= FontCache::kMaxEntries) {
    // New entries go in at the front, so the back is the oldest. Moving it out first keeps the
    // font alive when pop_back removes the emptied slot.
    m_retiredFonts.push_back(std::move(m_fontCaches.back()));
    m_fontCaches.pop_back();
  }
  m_fontCaches.push_front(std::make_unique<FontCache>(font));
  return m_fontCaches.front().get();
}

bool SkinRegistry::HoldsFontCache(const SkinFontInfo& font) const {
  std::lock_guard lock(m_fontMutex);
  for (const auto& entry : m_fontCaches) {
    if (entry->Matches(font)) return true;
  }
  return false;
}
