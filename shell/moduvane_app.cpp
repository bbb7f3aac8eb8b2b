// The application object: start-up, the GUI pump, engine texts, embedded
// files and the file services.
#include "shell/moduvane_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/conversion.h"
#include "engine/queues/ui_msg_target.h"
#include "platform/io/paths.h"
#include "platform/win/file_prompt.h"
#include "platform/win/message_sink.h"
#include "platform/win/module_path.h"
#include "platform/win/string_resources.h"
#include "registry/file_types.h"
#include "registry/module_registry.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string ForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A path that names its own root: "/..." or a drive ("C:...") of a
// document written on another system.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && path[0] == '/') ||
         (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

CModuvaneAppBase::CModuvaneAppBase() : gui_thread_(std::this_thread::get_id()) {}

CModuvaneAppBase::~CModuvaneAppBase() {
  // Its thread (if a caller started it) reports to this object: it ends first.
  file_watcher_.Stop();
  refresh_queue_.Clear();
  (void)TakeEngineTexts();
}

void CModuvaneAppBase::SetLibraryPath(const std::string& path) {
  library_path_ = path;
  data_folder_ = DataFolderForLibrary(path);
}

bool CModuvaneAppBase::InitInstance(const std::string& library_path) {
  gui_thread_ = std::this_thread::get_id();
  SetLibraryPath(library_path);
  GetModuleRegistry().InitFileTypes(ModuleFolder(library_path));
  return true;
}

// ---- GUI pump

void CModuvaneAppBase::PumpMessages() {
  // 1. The refresh queue.
  refresh_queue_.Drain();
  // 2. The DSP-to-GUI queue, whole.
  while (DispatchUiMessage(dsp_to_gui_)) {
  }
  // 3. The idle list: an object that answers false leaves it. Objects may
  // add or remove others from inside OnIdle.
  const std::vector<CDocOb*> snapshot = idle_;
  for (CDocOb* object : snapshot) {
    if (std::find(idle_.begin(), idle_.end(), object) == idle_.end()) continue;
    if (!object->OnIdle()) RemoveIdleObject(object);
  }
  // 4. Command starts, a few per call.
  commands_.StartWaiting();
  // 5. Module files changed on disk.
  if (module_files_changed_.exchange(false, std::memory_order_acq_rel))
    if (CModuvaneDocBase* doc = GetDocument()) doc->OnFileUpdate();
}

void CModuvaneAppBase::AddIdleObject(CDocOb* object) {
  if (object == nullptr) return;
  if (std::find(idle_.begin(), idle_.end(), object) != idle_.end()) return;
  if (IsGuiThread() && !object->OnIdle()) return;
  idle_.push_back(object);
}

void CModuvaneAppBase::RemoveIdleObject(CDocOb* object) {
  auto it = std::find(idle_.begin(), idle_.end(), object);
  if (it != idle_.end()) idle_.erase(it);
}

void CModuvaneAppBase::Refresh() {
  for (const std::string& text : TakeEngineTexts()) ShowUserMessage(text);
  if (engine_ != nullptr && engine_->HasHaltedEngine()) engine_->DeleteEngine();
}

void CModuvaneAppBase::ClearRefreshQueue() { refresh_queue_.Clear(); }

// ---- engine side

void CModuvaneAppBase::ShowEngineMessage(const std::string& text) {
  auto* entry = new EngineText{text, engine_texts_.load(std::memory_order_relaxed)};
  while (!engine_texts_.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                              std::memory_order_relaxed)) {
  }
  refresh_queue_.Push(this);
}

std::vector<std::string> CModuvaneAppBase::TakeEngineTexts() {
  EngineText* entry = engine_texts_.exchange(nullptr, std::memory_order_acquire);
  std::vector<std::string> texts;
  while (entry != nullptr) {
    texts.push_back(std::move(entry->text));
    EngineText* next = entry->next;
    delete entry;
    entry = next;
  }
  std::reverse(texts.begin(), texts.end());
  return texts;
}

void CModuvaneAppBase::QueueRefresh(CUG* module) {
  if (module != nullptr) refresh_queue_.Push(module);
}

bool CModuvaneAppBase::WriteGuiMessage(const void* bytes, size_t count) {
  if (!dsp_to_gui_.BeginMessage()) return false;
  if (!dsp_to_gui_.WriteBytes(bytes, count)) {
    dsp_to_gui_.AbortMessage();
    return false;
  }
  return dsp_to_gui_.CommitMessage();
}

bool CModuvaneAppBase::IsSoundEngineRunning() {
  return engine_ != nullptr && engine_->IsSoundEngineRunning();
}

void CModuvaneAppBase::StartSoundEngine() {
  if (engine_ != nullptr && CanBuildEngine()) engine_->StartSoundEngine();
}

void CModuvaneAppBase::StopSoundEngine() {
  if (engine_ != nullptr) engine_->StopSoundEngine();
}

void CModuvaneAppBase::ToggleSoundEngine() {
  if (IsSoundEngineRunning())
    StopSoundEngine();
  else
    StartSoundEngine();
}

void CModuvaneAppBase::DeleteEngine() {
  if (engine_ != nullptr) engine_->DeleteEngine();
}

void CModuvaneAppBase::EngineDeleted() {
  refresh_queue_.Clear();
  dsp_to_gui_.Reset();
  Refresh();
  OnEngineDeleted();
}

void CModuvaneAppBase::PrepareScheduler(MvAudioMaster& master) {
  master.SetLookupTables(&lookup_tables_);
  if (CModuvaneDocBase* doc = GetDocument())
    master.SetExpressionVariables(doc->GetExpressionVariables());
  master.SetSampleRate(sample_rate_);
}

// ---- files

void CModuvaneAppBase::LoadEmbeddedModules(std::vector<std::unique_ptr<imbedded_file>> files) {
  if (files.empty()) return;
  // Only the first document of an application brings files.
  if (had_embedded_files_) return;
  had_embedded_files_ = true;

  const int64_t library_time = FileModificationTimeNs(library_path_);
  bool folder_ready = false;
  for (auto& file : files) {
    if (file->Kind() == EmbeddedFileKind::kMemoryData) {
      embedded_.push_back(std::move(file));
      continue;
    }
    if (!folder_ready) {
      // An existing folder is fine; one made here goes again if the
      // document is refused and leaves it empty.
      if (::mkdir(data_folder_.c_str(), 0755) == 0) created_data_folder_ = true;
      folder_ready = true;
    }
    // Copies a loader left behind when it ended (a crash in an add-on's
    // code while it was scanned) go first.
    if (const std::string name = file->SafeFileName(); !name.empty())
      RemoveStaleStagedCopies(data_folder_, name);
    // Add-on module files among them are registered while the document
    // loads (its modules name their types), from the staged copy until it
    // is put in place; messages name the file it becomes.
    StagedCopy staged;
    const std::string path = file->StageToFolder(data_folder_, library_time, staged);
    const std::string read_from = staged.empty() ? path : staged.Path();
    if (!staged.empty()) staged_files_.push_back({std::move(staged), path});
    if (!path.empty()) GetModuleRegistry().ScanFile("", file->SafeFileName(), read_from, path);
  }
}

void CModuvaneAppBase::CommitEmbeddedFiles() {
  for (const StagedFile& f : staged_files_) {
    if (PutStagedFileInPlace(f.staged.Path(), f.path))
      GetModuleRegistry().MoveLibraryPath(f.staged.Path(), f.path);
  }
  staged_files_.clear();
  created_data_folder_ = false;
  committed_memory_files_ = embedded_.size();
  if (had_embedded_files_) embedded_committed_ = true;
}

void CModuvaneAppBase::DiscardEmbeddedFiles() {
  for (const StagedFile& f : staged_files_) ::unlink(f.staged.Path().c_str());
  staged_files_.clear();
  if (created_data_folder_) ::rmdir(data_folder_.c_str());  // only while empty
  created_data_folder_ = false;
  embedded_.resize(committed_memory_files_);
  // Until a document brought files that stayed, the next one may.
  if (!embedded_committed_) had_embedded_files_ = false;
}

CString CModuvaneAppBase::MakeFullPath(const CString& name, const CString& extension) const {
  std::string path = ForwardSlashes(name.str());
  if (GetFileExtension(path).empty()) path += "." + extension.str();
  if (path.empty() || !IsAbsolute(path)) path = CombinePath(data_folder_, path);
  return CString(path);
}

std::unique_ptr<CFile> CModuvaneAppBase::OpenDataFile(const CString& name, const CString& extension,
                                                      UINT open_flags) {
  const std::string path = MakeFullPath(name, extension).str();
  if (!IsDirectory(path)) {
    auto file = std::make_unique<CFile>();
    if (file->Open(path.c_str(), open_flags)) return file;
  }
  const std::string wanted = FileNameFromPath(path);
  for (const auto& embedded : embedded_) {
    if (EqualNoCase(embedded->SafeFileName(), wanted)) {
      const auto& data = embedded->GetData();
      return std::make_unique<CMemFile>(data.data(), static_cast<UINT>(data.size()));
    }
  }
  return nullptr;
}

CString CModuvaneAppBase::GetProgramFolder() const { return CString(ModuleFolder(library_path_)); }

bool CModuvaneAppBase::PromptForFile(bool for_reading, const CString& extension, CString& path) {
  std::string chosen = path.str();
  std::string error;
  if (!PromptForFilePath(for_reading, extension.str(), chosen, &error)) {
    if (!error.empty()) ShowUserMessage(error);
    return false;
  }
  path = CString(chosen);
  return true;
}

CString CModuvaneAppBase::LoadResourceString(unsigned id) const {
  std::string text;
  if (!LoadStringResource(id, text, 100)) return CString();
  return CString(text);
}

// ---- the plug-in's application

CModuvaneAppVST::~CModuvaneAppVST() { document_.reset(); }

bool CModuvaneAppVST::InitInstance(const std::string& library_path) {
  const std::string path = library_path.empty() ? GetOwnModulePath() : library_path;
  if (path.empty()) return false;
  if (!CModuvaneAppBase::InitInstance(path)) return false;
  vendor_ = "Tarnwick";
  return CreateDocument(path);
}

bool CModuvaneAppVST::CreateDocument(const std::string& library_path) {
  document_.reset();
  document_ = std::make_unique<CModuvaneDocVST>(this);
  return document_->LoadEmbedded(library_path);
}

CContainer* CModuvaneAppVST::GetPluginContainer() const {
  return document_ ? document_->GetPluginContainer() : nullptr;
}

void CModuvaneAppVST::GetDocumentTexts(CString& vendor, CString& other) const {
  if (!document_) return;
  vendor = document_->GetVendorText();
  other = document_->GetSecondText();
}
