// The application object of a plug-in instance: the hub through which the
// document, the engine and the VST shell reach each other. It owns the
// document, the DSP-to-GUI queue, the refresh list, the idle list, the
// named lookup tables of the instance's engine, the texts the engine wants
// shown and the document's embedded data files, and offers the file
// services (data folder, full paths, data files) to the modules.
//
// Threads: the GUI thread (the one that ran InitInstance) does everything
// except what the engine calls on the audio thread: ShowEngineMessage,
// QueueRefresh and WriteGuiMessage.
//
// Starting and stopping the engine belongs to the engine builder, which the
// application reaches through SoundEngineControl; the builder creates the
// scheduler with this object as its EngineHost and hands it over with
// PrepareScheduler (lookup tables and sample rate).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/imbedded_file.h"
#include "document/ug.h"
#include "engine/audio_master.h"
#include "engine/lookup_tables.h"
#include "engine/queues/command_queue.h"
#include "engine/queues/lock_free_fifo.h"
#include "engine/queues/refresh_queue.h"
#include "platform/mfc/afx.h"
#include "registry/addons/file_watcher.h"
#include "shell/command_mgr.h"
#include "shell/moduvane_doc.h"

class CDocOb;
class MvVst;

// The engine builder, as the application sees it.
class SoundEngineControl {
 public:
  virtual ~SoundEngineControl() = default;
  virtual bool IsSoundEngineRunning() = 0;
  virtual void StartSoundEngine() = 0;
  virtual void StopSoundEngine() = 0;
  // A scheduler exists whose running flag is clear (it halted itself).
  virtual bool HasHaltedEngine() = 0;
  virtual void DeleteEngine() = 0;
};

class CModuvaneAppBase : public EngineHost, public RefreshSink, public Refreshable {
 public:
  static constexpr int32_t kDspToGuiQueueBytes = 10000;
  static constexpr float kDefaultSampleRate = 44100.0f;

  CModuvaneAppBase();
  ~CModuvaneAppBase() override;
  CModuvaneAppBase(const CModuvaneAppBase&) = delete;
  CModuvaneAppBase& operator=(const CModuvaneAppBase&) = delete;

  // Start-up for the library at `library_path`: file types, data folder,
  // GUI thread. Answers success.
  virtual bool InitInstance(const std::string& library_path);
  virtual CModuvaneDocBase* GetDocument() { return nullptr; }

  // ---- GUI pump (GUI thread): the refresh list, then every message of
  // the DSP-to-GUI queue, then the objects that asked for idle time, then
  // a few waiting command starts, then a module file update the watcher
  // reported (the document reloads the changed modules).
  virtual void PumpMessages();
  void AddIdleObject(CDocOb* object);
  void RemoveIdleObject(CDocOb* object);
  size_t IdleObjectCount() const { return idle_.size(); }
  bool IsGuiThread() const { return std::this_thread::get_id() == gui_thread_; }

  // Shows the engine's queued texts, oldest first; then deletes an engine
  // that halted itself. Runs from the pump (the application puts itself on
  // its refresh queue when the engine queues a text).
  void Refresh() override;
  RefreshQueue& GetRefreshQueue() { return refresh_queue_; }
  // Empties the refresh list without refreshing (engine teardown).
  void ClearRefreshQueue();
  // Empties the DSP-to-GUI queue; only while no engine writes it.
  void ClearDspToGuiQueue() { dsp_to_gui_.Reset(); }

  // ---- engine side (EngineHost, RefreshSink)
  // Audio thread: queues the text and asks for a refresh. Allocates (an
  // error path only).
  void ShowEngineMessage(const std::string& text) override;
  lock_free_fifo* DspToGuiQueue() override { return &dsp_to_gui_; }
  std::string ResolveDataPath(const std::string& name, const std::string& extension) override {
    return MakeFullPath(CString(name), CString(extension)).str();
  }
  std::unique_ptr<CFile> OpenHostDataFile(const std::string& name, const std::string& extension,
                                          UINT open_flags) override {
    return OpenDataFile(CString(name), CString(extension), open_flags);
  }
  // GUI thread: queued; PumpMessages starts a few per call.
  void StartCommand(const std::string& line, const std::string& folder) override {
    commands_.Add(line, folder);
  }
  const CommandQueue& Commands() const { return commands_; }
  // Audio thread: a module's DSP half asked for a refresh of its document
  // half.
  void QueueRefresh(CUG* module) override;
  // Any engine thread: appends one whole message to the DSP-to-GUI queue;
  // false when it did not fit (dropped and counted).
  bool WriteGuiMessage(const void* bytes, size_t count);

  // ---- engine control, forwarded to the engine builder
  void SetEngineControl(SoundEngineControl* control) { engine_ = control; }
  SoundEngineControl* GetEngineControl() const { return engine_; }
  bool IsSoundEngineRunning();
  void StartSoundEngine();
  void StopSoundEngine();
  // Stops a running engine, else starts one.
  void ToggleSoundEngine();
  void DeleteEngine();
  virtual bool CanBuildEngine() { return true; }
  virtual void OnEngineDeleted() {}
  // The engine builder tore the engine down (GUI thread; nothing processes
  // and nothing writes the queues any more): the refresh list and the
  // DSP-to-GUI queue are emptied without running anything, the texts the
  // engine queued are shown, then OnEngineDeleted.
  void EngineDeleted();
  // Hands the instance's lookup tables and sample rate to a new scheduler.
  void PrepareScheduler(MvAudioMaster& master);

  // The instance's named tables (FindOrCreateLookupTable).
  LookupTableRegistry& LookupTables() { return lookup_tables_; }

  // The instance's undo snapshots.
  CommandMgr& GetCommandMgr() { return command_mgr_; }
  // The instance's module folder watcher; the plug-in never starts it.
  // A change it reports reaches the document at the next pump.
  FileWatcher& GetFileWatcher() { return file_watcher_; }
  // Around an undo or redo step (engine stopped): before it, whatever
  // keeps pointers into the top container lets go of them; after it (done
  // or failed), it takes hold of the document's top container again.
  virtual void OnContainerRestoring() {}
  virtual void OnContainerRestored() {}

  // The rate of this instance (the last the host gave).
  virtual void SetSampleRate(float rate) { sample_rate_ = rate; }
  float GetSampleRate() const { return sample_rate_; }
  CSize GetDefaultExtent() const { return CSize(1000, 1000); }

  // ---- files
  // Takes the embedded files read with a document: data files stay in
  // memory, the others are written to the data folder. The files of a
  // second document are dropped.
  // Files for the disk are written under temporary names until the
  // document that brought them has loaded whole: then CommitEmbeddedFiles
  // puts them in place, DiscardEmbeddedFiles (a refused document) removes
  // them and forgets the memory files too.
  virtual void LoadEmbeddedModules(std::vector<std::unique_ptr<imbedded_file>> files);
  void CommitEmbeddedFiles();
  void DiscardEmbeddedFiles();
  const std::vector<std::unique_ptr<imbedded_file>>& EmbeddedFiles() const { return embedded_; }
  // A data file: `MakeFullPath(name, extension)` on disk, else the embedded
  // file of that file name (case ignored) as a memory file; null when
  // neither exists.
  std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& extension,
                                      UINT open_flags = CFile::modeRead);
  // `name` with '\' turned into '/', `.extension` added when it has none,
  // and the data folder in front when it is relative.
  CString MakeFullPath(const CString& name, const CString& extension) const;
  // The plug-in library's folder (with its final '/').
  CString GetProgramFolder() const;
  // The folder beside the library named after it (with its final '/').
  const std::string& GetDataFolder() const { return data_folder_; }
  const std::string& GetLibraryPath() const { return library_path_; }
  // The file dialog (the desktop's chooser; see platform/win/file_prompt.h):
  // true with the chosen path when the user confirmed.
  bool PromptForFile(bool for_reading, const CString& extension, CString& path);
  CString LoadResourceString(unsigned id) const;

 protected:
  void SetLibraryPath(const std::string& path);

 private:
  struct EngineText {
    std::string text;
    EngineText* next;
  };
  // Takes the queued engine texts, oldest first.
  std::vector<std::string> TakeEngineTexts();

  // The application itself and the document modules whose DSP half asked
  // for a refresh; pushing never blocks the audio thread.
  RefreshQueue refresh_queue_;

  std::thread::id gui_thread_;
  std::vector<CDocOb*> idle_;
  CommandQueue commands_;
  lock_free_fifo dsp_to_gui_{kDspToGuiQueueBytes};
  // Engine texts: a lock-free stack (newest first) the GUI takes whole.
  std::atomic<EngineText*> engine_texts_{nullptr};
  SoundEngineControl* engine_ = nullptr;
  LookupTableRegistry lookup_tables_;
  CommandMgr command_mgr_{this};
  // Set by the watcher's thread, taken by the pump.
  std::atomic<bool> module_files_changed_{false};
  FileWatcher file_watcher_{
      [this] { module_files_changed_.store(true, std::memory_order_release); }};
  std::vector<std::unique_ptr<imbedded_file>> embedded_;
  bool had_embedded_files_ = false;
  struct StagedFile {
    StagedCopy staged;
    std::string path;
  };
  std::vector<StagedFile> staged_files_;
  size_t committed_memory_files_ = 0;
  bool embedded_committed_ = false;
  bool created_data_folder_ = false;  // by the files of a document not yet committed
  std::string library_path_;
  std::string data_folder_;
  float sample_rate_ = kDefaultSampleRate;
};

class CModuvaneAppVST : public CModuvaneAppBase {
 public:
  CModuvaneAppVST() = default;
  ~CModuvaneAppVST() override;

  // Start-up of the plug-in: the base start-up, the vendor text, the GUI
  // thread, the document of the library at `library_path` (this library
  // when empty). False when the path is unknown or the document does not
  // load.
  bool InitInstance(const std::string& library_path) override;
  bool InitInstance() { return InitInstance(std::string()); }
  bool CreateDocument(const std::string& library_path);
  CModuvaneDocVST* GetDocument() override { return document_.get(); }
  // The plug-in container of the document, or null.
  CContainer* GetPluginContainer() const;
  void GetDocumentTexts(CString& vendor, CString& other) const;

  const CString& GetVendorText() const { return vendor_; }
  void SetEffect(MvVst* effect) { effect_ = effect; }
  MvVst* GetEffect() const { return effect_; }

 private:
  MvVst* effect_ = nullptr;
  std::unique_ptr<CModuvaneDocVST> document_;
  CString vendor_;
};
