// Hosting one VST 2 plug-in of a patch; see vst_wrapper.h.
#include "registry/vst_hosting/vst_wrapper.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/win/message_sink.h"

namespace {

// Loads one VST 2 library through VstHostBase and offers its opcodes as typed calls. Open closes
// what was loaded before, refuses a library that this thread is already opening, loads and opens
// the effect, then caches its program names; a failure there goes through Fail, which releases the
// library and tells the user. The remaining calls mostly send one opcode each. In the other
// direction, what the effect asks of its host reaches the hooks at the end, which pass it to
// owner_.
constexpr size_t kProgramNameBytes = 50;  // what effSetProgramName gets at most
constexpr size_t kCanDoBytes = 50;
constexpr size_t kParamNameChars = 20;
constexpr size_t kTextBuffer = VST_Wrapper::kTextBuffer;
constexpr VstInt32 kRainbowId = vstFourCC('R', 'N', 'B', 'W');
constexpr const char* kProduct = "Moduvane";

// Libraries being opened by this thread, innermost first: a patch whose
// plug-in loads the same library again (directly or further down) is
// refused, not recursed. A chain of frames on the opening calls' stacks: a
// thread-local object with a destructor would keep this library loaded
// until the host's thread ends.
struct OpeningFrame {
  const std::string* path;
  OpeningFrame* outer;
};
thread_local OpeningFrame* t_opening = nullptr;

bool BeingOpened(const std::string& path) {
  for (const OpeningFrame* f = t_opening; f != nullptr; f = f->outer)
    if (*f->path == path) return true;
  return false;
}

// Marks a library as being opened by this thread for its scope.
class OpeningScope {
 public:
  // frame_ takes the old head before the body replaces it. It keeps a pointer to path, which must
  // therefore outlive the scope.
  explicit OpeningScope(const std::string& path) : frame_{&path, t_opening} { t_opening = &frame_; }
  ~OpeningScope() { t_opening = frame_.outer; }
  OpeningScope(const OpeningScope&) = delete;
  OpeningScope& operator=(const OpeningScope&) = delete;

 private:
  OpeningFrame frame_;
};

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

// The owner is borrowed and may be null; each use of it is guarded.
VST_Wrapper::VST_Wrapper(VST_HostApp* owner) : VstHostBase(kProduct), owner_(owner) {}

// Close may still call the owner, so it has to outlive this object.
VST_Wrapper::~VST_Wrapper() { Close(); }

int VST_Wrapper::Fail(const std::string& message) {
  Release();
  dll_path_.clear();
  ShowUserMessage(message);
  return 1;
}

int VST_Wrapper::Open(const std::string& path) {
  Close();
  std::string load_path = path;
  if (owner_ != nullptr && owner_->UsePrivateCopy()) {
    const std::filesystem::path p(path);
    // The copy lies beside the original: /a/b.so is loaded as /a/b.tmp.
    load_path = (p.parent_path() / p.stem()).string() + ".tmp";
    std::error_code ec;
    std::filesystem::copy_file(path, load_path, std::filesystem::copy_options::overwrite_existing,
                               ec);
  }
  dll_path_.clear();
  const std::string canonical = CanonicalPath(load_path);
  if (BeingOpened(canonical))
    return Fail("Can't load VST Plugin(" + load_path + "). (The plug-in would host itself).");

  // Lives until Open returns, since a nested load may start inside Load as well as inside
  // VstHostBase::Open; every return unlinks it.
  OpeningScope opening(canonical);
  const VstLoadResult loaded = Load(load_path);
  switch (loaded.error) {
    case VstLoadError::kNone:
      break;
    case VstLoadError::kLibrary:
      return Fail("Can't load VST Plugin(" + load_path + "). (" + loaded.detail + ").");
    case VstLoadError::kTooManyHosts:
      return Fail("Can't load VST Plugin(" + load_path + "). (Too many hosted plug-ins).");
    case VstLoadError::kNoEntry:
      return Fail("Can't open VST Plugin. (Plugin Entrypoint call failed). (" + path + ").");
    default:
      return Fail("Can't open VST Plugin. (not a vst plugin). (" + path + ").");
  }
  // Keeps the path that was asked for, not that of a private copy; it is set before the effect
  // opens and cleared again by Fail.
  dll_path_ = path;
  const VstLoadResult opened = VstHostBase::Open();
  if (!opened.ok())
    return Fail("Can't open VST Plugin. (It " + opened.detail + "). (" + path + ").");
  ReadPrograms();
  return 0;
}

void VST_Wrapper::Close() {
  // The owner is told while the effect still exists, and not at all when nothing is loaded.
  if (IsLoaded() && owner_ != nullptr) owner_->OnHostClosing();
  Release();
  editor_open_ = false;
  dll_path_.clear();
  program_names_.clear();
}

std::string VST_Wrapper::DispatchText(VstInt32 opcode, VstInt32 index, size_t size) {
  // The effect is not told how much room there is, so a small size is raised to kTextBuffer; zero
  // filling makes an unanswered call an empty text.
  std::vector<char> buffer(std::max(size, kTextBuffer), '\0');
  if (!IsLoaded()) return {};
  Dispatch(opcode, index, 0, buffer.data());
  // A text without its terminator ends at the buffer's end.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void VST_Wrapper::ReadPrograms() {
  const int n = std::clamp(Effect()->numPrograms, 0, kMaxPrograms);
  // Needs a loaded effect. The selected program is remembered because the fallback below has to
  // select each program to read its name.
  const VstIntPtr current = Dispatch(effGetProgram);
  const VstIntPtr version = Dispatch(effGetVstVersion);
  program_names_.clear();
  for (int i = 0; i < n; ++i) {
    std::vector<char> name(kTextBuffer, '\0');
    // The indexed query counts only above version 1 and with an answer of 1. Otherwise the buffer
    // is wiped of partial text and the name read by selection: a version 1 effect with 3 programs
    // is switched to 0, 1 and 2, then back.
    if (!(version > 1 && Dispatch(effGetProgramNameIndexed, i, -1, name.data()) == 1)) {
      std::fill(name.begin(), name.end(), '\0');
      Dispatch(effSetProgram, 0, i);
      Dispatch(effGetProgramName, 0, 0, name.data());
    }
    name.back() = '\0';
    program_names_.emplace_back(name.data());
  }
  Dispatch(effSetProgram, 0, current);
}

int VST_Wrapper::GetNumInputs() const { return IsLoaded() ? Effect()->numInputs : 0; }
int VST_Wrapper::GetNumOutputs() const { return IsLoaded() ? Effect()->numOutputs : 0; }
int VST_Wrapper::GetNumPrograms() const {
  return IsLoaded() ? std::clamp(Effect()->numPrograms, 0, kMaxPrograms) : 0;
}
int32_t VST_Wrapper::GetFlags() const { return IsLoaded() ? Effect()->flags : 0; }

int VST_Wrapper::GetNumParams() {
  if (!IsLoaded()) return 0;
  // Two plug-ins whose records misstate their parameters.
  const std::string name = GetEffectName();
  if (name == "GakStoar Delta") return 1000;
  if (name == "SampleTank") return 0;
  return std::clamp(Effect()->numParams, 0, kMaxParams);
}

std::string VST_Wrapper::GetEffectName() {
  if (!IsLoaded()) return {};
  std::string name;
  if (GetVstVersion() > 1) name = DispatchText(effGetEffectName, 0, 100);
  // Effects of version 1 and those with no name get the file's: /a/b.so gives b.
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

void VST_Wrapper::SetProgramName(const std::string& name) {
  if (!IsLoaded()) return;
  if (!program_names_.empty()) {
    // A plug-in that reports a program outside its own count keeps the
    // cache as it is rather than failing the document load.
    const int current = GetProgram();
    if (current >= 0 && static_cast<size_t>(current) < program_names_.size())
      program_names_[static_cast<size_t>(current)] = name;
  }
  // A writable copy, as the opcode takes a non-const pointer. A name of 60 bytes is cached whole
  // and sent as its first 50.
  std::string cut = name.substr(0, kProgramNameBytes);
  Dispatch(effSetProgramName, 0, 0, cut.data());
}

std::string VST_Wrapper::GetCachedProgramName(int index) const {
  // Read from the cache, so asking for another program's name does not switch the effect; an index
  // out of range gives an empty text.
  if (index < 0 || static_cast<size_t>(index) >= program_names_.size()) return {};
  return program_names_[static_cast<size_t>(index)];
}

std::string VST_Wrapper::GetParamName(int index) {
  const std::string text = DispatchText(effGetParamName, index, kTextBuffer);
  // Ends at 20 bytes or at the first byte above 0x7F; the cast is needed because a signed char is
  // never above it. A UTF-8 name like Größe becomes Gr.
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
  if (!IsLoaded()) return false;
  // This plug-in sends MIDI without saying so.
  if (text == "sendVstMidiEvent" && Effect()->uniqueID == kRainbowId) return true;
  std::string cut = text.substr(0, kCanDoBytes);
  return Dispatch(effCanDo, 0, 0, cut.data()) == 1;
}

VstIntPtr VST_Wrapper::SetChunk(void* data, size_t size, bool is_preset) {
  return Dispatch(effSetChunk, is_preset ? 1 : 0, static_cast<VstIntPtr>(size), data);
}

VstIntPtr VST_Wrapper::VendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float option) {
  return Dispatch(effVendorSpecific, index, value, ptr, option);
}

VstEditorRect VST_Wrapper::GetEditorRect() {
  VstEditorRect r;
  // The effect hands out a pointer to its own record, whose values are copied; when it gives none,
  // r stays as constructed.
  ERect* rect = nullptr;
  Dispatch(effEditGetRect, 0, 0, &rect);
  if (rect != nullptr) r = {rect->left, rect->top, rect->right, rect->bottom};
  return r;
}

void VST_Wrapper::OpenEditor(void* parent_window) {
  if (!IsLoaded()) return;
  Dispatch(effEditOpen, 0, 0, parent_window);
  if (owner_) owner_->OnHostIdle();
  // Set after effEditOpen has returned, so an Idle call made during opening sends no effEditIdle.
  editor_open_ = true;
}

void VST_Wrapper::CloseEditor() {
  if (!IsLoaded()) return;
  // Cleared first, so that Idle no longer reaches an editor that is closing. The owner hears of
  // the closing only when no idle request is pending.
  editor_open_ = false;
  if (!IdleRequested() && owner_) owner_->OnHostClosing();
  Dispatch(effEditClose);
}

void VST_Wrapper::EditorTop() { Dispatch(effEditTop); }
void VST_Wrapper::EditorSleep() { Dispatch(effEditSleep); }

bool VST_Wrapper::Idle() {
  if (editor_open_) Dispatch(effEditIdle);
  if (IdleRequested()) {
    // The request stands as long as the effect answers 1; another answer, or no effect, ends it.
    if (!IsLoaded() || Dispatch(effIdle) != 1) ClearIdleRequest();
  }
  return true;
}

// ---- the host base's hooks

void VST_Wrapper::OnAutomate(int index, float value) {
  if (owner_) owner_->OnHostAutomate(index, value);
}
void VST_Wrapper::OnIdle() {
  if (owner_) owner_->OnHostIdle();
}
void VST_Wrapper::OnProcessEvents(const VstEvents* events) {
  if (owner_) owner_->OnHostProcessEvents(events);
}
VstTimeInfo* VST_Wrapper::OnGetTime(VstIntPtr filter) {
  return owner_ ? owner_->OnHostGetTime(filter) : nullptr;
}
VstIntPtr VST_Wrapper::OnSetTime(VstTimeInfo* info) {
  return owner_ ? owner_->OnHostSetTime(info) : 0;
}
VstIntPtr VST_Wrapper::OnSampleRate() { return owner_ ? owner_->OnHostSampleRate() : 0; }
VstIntPtr VST_Wrapper::OnBlockSize() { return owner_ ? owner_->OnHostBlockSize() : 0; }
void VST_Wrapper::OnUpdateDisplay() {
  if (owner_) owner_->OnHostUpdateDisplay();
}
