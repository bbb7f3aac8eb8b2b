// SkinRegistry: the process-wide list of skins, in the order they were
// read. Every plug-in instance of the process shares it, so the skins one
// document brings stay for the next; the plug-in never removes a skin
// before the process ends (only test programs drop the skins a test added). Look-ups never fail
// hard: a name no skin has answers the "default" skin or the first one.
//
// Instances load documents and paint on their hosts' threads: the skin
// list and the font caches are locked.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gui/framework/skins/font_cache.h"
#include "gui/framework/skins/skin_info.h"
#include "platform/mfc/afx.h"

class SkinRegistry {
 public:
  // The process-wide registry, built on first use, destroyed at exit.
  static SkinRegistry& Instance();

  SkinRegistry() = default;
  SkinRegistry(const SkinRegistry&) = delete;
  SkinRegistry& operator=(const SkinRegistry&) = delete;

  // The first skin of that name (case ignored); else the last skin named
  // "default", else the first skin; null when there is none. Loads nothing.
  SkinInfo* FindSkin(std::string_view name) const;
  // The skin at that list position; any other index answers
  // FindSkin("default").
  SkinInfo* GetSkinByIndex(int index) const;
  int SkinCount() const {
    std::lock_guard lock(m_skinMutex);
    return static_cast<int>(m_skins.size());
  }
  // The skin names in list order, joined by commas (the choices of a
  // container's "Skin" parameter).
  std::string GetSkinNameList() const;

  // Reads a document's skins block: from format version 59 an int32 count
  // and that many SkinInfo records (a count below 1 means none), before it
  // exactly one. A skin whose name the registry already holds is dropped.
  // Archive errors propagate (CArchiveException); the skins read before
  // the error stay. Storing writes the skins the registry holds.
  void SerializeSkins(CArchive& ar);
  // The skins block of `skins` (exactly one before format 59).
  static void StoreSkins(CArchive& ar, const std::vector<SkinInfo*>& skins);

  // Appends the skin unless one of that name (case ignored) is held; the
  // answer is the skin kept.
  SkinInfo* AddSkin(std::unique_ptr<SkinInfo> skin);
  // Drops every skin after the first `count` (test programs restore the
  // list a test found; nothing may still refer to the dropped skins).
  void DropSkinsAfter(int count);

  // The cached font of that face and size (exact comparison), created on
  // first use; at most FontCache::kMaxEntries are kept, the oldest pushed
  // out. A found entry keeps its place. Never null. Any thread: instances
  // lay out and paint on their own GUI threads; an entry pushed out stays
  // alive (another thread may be using it) until the registry goes.
  FontCache* GetFontCache(const SkinFontInfo& font);
  int FontCacheCount() const {
    std::lock_guard lock(m_fontMutex);
    return static_cast<int>(m_fontCaches.size());
  }
  // Whether an entry of that face and size is held (no entry is created).
  bool HoldsFontCache(const SkinFontInfo& font) const;

  // Put in front of every skin file path; empty, so skin folders are found
  // relative to the current folder.
  const CString& GetRootFolder() const { return m_rootFolder; }
  // Tools and tests point it at a folder of skins; it ends with "/".
  void SetRootFolder(const CString& folder) { m_rootFolder = folder; }

 private:
  // Instances load documents on their hosts' threads: skins are added and
  // looked up under this lock (and never removed, so a skin found stays).
  mutable std::recursive_mutex m_skinMutex;
  std::vector<std::unique_ptr<SkinInfo>> m_skins;
  mutable std::mutex m_fontMutex;
  std::list<std::unique_ptr<FontCache>> m_fontCaches;  // newest first
  std::vector<std::unique_ptr<FontCache>> m_retiredFonts;
  CString m_rootFolder;
};
