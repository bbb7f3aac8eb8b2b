// The hosting side of a VST 2 plug-in: loading, the record check, the host
// table and the host callback's answers; see vst_host_base.h.
#include "platform/vst2/vst_host_base.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/vst2/audioeffect.h"
#include "platform/vst2/plugin_entry.h"

namespace {

// Every host with a loaded (or loading) plug-in. Slots are written under the
// mutex on the owning threads and read without it by the host callback.
std::array<std::atomic<VstHostBase*>, VstHostBase::kMaxHosts> g_hosts{};
std::mutex g_hosts_mutex;

bool AddHost(VstHostBase* host) {
  std::lock_guard<std::mutex> lock(g_hosts_mutex);
  for (auto& slot : g_hosts) {
    if (slot.load(std::memory_order_acquire) == nullptr) {
      slot.store(host, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void RemoveHost(VstHostBase* host) {
  std::lock_guard<std::mutex> lock(g_hosts_mutex);
  for (auto& slot : g_hosts)
    if (slot.load(std::memory_order_acquire) == host)
      slot.store(nullptr, std::memory_order_release);
}

// Hosts whose plug-in is inside its entry call on this thread, innermost
// first: during the entry the plug-in has no record to be found by (or one
// not yet returned). A chain of frames on the calls' stacks, not a
// thread-local object with a destructor, which would keep the library that
// holds this code loaded until the thread ends.
struct EnteringFrame {
  VstHostBase* host;
  EnteringFrame* outer;
};
thread_local EnteringFrame* t_entering = nullptr;

class EnteringScope {
 public:
  EnteringScope(VstHostBase* host, std::atomic<bool>& flag)
      : frame_{host, t_entering}, flag_(flag) {
    t_entering = &frame_;
    flag_.store(true, std::memory_order_release);
  }
  ~EnteringScope() {
    flag_.store(false, std::memory_order_release);
    t_entering = frame_.outer;
  }
  EnteringScope(const EnteringScope&) = delete;
  EnteringScope& operator=(const EnteringScope&) = delete;

 private:
  EnteringFrame frame_;
  std::atomic<bool>& flag_;
};

// Texts go to buffers of the interface's size; a null pointer gets nothing.
VstIntPtr CopyAnswer(void* ptr, const char* text, std::size_t limit) {
  if (ptr == nullptr) return 0;
  vst_strncpy(static_cast<char*>(ptr), text, limit);
  return 1;
}

// The answers that depend on no host: also given to a plug-in whose host is
// not found (one calling before its entry returns on another thread, or
// after its host let it go).
VstIntPtr AnswerWithoutHost(VstInt32 opcode, void* ptr) {
  switch (opcode) {
    case audioMasterVersion:
      return kVstHostVersion;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetParameterQuantization:
      return 1;
    case audioMasterGetVendorString:
      return CopyAnswer(ptr, kVstHostVendor, kVstMaxVendorStrLen);
    case audioMasterGetVendorVersion:
      return kVstHostVendorVersion;
    case audioMasterGetLanguage:
      return kVstHostLanguageEnglish;
    case audioMasterCanDo:
      return ptr != nullptr && VstHostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

bool VstHostCanDo(const char* what) {
  static const char* const yes[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                    "receiveVstEvents", "receiveVstMidiEvent"};
  for (const char* y : yes)
    if (std::strncmp(what, y, 64) == 0) return true;
  return false;
}

VstIntPtr VstHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                          void* ptr, float option) {
  if (VstHostBase* host = VstHostBase::Find(effect))
    return host->Answer(opcode, index, value, ptr, option);
  return AnswerWithoutHost(opcode, ptr);
}

VstHostBase::VstHostBase(const char* product) : product_(product) {}

VstHostBase::~VstHostBase() { Release(); }

VstHostBase* VstHostBase::Find(AEffect* effect) {
  if (effect != nullptr) {
    for (auto& slot : g_hosts) {
      VstHostBase* h = slot.load(std::memory_order_acquire);
      if (h != nullptr && h->effect_.load(std::memory_order_acquire) == effect) return h;
    }
  }
  if (t_entering != nullptr) return t_entering->host;
  for (auto& slot : g_hosts) {
    VstHostBase* h = slot.load(std::memory_order_acquire);
    if (h != nullptr && h->entering_.load(std::memory_order_acquire)) return h;
  }
  return nullptr;
}

VstLoadResult VstHostBase::CheckRecord(const AEffect* effect) {
  if (effect == nullptr) return {VstLoadError::kNoEffect, "the plug-in's entry returned no effect"};
  if (effect->magic != kEffectMagic) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(effect->magic));
    return {VstLoadError::kBadMagic,
            std::string("the effect record has the magic ") + hex + " instead of 'VstP'"};
  }
  if (effect->dispatcher == nullptr)
    return {VstLoadError::kNoDispatcher, "the effect record has no dispatcher"};
  // Counts a host sizes arrays by: absurd ones mean a broken record.
  if (effect->numInputs < 0 || effect->numInputs > kMaxChannels || effect->numOutputs < 0 ||
      effect->numOutputs > kMaxChannels)
    return {VstLoadError::kBadCounts, "the effect record declares " +
                                          std::to_string(effect->numInputs) + " inputs and " +
                                          std::to_string(effect->numOutputs) + " outputs"};
  if (effect->numParams < 0 || effect->numPrograms < 0)
    return {VstLoadError::kBadCounts, "the effect record declares " +
                                          std::to_string(effect->numParams) + " parameters and " +
                                          std::to_string(effect->numPrograms) + " programs"};
  return {};
}

VstLoadResult VstHostBase::Load(const std::string& path, int library_options) {
  Release();
  std::string reason;
  LibraryHandle library = OpenLibrary(path, reason, library_options);
  if (library == nullptr) return {VstLoadError::kLibrary, reason};
  const VstPluginMainProc entry = FindVstEntry(library);
  if (entry == nullptr)
    return {VstLoadError::kNoEntry, "it exports neither VSTPluginMain nor main"};
  library_ = std::move(library);
  VstLoadResult result = Attach(entry, path);
  if (!result.ok()) library_.reset();
  return result;
}

VstLoadResult VstHostBase::Attach(VstPluginMainProc entry, const std::string& path) {
  if (Effect() != nullptr) {
    Dispatch(effClose);
    Forget();
  }
  path_ = path;
  vst_strncpy(directory_, path.c_str(), kDirectoryBytes);
  VstLoadResult result = Create(entry);
  if (!result.ok()) {
    path_.clear();
    directory_[0] = '\0';
  }
  return result;
}

VstLoadResult VstHostBase::Create(VstPluginMainProc entry) {
  if (!AddHost(this)) return {VstLoadError::kTooManyHosts, "too many hosted plug-ins"};
  AEffect* effect = nullptr;
  {
    EnteringScope entering(this, entering_);
    effect = entry(&VstHostCallback);
  }
  VstLoadResult result = CheckRecord(effect);
  if (!result.ok()) {
    // A record with its magic and dispatcher is closed the way it expects;
    // any other is not ours to touch.
    if (result.error == VstLoadError::kBadCounts)
      effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    RemoveHost(this);
    return result;
  }
  effect_.store(effect, std::memory_order_release);
  return result;
}

VstLoadResult VstHostBase::Open() {
  AEffect* effect = Effect();
  if (effect == nullptr) return {VstLoadError::kNoEffect, "no plug-in loaded"};
  Dispatch(effOpen);
  std::string too_many;
  if (effect->numParams > kMaxParams)
    too_many = std::to_string(effect->numParams) + " parameters; at most " +
               std::to_string(kMaxParams) + " are hosted";
  else if (effect->numPrograms > kMaxPrograms)
    too_many = std::to_string(effect->numPrograms) + " programs; at most " +
               std::to_string(kMaxPrograms) + " are hosted";
  if (too_many.empty()) return {};
  Release();
  return {VstLoadError::kBadCounts, "declares " + too_many};
}

void VstHostBase::Release() {
  // effClose makes the plug-in delete itself, opened or not.
  if (Effect() != nullptr) Dispatch(effClose);
  Forget();
  library_.reset();
}

void VstHostBase::Forget() {
  RemoveHost(this);
  effect_.store(nullptr, std::memory_order_release);
  idle_requested_.store(false, std::memory_order_release);
  path_.clear();
  directory_[0] = '\0';
}

VstIntPtr VstHostBase::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float option) {
  AEffect* effect = Effect();
  if (effect == nullptr) return 0;
  return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

VstIntPtr VstHostBase::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float option) {
  switch (opcode) {
    case audioMasterAutomate:
      OnAutomate(index, option);
      return 0;
    case audioMasterBeginEdit:
      OnBeginEdit(index);
      return 1;
    case audioMasterEndEdit:
      OnEndEdit(index);
      return 1;
    case audioMasterIdle:
      OnIdle();
      return 0;
    case audioMasterNeedIdle:
      idle_requested_.store(true, std::memory_order_release);
      OnIdle();
      return 1;
    case audioMasterGetTime:
      return reinterpret_cast<VstIntPtr>(OnGetTime(value));
    case audioMasterSetTime:
      return ptr != nullptr ? OnSetTime(static_cast<VstTimeInfo*>(ptr)) : 0;
    case audioMasterProcessEvents:
      if (ptr == nullptr) return 0;
      OnProcessEvents(static_cast<const VstEvents*>(ptr));
      return 1;
    case audioMasterGetSampleRate:
      return OnSampleRate();
    case audioMasterGetBlockSize:
      return OnBlockSize();
    case audioMasterGetCurrentProcessLevel:
      return OnProcessLevel();
    case audioMasterGetProductString:
      return CopyAnswer(ptr, product_, kVstMaxProductStrLen);
    case audioMasterGetDirectory:
      // Written when the plug-in was attached: the answer stays put while
      // the plug-in reads it, whatever thread asks.
      return reinterpret_cast<VstIntPtr>(directory_);
    case audioMasterUpdateDisplay:
      OnUpdateDisplay();
      return 1;
    case audioMasterOpenFileSelector:
      // The pointer is a VstFileSelect record, not a text buffer: writing a
      // name into it would corrupt the plug-in's record. No dialog is shown.
      return 0;
    default:
      return AnswerWithoutHost(opcode, ptr);
  }
}
