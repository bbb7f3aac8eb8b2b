// Hosting one VST 2 plug-in; the process-wide host callback.
#include "registry/vst_wrapper.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/vst2/audioeffect.h"
#include "platform/vst2/plugin_entry.h"
#include "platform/win/message_sink.h"

namespace {

// Answered both by a routed wrapper and by the callback when no wrapper matches, so a plug-in gets
// the same version however early it asks.
constexpr VstIntPtr kHostVersion = 2200;
constexpr const char* kVendor = "Tarnwick";
constexpr const char* kProduct = "Moduvane";
// Longest text copied into g_directory, which is one byte larger to leave room for the terminator.
constexpr size_t kDirectoryBytes = 300;
constexpr size_t kProgramNameBytes = 50;  // what effSetProgramName gets at most
constexpr size_t kCanDoBytes = 50;
constexpr size_t kParamNameChars = 20;
constexpr size_t kTextBuffer = VST_Wrapper::kTextBuffer;
constexpr VstInt32 kRainbowId = vstFourCC('R', 'N', 'B', 'W');

// Every wrapper with a loaded (or loading) plug-in. Slots are written under
// the mutex on the GUI thread and read without it by the host callback.
std::array<std::atomic<VST_Wrapper*>, VST_Wrapper::kMaxWrappers> g_wrappers{};
// Stops two AddWrapper calls from claiming the same empty slot. The host callback never takes it.
std::mutex g_wrappers_mutex;

// Takes the first empty slot and returns false when all 256 are in use. The release store pairs
// with the acquire load in RouteHostCallback, so a thread that sees the pointer also sees what was
// written to the wrapper before it was registered.
bool AddWrapper(VST_Wrapper* w) {
  std::lock_guard<std::mutex> lock(g_wrappers_mutex);
  for (auto& slot : g_wrappers) {
    if (slot.load(std::memory_order_acquire) == nullptr) {
      slot.store(w, std::memory_order_release);
      return true;
    }
  }
  return false;
}

// Does nothing for a wrapper that holds no slot; Fail relies on this when AddWrapper found the
// table full.
void RemoveWrapper(VST_Wrapper* w) {
  std::lock_guard<std::mutex> lock(g_wrappers_mutex);
  for (auto& slot : g_wrappers)
    if (slot.load(std::memory_order_acquire) == w) slot.store(nullptr, std::memory_order_release);
}

// The answer buffer of audioMasterGetDirectory, one per process.
char g_directory[kDirectoryBytes + 1];

// Libraries being opened by this thread, innermost first: a patch whose
// plug-in loads the same library again (directly or further down) is
// refused, not recursed. A chain of frames on the opening calls' stacks: a
// thread-local object with a destructor would keep this library loaded
// until the host's thread ends.
struct OpeningFrame {
  // Not owned: points at the canonical path local to Open, which is declared before the scope and
  // so outlives the frame.
  const std::string* path;
  OpeningFrame* outer;
};
// Per thread, so another thread opening the same library at the same moment is not mistaken for
// recursion.
thread_local OpeningFrame* t_opening = nullptr;

// Compares the path strings exactly, so both sides must have gone through CanonicalPath. If A's
// entry call opens B and B opens A again, the chain reads B, A and the second A is found.
bool BeingOpened(const std::string& path) {
  for (const OpeningFrame* f = t_opening; f != nullptr; f = f->outer)
    if (*f->path == path) return true;
  return false;
}

// Marks a library as being opened by this thread for its scope.
class OpeningScope {
 public:
  // The previous head is saved in frame_ before t_opening is overwritten. The chain holds this
  // object's own address, hence no copying, and scopes must end in reverse order of their start,
  // as locals do.
  explicit OpeningScope(const std::string& path) : frame_{&path, t_opening} { t_opening = &frame_; }
  ~OpeningScope() { t_opening = frame_.outer; }
  OpeningScope(const OpeningScope&) = delete;
  OpeningScope& operator=(const OpeningScope&) = delete;

 private:
  OpeningFrame frame_;
};

// Resolves links and relative parts so that two spellings of one file compare equal in
// BeingOpened. A path that can't be resolved, such as a missing file, comes back unchanged and is
// left for OpenLibrary to report on.
std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

void CopyText(void* ptr, const std::string& text, size_t limit) {
  vst_strncpy(static_cast<char*>(ptr), text.c_str(), limit);
}

}  // namespace

// Carries no state of its own: the effect pointer is the only clue to which plug-in is calling,
// and RouteHostCallback turns it into a wrapper.
VstIntPtr VstHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                          void* ptr, float option) {
  VST_Wrapper* w = VST_Wrapper::RouteHostCallback(effect);
  if (w == nullptr) {
    // A plug-in asks for the host's version before anything else.
    return opcode == audioMasterVersion ? kHostVersion : 0;
  }
  return w->HostCallback(opcode, index, value, ptr, option);
}

// An exact match on the effect pointer wins wherever it sits in the table. Otherwise the first
// registered wrapper without an effect record is taken, since during its entry call a plug-in may
// pass null or a record that Open has not yet stored.
VST_Wrapper* VST_Wrapper::RouteHostCallback(AEffect* effect) {
  VST_Wrapper* loading = nullptr;
  for (auto& slot : g_wrappers) {
    VST_Wrapper* w = slot.load(std::memory_order_acquire);
    if (w == nullptr) continue;
    if (effect != nullptr && w->effect_ == effect) return w;
    if (w->effect_ == nullptr && loading == nullptr) loading = w;
  }
  return loading;
}

VST_Wrapper::VST_Wrapper(VST_HostApp* owner) : owner_(owner) {}

// Close may still call the owner's OnHostClosing, so the owner must outlive the wrapper.
VST_Wrapper::~VST_Wrapper() { Close(); }

// Undoes whatever part of Open was done and always returns 1, so callers can return it directly.
// It sends no effClose: once the plug-in has a valid record, the caller must send that first,
// while the library is still mapped.
int VST_Wrapper::Fail(const std::string& message) {
  if (module_handle_ != nullptr) {
    // The slot is emptied before effect_ is cleared; in the other order this wrapper would briefly
    // look like one still loading and could be given another plug-in's calls.
    RemoveWrapper(this);
    effect_ = nullptr;
    module_handle_.reset();
  }
  effect_ = nullptr;
  dll_path_.clear();
  ShowUserMessage(message);
  return 1;
}

// Runs in stages: close the old plug-in, load the library, register, call the entry, check the
// record, send effOpen, check the counts, cache the program names. A failure at any stage goes
// through Fail and leaves the wrapper unloaded.
int VST_Wrapper::Open(const std::string& path) {
  Close();
  std::string load_path = path;
  if (owner_ != nullptr && owner_->UsePrivateCopy()) {
    const std::filesystem::path p(path);
    // The copy sits beside the original with its extension replaced: /fx/Synth.so is loaded as
    // /fx/Synth.tmp.
    load_path = (p.parent_path() / p.stem()).string() + ".tmp";
    std::error_code ec;
    std::filesystem::copy_file(path, load_path, std::filesystem::copy_options::overwrite_existing,
                               ec);
  }
  dll_path_.clear();
  // Taken from the path actually loaded, so with a private copy it is the copy's path that guards
  // against self-hosting.
  const std::string canonical = CanonicalPath(load_path);
  if (BeingOpened(canonical))
    return Fail("Can't load VST Plugin(" + load_path + "). (The plug-in would host itself).");

  std::string reason;
  module_handle_ = OpenLibrary(load_path, reason);
  if (module_handle_ == nullptr)
    return Fail("Can't load VST Plugin(" + load_path + "). (" + reason + ").");
  // Must come before the entry call, because the plug-in calls the host from inside it and only a
  // registered wrapper can be routed to.
  if (!AddWrapper(this))
    return Fail("Can't load VST Plugin(" + load_path + "). (Too many hosted plug-ins).");
  const VstPluginMainProc entry = FindVstEntry(module_handle_);
  if (entry == nullptr)
    return Fail("Can't open VST Plugin. (Plugin Entrypoint call failed). (" + path + ").");

  // Set before the entry call because audioMasterGetDirectory answers from it. It keeps the path
  // the caller gave, not the private copy's, so the fallback effect name comes from the original
  // file.
  dll_path_ = path;
  // Stays in force until Open returns, covering the entry call, effOpen and the program queries,
  // any of which may make the plug-in open further libraries.
  OpeningScope opening(canonical);
  AEffect* effect = entry(&VstHostCallback);
  const bool valid =
      effect != nullptr && effect->magic == kEffectMagic && effect->dispatcher != nullptr;
  // Counts a host sizes arrays by: absurd ones mean a broken record.
  const bool sane = valid && effect->numInputs >= 0 && effect->numInputs <= kMaxChannels &&
                    effect->numOutputs >= 0 && effect->numOutputs <= kMaxChannels &&
                    effect->numParams >= 0 && effect->numPrograms >= 0;
  // effect_ is still null here, so Dispatch would do nothing; effClose has to go straight through
  // the record.
  if (!sane) {
    // A valid record with bad counts is still closed the way it expects.
    if (valid) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return Fail("Can't open VST Plugin. (not a vst plugin). (" + path + ").");
  }
  // Stored before effOpen because Dispatch needs it, and because host calls made during effOpen
  // are then routed by exact match.
  effect_ = effect;
  Dispatch(effOpen);
  // Counts are read after effOpen: a plug-in may settle them there.
  std::string too_many;
  if (effect->numParams > kMaxParams)
    too_many = std::to_string(effect->numParams) + " parameters; at most " +
               std::to_string(kMaxParams) + " are hosted";
  else if (effect->numPrograms > kMaxPrograms)
    too_many = std::to_string(effect->numPrograms) + " programs; at most " +
               std::to_string(kMaxPrograms) + " are hosted";
  // Exactly 100000 parameters or programs pass; 100001 is refused. The plug-in has had effOpen by
  // now, so it gets effClose before Fail unloads it.
  if (!too_many.empty()) {
    Dispatch(effClose);
    return Fail("Can't open VST Plugin. (It declares " + too_many + "). (" + path + ").");
  }
  ReadPrograms();
  return 0;
}

// Harmless on a wrapper that holds nothing, so Open and the destructor call it unconditionally.
// The owner is told first, while the plug-in is still alive.
void VST_Wrapper::Close() {
  if (effect_ != nullptr && owner_ != nullptr) owner_->OnHostClosing();
  if (module_handle_ != nullptr) {
    // Sent while the wrapper is still in the table, so host calls the plug-in makes while closing
    // are still answered. The library goes last, as the dispatcher's code lives in it.
    if (effect_ != nullptr) Dispatch(effClose);
    RemoveWrapper(this);
    effect_ = nullptr;
    module_handle_.reset();
  }
  effect_ = nullptr;
  editor_open_ = false;
  idle_requested_ = false;
  dll_path_.clear();
  program_names_.clear();
}

// With no plug-in loaded this returns 0, which is why most of the wrappers below need no check of
// their own.
VstIntPtr VST_Wrapper::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float option) {
  if (effect_ == nullptr) return 0;
  return effect_->dispatcher(effect_, opcode, index, value, ptr, option);
}

// The size can only raise the buffer above kTextBuffer: a request for 100 bytes still gets 4096.
// The zero fill makes an opcode the plug-in ignores come back as an empty string.
std::string VST_Wrapper::DispatchText(VstInt32 opcode, VstInt32 index, size_t size) {
  std::vector<char> buffer(std::max(size, kTextBuffer), '\0');
  if (effect_ == nullptr) return {};
  Dispatch(opcode, index, 0, buffer.data());
  // A text without its terminator ends at the buffer's end.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void VST_Wrapper::ReadPrograms() {
  // Clamped again because the record may have changed during effOpen, after the check for negative
  // counts.
  const int n = std::clamp(effect_->numPrograms, 0, kMaxPrograms);
  const VstIntPtr current = Dispatch(effGetProgram);
  const VstIntPtr version = Dispatch(effGetVstVersion);
  program_names_.clear();
  for (int i = 0; i < n; ++i) {
    std::vector<char> name(kTextBuffer, '\0');
    // The indexed query reads a name without switching programs. When the version is too low or
    // the answer isn't 1, the buffer is wiped of any partial text and the program is selected to
    // read its name.
    if (!(version > 1 && Dispatch(effGetProgramNameIndexed, i, -1, name.data()) == 1)) {
      std::fill(name.begin(), name.end(), '\0');
      Dispatch(effSetProgram, 0, i);
      Dispatch(effGetProgramName, 0, 0, name.data());
    }
    name.back() = '\0';
    program_names_.emplace_back(name.data());
  }
  // Puts back the program that was current before the loop, since the fallback may have left the
  // last one selected.
  Dispatch(effSetProgram, 0, current);
}

int VST_Wrapper::GetNumInputs() const { return effect_ ? effect_->numInputs : 0; }
int VST_Wrapper::GetNumOutputs() const { return effect_ ? effect_->numOutputs : 0; }
// Uses the same clamp as ReadPrograms, so the count agrees with the number of cached names as long
// as the record doesn't change.
int VST_Wrapper::GetNumPrograms() const {
  return effect_ ? std::clamp(effect_->numPrograms, 0, kMaxPrograms) : 0;
}
int32_t VST_Wrapper::GetFlags() const { return effect_ ? effect_->flags : 0; }

// Asks the plug-in for its name on every call, so it isn't a cheap getter; keep the result rather
// than calling it in a loop condition.
int VST_Wrapper::GetNumParams() {
  if (effect_ == nullptr) return 0;
  // Two plug-ins whose records misstate their parameters.
  const std::string name = GetEffectName();
  if (name == "GakStoar Delta") return 1000;
  if (name == "SampleTank") return 0;
  return std::clamp(effect_->numParams, 0, kMaxParams);
}

std::string VST_Wrapper::GetEffectName() {
  if (effect_ == nullptr) return {};
  std::string name;
  if (GetVstVersion() > 1) name = DispatchText(effGetEffectName, 0, 100);
  // Covers old plug-ins and those with an empty name: /fx/Synth.so gives "Synth".
  if (name.empty()) name = std::filesystem::path(dll_path_).stem().string();
  return name;
}

VstIntPtr VST_Wrapper::GetVstVersion() { return Dispatch(effGetVstVersion); }
void VST_Wrapper::SetSampleRate(float rate) { Dispatch(effSetSampleRate, 0, 0, nullptr, rate); }
void VST_Wrapper::SetBlockSize(int frames) { Dispatch(effSetBlockSize, 0, frames); }
void VST_Wrapper::Resume() { Dispatch(effMainsChanged, 0, 1); }
void VST_Wrapper::Suspend() { Dispatch(effMainsChanged, 0, 0); }
void VST_Wrapper::SetProgram(int program) { Dispatch(effSetProgram, 0, program); }
int VST_Wrapper::GetProgram() { return static_cast<int>(Dispatch(effGetProgram)); }
std::string VST_Wrapper::GetProgramName() {
  return DispatchText(effGetProgramName, 0, kTextBuffer);
}

// The cache keeps the full name while the plug-in gets at most its first 50 bytes, so the two can
// differ for long names. The cut copy also gives the plug-in a writable buffer.
void VST_Wrapper::SetProgramName(const std::string& name) {
  if (effect_ == nullptr) return;
  if (!program_names_.empty()) {
    // A plug-in that reports a program outside its own count keeps the
    // cache as it is rather than failing the document load.
    const int current = GetProgram();
    if (current >= 0 && static_cast<size_t>(current) < program_names_.size())
      program_names_[static_cast<size_t>(current)] = name;
  }
  std::string cut = name.substr(0, kProgramNameBytes);
  Dispatch(effSetProgramName, 0, 0, cut.data());
}

// Reads only the cache, never the plug-in; an index out of range gives an empty string.
std::string VST_Wrapper::GetCachedProgramName(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= program_names_.size()) return {};
  return program_names_[static_cast<size_t>(index)];
}

// Stops at 20 characters or at the first byte outside ASCII, whichever comes first: a 25-letter
// ASCII name keeps its first 20 letters.
std::string VST_Wrapper::GetParamName(int index) {
  const std::string text = DispatchText(effGetParamName, index, kTextBuffer);
  size_t n = 0;
  while (n < text.size() && n < kParamNameChars && static_cast<unsigned char>(text[n]) <= 0x7F) ++n;
  return text.substr(0, n);
}

std::string VST_Wrapper::GetParamDisplay(int index) {
  return DispatchText(effGetParamDisplay, index, kTextBuffer);
}
std::string VST_Wrapper::GetParamLabel(int index) {
  return DispatchText(effGetParamLabel, index, kTextBuffer);
}
bool VST_Wrapper::CanBeAutomated(int index) { return Dispatch(effCanBeAutomated, index) == 1; }

bool VST_Wrapper::CanDo(const std::string& text) {
  if (effect_ == nullptr) return false;
  // This plug-in sends MIDI without saying so.
  if (text == "sendVstMidiEvent" && effect_->uniqueID == kRainbowId) return true;
  std::string cut = text.substr(0, kCanDoBytes);
  // Only a definite 1 counts as yes; "don't know" (0) and "no" (-1) both give false.
  return Dispatch(effCanDo, 0, 0, cut.data()) == 1;
}

VstIntPtr VST_Wrapper::SetChunk(void* data, size_t size, bool is_preset) {
  // The index picks the chunk's kind, 1 for a single program and 0 for the whole bank; the byte
  // count travels in value.
  return Dispatch(effSetChunk, is_preset ? 1 : 0, static_cast<VstIntPtr>(size), data);
}

VstIntPtr VST_Wrapper::VendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float option) {
  return Dispatch(effVendorSpecific, index, value, ptr, option);
}

VstEditorRect VST_Wrapper::GetEditorRect() {
  VstEditorRect r;
  ERect* rect = nullptr;
  Dispatch(effEditGetRect, 0, 0, &rect);
  // The plug-in owns the rectangle, so its fields are copied out. If it supplies none, the 20 by
  // 20 default stands.
  if (rect != nullptr) r = {rect->left, rect->top, rect->right, rect->bottom};
  return r;
}

void VST_Wrapper::OpenEditor(void* parent_window) {
  if (effect_ == nullptr) return;
  Dispatch(effEditOpen, 0, 0, parent_window);
  if (owner_) owner_->OnHostIdle();
  // Set last, so an Idle call made by the owner during OnHostIdle sends no effEditIdle to an
  // editor still being opened.
  editor_open_ = true;
}

void VST_Wrapper::CloseEditor() {
  if (effect_ == nullptr) return;
  // Cleared before effEditClose, so an Idle call arriving during the close no longer reaches the
  // editor.
  editor_open_ = false;
  if (!idle_requested_ && owner_) owner_->OnHostClosing();
  Dispatch(effEditClose);
}

void VST_Wrapper::EditorTop() { Dispatch(effEditTop); }
void VST_Wrapper::EditorSleep() { Dispatch(effEditSleep); }

// Meant to be called repeatedly. After audioMasterNeedIdle, effIdle is sent on each call until the
// plug-in answers something other than 1; a further request starts it again.
bool VST_Wrapper::Idle() {
  if (editor_open_) Dispatch(effEditIdle);
  if (idle_requested_) {
    if (effect_ == nullptr || Dispatch(effIdle) != 1) idle_requested_ = false;
  }
  return true;
}

// Answers for one plug-in, already picked out by VstHostCallback. Opcodes without a case get 0,
// the protocol's usual reply for something unsupported.
VstIntPtr VST_Wrapper::HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float option) {
  switch (opcode) {
    case audioMasterAutomate:
      if (owner_) owner_->OnHostAutomate(index, option);
      return 0;
    case audioMasterVersion:
      return kHostVersion;
    case audioMasterIdle:
      if (owner_) owner_->OnHostIdle();
      return 0;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetTime:
      // The plug-in reads the returned record after this call ends, so the owner must return
      // storage that outlives it, or null when it has no time to give.
      return owner_ ? reinterpret_cast<VstIntPtr>(owner_->OnHostGetTime(value)) : 0;
    case audioMasterProcessEvents:
      if (owner_ && ptr) owner_->OnHostProcessEvents(static_cast<VstEvents*>(ptr));
      return 0;
    case audioMasterSetTime:
      // The owner's own return value is dropped; the plug-in is told 1 either way.
      if (owner_) owner_->OnHostSetTime(static_cast<VstTimeInfo*>(ptr));
      return 1;
    case audioMasterGetParameterQuantization:
      return 1;
    case audioMasterNeedIdle:
      // Only records the request; the effIdle calls themselves come later, from Idle.
      idle_requested_ = true;
      if (owner_) owner_->OnHostIdle();
      return 0;
    case audioMasterGetSampleRate:
      return owner_ ? owner_->OnHostSampleRate() : 0;
    case audioMasterGetBlockSize:
      return owner_ ? owner_->OnHostBlockSize() : 0;
    case audioMasterGetVendorString:
      CopyText(ptr, kVendor, kTextBuffer);
      return 0;
    case audioMasterGetProductString:
      CopyText(ptr, kProduct, kTextBuffer);
      return 0;
    case audioMasterGetVendorVersion:
      return 1;
    case audioMasterGetLanguage:
      return 1;
    case audioMasterGetDirectory:
      CopyText(g_directory, dll_path_, kDirectoryBytes);
      return reinterpret_cast<VstIntPtr>(g_directory);
    case audioMasterUpdateDisplay:
      if (owner_) owner_->OnHostUpdateDisplay();
      return 0;
    case audioMasterOpenFileSelector:
      // The pointer is a VstFileSelect record, not a text buffer: writing a
      // name into it would corrupt the plug-in's record. No dialog is shown.
      return 0;
    default:
      return 0;
  }
}
