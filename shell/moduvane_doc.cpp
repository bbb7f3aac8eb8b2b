// Document loading: the embedded section or the ".dat" file, the archive
// header at every format version, the top container.
#include "shell/moduvane_doc.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "document/imbedded_file.h"
#include "document/node_visitor.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/io/paths.h"
#include "platform/win/embedded_resource.h"
#include "platform/win/message_sink.h"
#include "platform/win/module_path.h"
#include "shell/moduvane_app.h"

namespace {

void ReadSkinsIntoRegistry(CArchive& ar) { SkinRegistry::Instance().SerializeSkins(ar); }

// The reader in use is shared by every document of the process and can be swapped with
// SetDocumentSkinsReader. Null is allowed; ReadHeader then refuses a document that has skins.
DocumentSkinsReader g_skins_reader = &ReadSkinsIntoRegistry;

// Puts the process-wide format version back to the newest on every way
// out of a load.
class NewestVersionOnExit {
 public:
  NewestVersionOnExit() = default;
  ~NewestVersionOnExit() { SetDocumentVersion(kCurrentDocumentVersion); }
  NewestVersionOnExit(const NewestVersionOnExit&) = delete;
  NewestVersionOnExit& operator=(const NewestVersionOnExit&) = delete;
};

int32_t ReadInt32(CArchive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

}  // namespace

void SetDocumentSkinsReader(DocumentSkinsReader reader) { g_skins_reader = reader; }
DocumentSkinsReader GetDocumentSkinsReader() { return g_skins_reader; }

CModuvaneDocBase::CModuvaneDocBase(CModuvaneAppBase* app) : app_(app) {}

CModuvaneDocBase::~CModuvaneDocBase() { DeleteTopContainer(); }

void CModuvaneDocBase::DeleteTopContainer() { top_.reset(); }

void CModuvaneDocBase::DeleteContents() {
  // The engine stops first because its DSP halves queue refreshes for the modules of this tree.
  StopSoundEngine();
  DeleteTopContainer();
}

CContainer* CModuvaneDocBase::GetPluginContainer() const {
  if (!top_) return nullptr;
  // Takes the first direct child that is a container. Containers nested deeper are not searched.
  for (CDocOb* child : top_->Children())
    if (auto* container = DYNAMIC_DOWNCAST(CContainer, child)) return container;
  return nullptr;
}

void CModuvaneDocBase::SetModifiedFlag(bool modified) {
  // Only a change is passed on; a call with false leaves the undo state as it is.
  if (modified && app_ != nullptr) app_->GetCommandMgr().NoteChange();
}

void CModuvaneDocBase::NoteEdit(const CString& name) {
  if (app_ != nullptr) app_->GetCommandMgr().NoteEdit(name);
}

// Answers whether the step is possible. With an application, `text` is filled in either case;
// without one it is left untouched.
bool CModuvaneDocBase::GetUndoItem(bool redo, CString& text) {
  if (app_ == nullptr) return false;
  CommandMgr& undo = app_->GetCommandMgr();
  const bool can = redo ? undo.CanRedo() : undo.CanUndo();
  // Nothing to step to: the bare item, greyed.
  text = can ? (redo ? undo.GetRedoText() : undo.GetUndoText()) : CString(redo ? "Redo" : "Undo");
  return can;
}

void CModuvaneDocBase::RequestUndo(bool redo) {
  if (app_ != nullptr) app_->GetCommandMgr().RequestStep(redo);
}

// With no top container there is nothing to store: the answer is success and the file is not
// touched.
bool CModuvaneDocBase::SaveContainer(CFile& file, std::string* error) {
  if (!top_) return true;
  try {
    file.SeekToBegin();
    // Cuts off what the file held, so a shorter snapshot is not followed by the tail of a longer
    // one.
    file.SetLength(0);
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(top_.get());
    // Closed inside the try, so a write error that shows up only when buffered data goes out is
    // reported like the others.
    ar.Close();
    return true;
  } catch (const CArchiveException& e) {
    if (error)
      *error = e.m_strDetail.empty() ? std::string("a record cannot be stored") : e.m_strDetail;
  } catch (const CFileException&) {
    if (error) *error = "the snapshot cannot be written";
  } catch (const CMemoryException&) {
    if (error) *error = "out of memory";
  }
  // Reached only after an exception: the half-written snapshot is emptied.
  file.SetLength(0);
  return false;
}

// Reads the whole snapshot into a separate tree and swaps it in at the end, so a failed read
// leaves the present container in place. The records are read at the process-wide format version,
// which LoadDocument puts back to the newest when it ends.
bool CModuvaneDocBase::RestoreContainer(CFile& file, std::string* error) {
  if (!top_) return false;
  std::unique_ptr<CContainer> restored;
  try {
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    restored = CContainer::ReadTree(ar);
  } catch (const CArchiveException& e) {
    if (error) *error = e.m_strDetail.empty() ? std::string("damaged snapshot") : e.m_strDetail;
    return false;
  } catch (const CFileException&) {
    if (error) *error = "the snapshot cannot be read";
    return false;
  } catch (const CMemoryException&) {
    if (error) *error = "out of memory";
    return false;
  }
  restored->SetDocument(this);
  // The views are left as stored: the plug-in opens none, and the
  // container stays exactly as it was when the snapshot was taken.
  std::unique_ptr<CContainer> old = std::move(top_);
  // The new tree is in place before the old one is destroyed, so top_ is not empty while the old
  // modules go.
  top_ = std::move(restored);
  old.reset();
  return true;
}

// Reads the version, the header and then the container tree, in stream order. The old container
// goes before the version is looked at, so a refused document leaves the object without one.
bool CModuvaneDocBase::LoadDocument(CArchive& ar, bool embedded) {
  ar.RequireLoading();
  NewestVersionOnExit restore;
  DeleteTopContainer();

  const int v = ReadInt32(ar);
  version_ = v;
  if (v > kCurrentDocumentVersion) {
    char text[200];
    // The stored number is the version times 100: 95300 is shown as V953.00.
    std::snprintf(text, sizeof text,
                  "Load Cancelled.  File created by a newer version of Moduvane (V%.2f). See "
                  "Moduvane web site for latest version.",
                  static_cast<double>(static_cast<float>(v) * 0.01f));
    ShowUserMessage(text);
    version_ = kCurrentDocumentVersion;
    // A refusal is an answer, not an exception. It leaves the error text of LoadFromMemory empty,
    // so LoadEmbedded adds no second message.
    return false;
  }
  // Set before the header and the tree are read, so that their records can go by the version of
  // the file.
  SetDocumentVersion(v);
  ReadHeader(ar, v, embedded);

  std::unique_ptr<CContainer> top = CContainer::ReadTree(ar);
  top->SetDocument(this);
  // Versions 11 to 15 have one more text behind the tree; it is read and dropped.
  if (v > 10 && v < 16) (void)ar.ReadCString();

  // Assigned after the last read, so an exception on the way leaves no partly loaded container
  // here.
  top_ = std::move(top);
  version_ = kCurrentDocumentVersion;
  return true;
}

// The stream has no field markers, so each field must be read at exactly the versions that wrote
// it, even when its value is dropped; otherwise everything behind it shifts. Example, version 60:
// document text, three integers (document flag, one ignored, private copies), unique id, option
// flag and text, panel width and height, skins word. Flags and program count then take their
// defaults, 0 and 16. With `embedded` set, the stand-alone fields are read but their members keep
// their values.
void CModuvaneDocBase::ReadHeader(CArchive& ar, int v, bool embedded) {
  // The embedded files, handed over before anything else is read.
  if (v > 82) {
    std::vector<std::unique_ptr<imbedded_file>> files;
    // The list grows record by record, so a damaged count reserves no memory up front.
    const DWORD count = ar.ReadCount();
    for (DWORD i = 0; i < count; ++i) {
      std::unique_ptr<imbedded_file> file(ar.ReadOwned<imbedded_file>(nullptr));
      if (file) files.push_back(std::move(file));
    }
    // Must come before the tree is read: add-on modules among the files are registered here, and
    // the tree's modules name their types. Without an application the files are dropped at the end
    // of this block.
    if (app_ != nullptr) app_->LoadEmbeddedModules(std::move(files));
  }
  // Texts of the oldest formats.
  if (v > 15 && v < 49) (void)ar.ReadCString();
  // Versions 21 to 47 hold three blocks of 60 bytes, 180 in all, which are skipped.
  if (v > 20 && v < 48) {
    uint8_t block[60];
    for (int i = 0; i < 3; ++i) ar.EnsureRead(block, sizeof block);
  }
  // The document's text and flags.
  CString document_text = ar.ReadCString();
  if (!embedded) document_text_ = document_text;
  // The version test must stand first: it keeps ReadInt32 from taking four bytes that versions up
  // to 8 do not have.
  const bool document_flag = v > 8 && ReadInt32(ar) != 0;
  if (!embedded) document_flag_ = document_flag;
  if (v > 19 && v < 94960) (void)ReadInt32(ar);
  if (v > 44) {
    const bool private_copies = ReadInt32(ar) != 0;
    if (!embedded) private_plugin_copies_ = private_copies;
  }
  // The plug-in's identity, options, panel size, flags, program count,
  // texts and skins.
  unique_id_ = v > 55 ? ar.ReadCString() : CString();
  CString stand_alone_text_62 = v > 61 ? ar.ReadCString() : CString();
  if (!embedded) stand_alone_text_62_ = stand_alone_text_62;
  if (v > 57) {
    option_flag_ = ReadInt32(ar) != 0;
    option_text_ = ar.ReadCString();
  } else {
    option_flag_ = false;
    option_text_ = CString();
  }
  can_mono_ = v > 63 ? ReadInt32(ar) != 0 : true;
  if (v > 56) {
    panel_width_ = ReadInt32(ar);
    panel_height_ = ReadInt32(ar);
  }
  if (v > 68) {
    flags_ = static_cast<uint32_t>(ReadInt32(ar));
    program_count_ = ReadInt32(ar);
  } else {
    flags_ = 0;
    program_count_ = 16;
  }
  if (v > 70) vendor_ = ar.ReadCString();
  CString stand_alone_text_86 = v > 85 ? ar.ReadCString() : CString();
  if (!embedded) stand_alone_text_86_ = stand_alone_text_86;
  if (v > 68 && v < 94400) (void)ar.ReadCString();
  CString product = v > 68 ? ar.ReadCString() : CString();
  if (!embedded) product_ = product;
  if (v > 55) {
    skins_word_ = ReadInt32(ar);
    // Any value but 0 means that skin records follow. Their length is not known here, so without a
    // reader they cannot be skipped and the load is given up.
    if (skins_word_ != 0) {
      if (g_skins_reader == nullptr)
        AfxThrowArchiveException(CArchiveException::badClass,
                                 "the document has skins and no skin reader is installed");
      g_skins_reader(ar);
    }
  } else {
    skins_word_ = 0;
  }
  // A byte of the newest formats, read and ignored.
  if (v > 95272) {
    BYTE ignored = 0;
    ar >> ignored;
  }
}

// Loads as an embedded document and settles the files it brought on each way out after reading
// starts: they are committed once the tree is in place and discarded after a refusal or a caught
// exception.
bool CModuvaneDocBase::LoadFromMemory(std::span<const uint8_t> bytes, std::string* error) {
  // The memory file takes a 32-bit size. Without this test 4294967312 bytes would be cut to 16 by
  // the cast below.
  if (bytes.size() > 0xFFFFFFFFu) {
    if (error) *error = "the document is too large";
    return false;
  }
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  try {
    CArchive ar(&file, CArchive::load);
    const bool loaded = LoadDocument(ar, true) && GetTopContainer() != nullptr;
    if (app_ != nullptr) {
      if (loaded)
        app_->CommitEmbeddedFiles();
      else
        app_->DiscardEmbeddedFiles();
    }
    return loaded;
  } catch (const CArchiveException& e) {
    if (error) *error = e.m_strDetail.empty() ? "the archive is damaged" : e.m_strDetail;
  } catch (const CFileException&) {
    if (error) *error = "the document cannot be read";
  } catch (const CMemoryException&) {
    if (error) *error = "out of memory";
  } catch (const std::bad_alloc&) {
    // Standard containers throw this type, the framework its own; both end in the same text.
    if (error) *error = "out of memory";
  }
  // Only exceptions lead here, as the refused case was settled above. The container is removed
  // too, because an exception thrown after LoadDocument returned, such as during the commit, finds
  // it already set.
  if (app_ != nullptr) app_->DiscardEmbeddedFiles();
  DeleteTopContainer();
  return false;
}

// This and the calls below go to the application. A document without one reports no engine and
// ignores start, stop and idle requests.
bool CModuvaneDocBase::IsSoundEngineRunning() {
  return app_ != nullptr && app_->IsSoundEngineRunning();
}

void CModuvaneDocBase::StartSoundEngine() {
  if (app_ != nullptr) app_->StartSoundEngine();
}

void CModuvaneDocBase::StopSoundEngine() {
  if (app_ != nullptr) app_->StopSoundEngine();
}

void CModuvaneDocBase::AddIdleObject(CDocOb* object) {
  if (app_ != nullptr) app_->AddIdleObject(object);
}

void CModuvaneDocBase::RemoveIdleObject(CDocOb* object) {
  if (app_ != nullptr) app_->RemoveIdleObject(object);
}

bool CModuvaneDocBase::PromptForFile(bool for_reading, const CString& extension, CString& path) {
  return app_ != nullptr && app_->PromptForFile(for_reading, extension, path);
}

CString CModuvaneDocBase::MakeFullPath(const CString& name, const CString& extension) {
  // Without an application there is no data folder to put in front, so the name comes back
  // unchanged.
  return app_ != nullptr ? app_->MakeFullPath(name, extension) : name;
}

std::unique_ptr<CFile> CModuvaneDocBase::OpenDataFile(const CString& name,
                                                      const CString& extension) {
  return app_ != nullptr ? app_->OpenDataFile(name, extension, CFile::modeRead)
                         : DocumentServices::OpenDataFile(name, extension);
}

bool CModuvaneDocVST::ReleaseContents() {
  DeleteTopContainer();
  return false;
}

// Tries the library's embedded section first. The ".dat" file is used only when there is no
// section; one that cannot be read ends the load.
bool CModuvaneDocVST::LoadEmbedded(const std::string& library_path) {
  ReleaseContents();
  const std::string library_name = ModuleBaseName(library_path);
  win::SectionResult section = win::LoadEmbeddedDocument(library_path);
  std::vector<uint8_t> bytes;
  if (section.found()) {
    bytes = std::move(section.bytes);
  } else if (section.status == win::SectionStatus::kError) {
    ShowUserMessage(library_name + ": Can't read the plugin's embedded document. (" +
                    section.error + ")");
    return false;
  } else {
    const std::string dat_path = StripExtension(library_path) + ".dat";
    CFile file;
    bool read = file.Open(dat_path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    if (read) {
      try {
        const ULONGLONG length = file.GetLength();
        // Caught just below, so an oversized file gets the same message as one that cannot be
        // opened.
        if (length > 0xFFFFFFFFu) throw CFileException(CFileException::genericException);
        bytes.resize(static_cast<size_t>(length));
        // An empty file counts as read and skips the call; a read that brings fewer bytes than the
        // length counts as failed.
        read = bytes.empty() ||
               file.Read(bytes.data(), static_cast<UINT>(bytes.size())) == bytes.size();
      } catch (const CFileException&) {
        read = false;
      }
    }
    if (!read) {
      char text[1024];
      std::snprintf(text, sizeof text, "%s: Can't find plugin data file. (%s)",
                    library_name.c_str(), dat_path.c_str());
      ShowUserMessage(text);
      return false;
    }
  }
  std::string error;
  if (!LoadFromMemory(bytes, &error)) {
    if (!error.empty())
      ShowUserMessage(library_name + ": Can't load the plugin's document. (" + error + ")");
    return false;
  }
  return GetTopContainer() != nullptr;
}

// Called from PumpMessages on the GUI thread after the watcher's thread has set its flag, so the
// tree is not walked on the watcher's thread.
void CModuvaneDocBase::OnFileUpdate() {
  vi_OnFileUpdate visitor;
  VisitTree(top_.get(), visitor);
}
