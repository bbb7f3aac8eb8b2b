// VstHostBase: the hosting side of one VST 2 plug-in, shared by the patch's
// hosted plug-ins (VST_Wrapper) and mvhost. It loads the library (entry
// `VSTPluginMain` else `main`), checks the effect record, keeps the plug-in
// findable by its effect for the one process-wide host callback
// (VstHostCallback), and gives every plug-in the same answers to its host
// calls. What differs between the two hosts (where time, MIDI and parameter
// reports go) are the virtual hooks.
//
// Threads: Load, Attach, Open and Release on the thread that owns the host
// (never the audio thread: loading runs library constructors). The host
// callback and the hooks run on whichever thread the plug-in calls from;
// finding the host takes no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/vst2/aeffect.h"
#include "platform/win/library.h"

// Why a plug-in could not be hosted; the detail text says more.
enum class VstLoadError {
  kNone,
  kLibrary,       // the loader refused the file (detail: its reason)
  kTooManyHosts,  // every slot of the process's host table is taken
  kNoEntry,       // neither VSTPluginMain nor main is exported
  kNoEffect,      // the entry answered null
  kBadMagic,      // the record's magic is not 'VstP'
  kNoDispatcher,  // the record has no dispatcher
  kBadCounts,     // channel, parameter or program counts out of range
};

struct VstLoadResult {
  VstLoadError error = VstLoadError::kNone;
  std::string detail;
  bool ok() const { return error == VstLoadError::kNone; }
};

// Answers of the host callback that are the same for every host of this
// project.
inline constexpr VstIntPtr kVstHostVersion = 2300;  // the 2.3 calls below are answered
inline constexpr const char* kVstHostVendor = "Tarnwick";
inline constexpr VstIntPtr kVstHostVendorVersion = 1;
inline constexpr VstIntPtr kVstHostLanguageEnglish = 1;
// audioMasterGetCurrentProcessLevel answers.
inline constexpr VstIntPtr kVstProcessLevelUnknown = 0;
inline constexpr VstIntPtr kVstProcessLevelUser = 1;
inline constexpr VstIntPtr kVstProcessLevelRealtime = 2;

// What the host callback says yes to (audioMasterCanDo): this host sends
// events and time info to the plug-in and takes the events it sends.
bool VstHostCanDo(const char* what);

class VstHostBase {
 public:
  // Hosted plug-ins the process can hold at once (both kinds together).
  static constexpr int kMaxHosts = 256;
  // Plug-ins report at most this many audio channels each way.
  static constexpr int kMaxChannels = 64;
  // Larger parameter or program counts are refused: each costs a record
  // (and a program a name query) while a host lists them.
  static constexpr int kMaxParams = 100000;
  static constexpr int kMaxPrograms = 100000;
  // audioMasterGetDirectory's answer is cut to this many bytes.
  static constexpr std::size_t kDirectoryBytes = 300;

  // `product` is what audioMasterGetProductString answers.
  explicit VstHostBase(const char* product);
  virtual ~VstHostBase();
  VstHostBase(const VstHostBase&) = delete;
  VstHostBase& operator=(const VstHostBase&) = delete;

  // Loads the library at `path` and creates its effect. On failure nothing
  // stays loaded.
  VstLoadResult Load(const std::string& path, int library_options = kLibraryDefault);
  // Creates the effect through an entry function (a plug-in linked into the
  // process); `path` is what audioMasterGetDirectory answers.
  VstLoadResult Attach(VstPluginMainProc entry, const std::string& path);
  // effOpen, then the parameter and program counts are checked (a plug-in
  // may settle them there); a refused plug-in is closed and released.
  VstLoadResult Open();
  // effClose when an effect is held, then the library is freed.
  void Release();

  AEffect* Effect() const { return effect_.load(std::memory_order_acquire); }
  const std::string& PluginPath() const { return path_; }
  bool IdleRequested() const { return idle_requested_.load(std::memory_order_acquire); }
  void ClearIdleRequest() { idle_requested_.store(false, std::memory_order_release); }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float option = 0.0f);

  // The answer to one host call of this host's plug-in.
  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float option);
  // The host of `effect`, else the host whose plug-in is inside its entry
  // call (on this thread first), else null.
  static VstHostBase* Find(AEffect* effect);

  // Why a record cannot be hosted (kBadMagic, kNoDispatcher, kBadCounts),
  // or kNone.
  static VstLoadResult CheckRecord(const AEffect* effect);

 protected:
  // The hooks: each on the thread the plug-in calls from.
  virtual void OnAutomate(int /*index*/, float /*value*/) {}
  virtual void OnBeginEdit(int /*index*/) {}
  virtual void OnEndEdit(int /*index*/) {}
  // audioMasterIdle, and audioMasterNeedIdle after IdleRequested is set.
  virtual void OnIdle() {}
  virtual void OnProcessEvents(const VstEvents* /*events*/) {}
  virtual VstTimeInfo* OnGetTime(VstIntPtr /*filter*/) { return nullptr; }
  // Nonzero when the time was taken.
  virtual VstIntPtr OnSetTime(VstTimeInfo* /*info*/) { return 0; }
  virtual VstIntPtr OnSampleRate() { return 44100; }
  virtual VstIntPtr OnBlockSize() { return 512; }
  virtual VstIntPtr OnProcessLevel() { return kVstProcessLevelUnknown; }
  virtual void OnUpdateDisplay() {}

 private:
  VstLoadResult Create(VstPluginMainProc entry);
  void Forget();

  const char* product_;
  LibraryHandle library_;
  std::atomic<AEffect*> effect_{nullptr};  // read by other threads' lookups
  std::string path_;
  std::atomic<bool> entering_{false};
  std::atomic<bool> idle_requested_{false};
  char directory_[kDirectoryBytes + 1] = {};
};

// The audioMaster callback handed to every hosted plug-in: the answer of
// the calling plug-in's host, or, when none is found, the answers that need
// no host (version, vendor, what it can do).
VstIntPtr VstHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                          void* ptr, float option);
