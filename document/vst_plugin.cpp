// Hosted VST 2 plug-in module, document side.
#include "document/vst_plugin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "document/plug.h"
#include "engine/audio_master.h"
#include "engine/document_version.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/message_sink.h"
#include "registry/file_types.h"
#include "registry/module_info.h"
#include "registry/ug_vst_plugin.h"

// Hosts a VST 2 plug-in inside a document module: it restores the plug-in and its programs from a
// document, matches the module's plugs to the plug-in's audio channels and hands the running
// plug-in to the DSP object. The module owns one wrapper around the loaded plug-in, and the DSP
// object only borrows a pointer to it. Loading finds and opens the plug-in before the stored
// programs are read, because they are compared with the live plug-in before being applied. Calls
// from the plug-in back to its host are passed to the DSP object, with a fallback while there is
// none.
IMPLEMENT_SERIAL(Ctl_VST_Plugin, CUG_with_patches, 1)

namespace {

constexpr uint32_t kSignalPlugFlag = 0x40;  // the repeated audio pins
constexpr int kSkippedNameFrom = 32;        // empty names above this index are no parameters

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // The length test comes first because std::equal reads as many characters of b as a has. The
  // cast to unsigned char matters because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A byte count read from the document, checked against what is left.
std::vector<uint8_t> ReadBlock(CArchive& ar, const char* what) {
  int32_t size = 0;
  ar >> size;
  if (size < 0)
    AfxThrowArchiveException(CArchiveException::genericException,
                             std::string("VST Plugin ") + what + " has a negative size");
  // Checked before the vector is allocated, so a damaged count cannot ask for up to 2 GB.
  ar.CheckBytesLeft(static_cast<ULONGLONG>(size));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0) ar.EnsureRead(bytes.data(), static_cast<UINT>(size));
  return bytes;
}

}  // namespace

// Looks in the folder itself, then one level down, and answers an empty string when nothing
// matches. Only a bare file name is accepted, since it is compared with single directory entries.
std::string FindHostedPluginFile(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return {};
  namespace fs = std::filesystem;
  // The error_code overloads make an unreadable folder count as an empty one instead of throwing.
  std::error_code ec;
  const auto match = [&](const fs::path& dir) -> std::string {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && SameNameIgnoringCase(it->path().filename().string(), name))
        return it->path().string();
    }
    return {};
  };
  if (std::string found = match(folder); !found.empty()) return found;
  std::vector<fs::path> subfolders;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) subfolders.push_back(it->path());
  // Directory order is unspecified; sorting makes the choice repeatable when two subfolders hold
  // the same file name.
  std::sort(subfolders.begin(), subfolders.end());
  for (const fs::path& sub : subfolders)
    if (std::string found = match(sub); !found.empty()) return found;
  return {};
}

Ctl_VST_Plugin::Ctl_VST_Plugin() = default;

Ctl_VST_Plugin::Ctl_VST_Plugin(Module_Info* type) : CUG_with_patches(type) {}

Ctl_VST_Plugin::~Ctl_VST_Plugin() {
  // The DSP object may outlive this module until the engine is torn down.
  if (ug_vst_plugin* dsp = Dsp()) dsp->SetWrapper(nullptr);
  // Closed only after the DSP object has dropped its pointer to this wrapper.
  wrapper_.Close();
}

ug_vst_plugin* Ctl_VST_Plugin::Dsp() const { return dynamic_cast<ug_vst_plugin*>(dsp_); }

// Reads the fields in stored order, with the document version deciding which exist. Every field is
// consumed even when the plug-in is absent or differs, so that the archive stays in step for
// whatever follows.
void Ctl_VST_Plugin::Serialize(CArchive& ar) {
  ar.RequireLoading();
  const int version = GetDocumentVersion();
  if (version > 49) CUG_with_patches::Serialize(ar);
  CString name;
  ar >> name;
  std::string stored = name.str();
  if (version > 54) {
    ar >> plugin_id_;
  } else {
    // Older documents keep a Windows path: only the file name counts.
    const size_t slash = stored.find_last_of("\\/");
    if (slash != std::string::npos) stored = stored.substr(slash + 1);
  }
  // Must come before the programs are read: the checks below need the live plug-in, and loading
  // resets the controller list that is filled at the end.
  FindAndLoad(stored);

  int32_t chunk_flag = 0, param_count = 0, program_count = 0, current = 0;
  ar >> chunk_flag >> param_count >> program_count >> current;
  // A negative count would become a huge unsigned number in the size checks below.
  if (param_count < 0 || program_count < 0)
    AfxThrowArchiveException(CArchiveException::genericException,
                             "VST Plugin record has negative counts");
  const bool loaded = wrapper_.IsLoaded();
  const bool chunks = chunk_flag != 0;
  // A plug-in that reports 0 programs is treated as having 1, so it matches a record with one
  // program. On a mismatch the names are still restored, but chunks and parameter values are read
  // and dropped.
  const bool mismatched =
      loaded && (program_count != std::max(wrapper_.GetNumPrograms(), 1) ||
                 chunks != ((wrapper_.GetFlags() & effFlagsProgramChunks) != 0) ||
                 param_count != wrapper_.GetNumParams());
  const bool apply = loaded && !mismatched;
  // From version 39 one bank chunk precedes the names; before that, a chunk follows each program's
  // name.
  if (version > 38 && chunks) {
    std::vector<uint8_t> bank = ReadBlock(ar, "bank chunk");
    if (apply) wrapper_.SetChunk(bank.data(), bank.size(), false);
  }
  for (int32_t i = 0; i < program_count; ++i) {
    CString program_name;
    ar >> program_name;
    if (loaded && i < std::max(wrapper_.GetNumPrograms(), 1)) {
      // Selected first, because the name and the parameter values go to the plug-in's current
      // program.
      wrapper_.SetProgram(i);
      wrapper_.SetProgramName(program_name.str());
    }
    if (!chunks) {
      ar.CheckBytesLeft(static_cast<ULONGLONG>(param_count) * 4);
      AEffect* e = wrapper_.Effect();
      for (int32_t p = 0; p < param_count; ++p) {
        float value = 0.0f;
        ar >> value;
        if (apply) e->setParameter(e, p, value);
      }
    } else if (version < 39) {
      std::vector<uint8_t> program = ReadBlock(ar, "program chunk");
      if (apply) wrapper_.SetChunk(program.data(), program.size(), false);
    }
  }
  if (version > 41) {
    int32_t n = 0;
    ar >> n;
    if (n < 0)
      AfxThrowArchiveException(CArchiveException::genericException,
                               "VST Plugin controller list has a negative size");
    ar.CheckBytesLeft(static_cast<ULONGLONG>(n) * 4);
    for (int32_t i = 0; i < n; ++i) {
      int32_t word = 0;
      ar >> word;
      // The high half is the controller, sign-extended, and the low half the nrpn: 0x00070005
      // gives controller 7 and nrpn 5, while 0xFFFF0000 gives controller -1, which means
      // unassigned. Words from version 63 and earlier, or beyond the parameter count, are read and
      // ignored.
      if (version > 63 && static_cast<size_t>(i) < controllers_.size()) {
        controllers_[static_cast<size_t>(i)].controller =
            static_cast<int16_t>(static_cast<uint32_t>(word) >> 16);
        controllers_[static_cast<size_t>(i)].nrpn =
            static_cast<int>(static_cast<uint32_t>(word) & 0xFFFF);
      }
    }
  }
  // The loop above leaves the last restored program selected, so the stored selection is set last.
  if (loaded) wrapper_.SetProgram(current);
}

// Closes any earlier plug-in first. The name is kept even when no file is found, and the module
// then stays unloaded after the message.
void Ctl_VST_Plugin::FindAndLoad(const std::string& name) {
  wrapper_.Close();
  plugin_name_ = name;
  const std::string path = FindHostedPluginFile(GetDataFolder(), name);
  if (path.empty()) {
    ShowUserMessage("Can't find VST Plugin (" + name + ") in " + GetDataFolder() + ".");
    return;
  }
  dll_path_ = path;
  LoadPlugin(path);
}

bool Ctl_VST_Plugin::LoadPlugin(const std::string& path) {
  if (wrapper_.Open(path) != 0) return false;
  plugin_id_ = wrapper_.Effect()->uniqueID;
  param_count_ = wrapper_.GetNumParams();
  // One unassigned entry per parameter, so the index in this list is the parameter number.
  controllers_.assign(static_cast<size_t>(param_count_), ControllerAssignment{});
  return true;
}

void Ctl_VST_Plugin::Init(bool loaded) {
  CUG_with_patches::Init(loaded);
  if (!loaded || !wrapper_.IsLoaded() || GetModuleType() == nullptr) return;
  const InterfaceObjectArray& pins = GetModuleType()->GetPins();
  // Adjusts the plugs of the first repeated audio pin in one direction to the plug-in's channel
  // count. With 4 plugs and 2 channels, the last 2 are removed; with 1 plug and 2 channels, one is
  // added.
  const auto shape = [&](int32_t direction, int count) {
    int pin = -1;
    for (size_t i = 0; i < pins.size(); ++i) {
      if (pins[i].GetDirection() == direction && (pins[i].GetFlags() & kSignalPlugFlag) != 0) {
        pin = static_cast<int>(i);
        break;
      }
    }
    if (pin < 0) return;
    // Gathered into a separate list so that plugs are not removed while plugs_ is being walked.
    std::vector<CPlug2*> have;
    for (CPlug2* p : plugs_)
      if (p->GetPinIndex() == pin) have.push_back(p);
    for (size_t i = static_cast<size_t>(count); i < have.size(); ++i) RemovePlug(have[i]);
    for (int i = static_cast<int>(have.size()); i < count; ++i)
      if (CPlug2* p = CreatePlug(pin, pins[static_cast<size_t>(pin)])) AddPlug(p);
  };
  shape(DR_IN, wrapper_.GetNumInputs());
  shape(DR_OUT, wrapper_.GetNumOutputs());
  if (CPlug2* midi_out = FindPlug("MIDI Out"))
    midi_out->SetHidden(!wrapper_.CanDo("sendVstMidiEvent"));
}

ug_base* Ctl_VST_Plugin::BuildDSP() {
  if (!wrapper_.IsLoaded()) return nullptr;
  ug_base* dsp = CUG_with_patches::BuildDSP();
  if (auto* vst = dynamic_cast<ug_vst_plugin*>(dsp)) {
    vst->SetWrapper(&wrapper_);
    std::vector<hosted_parameter_binding> bindings;
    for (size_t i = 0; i < controllers_.size(); ++i) {
      // A negative controller means unassigned. The binding keeps the parameter number: if only
      // parameter 2 is assigned, the list has one entry with index 2.
      if (controllers_[i].controller < 0) continue;
      hosted_parameter_binding b;
      b.index = static_cast<int>(i);
      b.controller = controllers_[i].controller;
      b.nrpn = controllers_[i].nrpn;
      bindings.push_back(b);
    }
    vst->SetParameterBindings(std::move(bindings));
  }
  return dsp;
}

bool Ctl_VST_Plugin::IsDisabled() { return !wrapper_.IsLoaded() || CUG_with_patches::IsDisabled(); }

bool Ctl_VST_Plugin::ProgramsAreChunks() {
  return (wrapper_.GetFlags() & effFlagsProgramChunks) != 0;
}
int32_t Ctl_VST_Plugin::GetUniqueID() {
  return wrapper_.IsLoaded() ? wrapper_.Effect()->uniqueID : 0;
}
int32_t Ctl_VST_Plugin::GetVersion() {
  return wrapper_.IsLoaded() ? wrapper_.Effect()->version : 0;
}
int Ctl_VST_Plugin::GetProgramCount() { return wrapper_.GetNumPrograms(); }

void Ctl_VST_Plugin::SetCurrentProgramName(const CString& name) {
  wrapper_.SetProgramName(name.str());
  NotifyProgramChange();
}

CString Ctl_VST_Plugin::GetCurrentProgramName() { return CString(wrapper_.GetProgramName()); }

void Ctl_VST_Plugin::SelectProgram(int program) {
  wrapper_.SetProgram(program);
  NotifyProgramChange();
  OnProgramsChanged();
}

size_t Ctl_VST_Plugin::GetChunk(const uint8_t** data, bool program) {
  // Cleared first, so that every return of 0 leaves the caller with a null pointer.
  if (data != nullptr) *data = nullptr;
  if (!wrapper_.IsLoaded()) return 0;
  void* chunk = nullptr;
  // The index selects the scope: 1 for the current program, 0 for the whole bank. The memory
  // belongs to the plug-in, so the caller must not free it.
  const VstIntPtr size = wrapper_.Dispatch(effGetChunk, program ? 1 : 0, 0, &chunk);
  if (size <= 0 || chunk == nullptr) return 0;
  if (data != nullptr) *data = static_cast<const uint8_t*>(chunk);
  return static_cast<size_t>(size);
}

int Ctl_VST_Plugin::SetChunk(const uint8_t* data, size_t size, bool program) {
  // The plug-in may keep the pointer only for the call; it gets a copy it may write.
  std::vector<uint8_t> copy(data, data + size);
  return static_cast<int>(wrapper_.SetChunk(copy.data(), copy.size(), program));
}

void Ctl_VST_Plugin::OnHostProcessEvents(VstEvents* events) {
  if (ug_vst_plugin* dsp = Dsp()) dsp->ProcessEvents(events);
}

VstTimeInfo* Ctl_VST_Plugin::OnHostGetTime(VstIntPtr filter) {
  ug_vst_plugin* dsp = Dsp();
  return dsp ? dsp->HostTimeInfo(static_cast<int32_t>(filter)) : nullptr;
}

// Answers 44100 until a DSP object exists; a fractional rate is truncated.
int Ctl_VST_Plugin::OnHostSampleRate() {
  ug_vst_plugin* dsp = Dsp();
  return static_cast<int>(dsp ? dsp->SampleRate() : 44100.0);
}
