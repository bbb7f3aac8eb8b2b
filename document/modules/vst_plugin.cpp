// Hosted VST 2 plug-in module, document side.
#include "document/modules/vst_plugin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "document/document_services.h"
#include "document/draw_area_services.h"
#include "document/plug.h"
#include "document/visual_hooks.h"
#include "engine/audio_master.h"
#include "engine/document_version.h"
#include "platform/io/replace_file.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/message_sink.h"
#include "registry/file_types.h"
#include "registry/module_info.h"
#include "registry/vst_hosting/ug_vst_plugin.h"

// Runs a VST 2 plug-in as a document module: it finds and loads the file, restores programs and
// controller assignments from the document, and passes calls between plug-in, DSP object and GUI.
// wrapper_ stands for the loaded plug-in and hosted_params_ holds one entry per parameter;
// BuildDSP lends the addresses of both to the DSP object, so they have to be withdrawn before
// either goes away. Host callbacks that arrive off the GUI thread only set atomic flags and
// request a refresh, and Refresh does the work later. Most entry points first test whether a
// plug-in is loaded, as the module also exists without one.
IMPLEMENT_SERIAL(Ctl_VST_Plugin, CUG_with_patches, 1)

namespace {

constexpr uint32_t kSignalPlugFlag = 0x40;  // the repeated audio pins
constexpr int kSkippedNameFrom = 32;        // empty names above this index are no parameters
constexpr int kFixesBeforeVersion = 43;     // documents older than this get the known fixes
// A plug-in whose processReplacing does nothing leaves this preset in its outputs.
constexpr float kProbePreset = 1.24e8f;
// Compared with the first output sample after the probe: above this, the preset still shows in the
// buffer.
constexpr float kProbeUntouched = 100.0f;
constexpr int kProbeFrames = 8;
constexpr float kProbeRate = 44100.0f;

// Plug-ins that expect their audio in 32-sample aligned blocks.
bool NeedsAlignmentFix(const std::string& name) {
  static const char* const kNames[] = {"Model-E", "Native Instruments B4", "Mono One", "SampleTank",
                                       "MetroGnome"};
  // This test accepts every name that begins with these six characters; the names in the table
  // must match whole, case included.
  if (name.compare(0, 6, "Pro-52") == 0) return true;
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// An unreadable file gives the clock's default time instead of an exception, so a file that
// disappears after loading counts as changed in OnFileUpdate.
std::filesystem::file_time_type WriteTime(const std::string& path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(path, ec);
  return ec ? std::filesystem::file_time_type{} : t;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because this form of std::equal trusts b to be as long as a.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold for non-ASCII
           // bytes, hence the casts.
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
  // The check comes before the vector is sized, so a damaged count is tested before it can ask for
  // a huge allocation.
  ar.CheckBytesLeft(static_cast<ULONGLONG>(size));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0) ar.EnsureRead(bytes.data(), static_cast<UINT>(size));
  return bytes;
}

}  // namespace

// Searches the folder itself, then its direct subfolders and nothing deeper. The error_code
// overloads make an unreadable folder count as one without a match; the result is empty when
// nothing fits.
std::string FindHostedPluginFile(const std::string& folder, const std::string& name) {
  // Only a plain file name is accepted; a separator or a dot name could lead the search out of the
  // folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return {};
  namespace fs = std::filesystem;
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
  // Directory iteration has no defined order. Sorting makes the choice repeatable: with the file
  // in both "a" and "b", the one in "a" is taken.
  std::sort(subfolders.begin(), subfolders.end());
  for (const fs::path& sub : subfolders)
    if (std::string found = match(sub); !found.empty()) return found;
  return {};
}

Ctl_VST_Plugin::Ctl_VST_Plugin() = default;

Ctl_VST_Plugin::Ctl_VST_Plugin(Module_Info* type) : CUG_with_patches(type) {}

Ctl_VST_Plugin::~Ctl_VST_Plugin() {
  // The DSP object may outlive this module until the engine is torn down.
  if (ug_vst_plugin* dsp = Dsp()) {
    // The DSP object holds the address of wrapper_ and of bindings inside hosted_params_, so it
    // must let go of both before they are closed and cleared below.
    dsp->SetWrapper(nullptr);
    dsp->SetParameterBindings({});
  }
  OnHostClosing();
  wrapper_.Close();
  hosted_params_.clear();
}

// Null before a DSP object exists or when it is of another type, so callers test the result.
ug_vst_plugin* Ctl_VST_Plugin::Dsp() const { return dynamic_cast<ug_vst_plugin*>(dsp_); }

// Reads the module's record. Each field is read even when the plug-in is absent or does not fit,
// since skipping one would leave the archive at the wrong place for whatever follows.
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
  // Loading happens in the middle of reading, because the counts read next are judged against the
  // live plug-in.
  FindAndLoad(stored);

  int32_t chunk_flag = 0, param_count = 0, program_count = 0, current = 0;
  ar >> chunk_flag >> param_count >> program_count >> current;
  if (param_count < 0 || program_count < 0)
    AfxThrowArchiveException(CArchiveException::genericException,
                             "VST Plugin record has negative counts");
  const bool loaded = wrapper_.IsLoaded();
  const bool chunks = chunk_flag != 0;
  // The program count is compared with at least 1, so a plug-in reporting 0 programs matches a
  // record with 1. On a mismatch the stored sound data is read and dropped, while program names
  // are still applied.
  const bool mismatched =
      loaded && (program_count != std::max(wrapper_.GetNumPrograms(), 1) ||
                 chunks != ((wrapper_.GetFlags() & effFlagsProgramChunks) != 0) ||
                 param_count != wrapper_.GetNumParams());
  const bool apply = loaded && !mismatched;
  // From version 39 on, one chunk holds the whole bank; older documents store a chunk after each
  // program's name, read in the loop below.
  if (version > 38 && chunks) {
    std::vector<uint8_t> bank = ReadBlock(ar, "bank chunk");
    if (apply) wrapper_.SetChunk(bank.data(), bank.size(), false);
  }
  for (int32_t i = 0; i < program_count; ++i) {
    CString program_name;
    ar >> program_name;
    if (loaded && i < std::max(wrapper_.GetNumPrograms(), 1)) {
      // Naming, setParameter and program chunks act on the selected program, so program i is
      // selected first.
      wrapper_.SetProgram(i);
      wrapper_.SetProgramName(program_name.str());
    }
    if (!chunks) {
      // Each value is a 4-byte float: 100 parameters need 400 bytes for this program.
      ar.CheckBytesLeft(static_cast<ULONGLONG>(param_count) * 4);
      // Used only when apply is set, which implies a loaded plug-in.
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
    // Each entry is one 4-byte word, tested before the loop starts.
    ar.CheckBytesLeft(static_cast<ULONGLONG>(n) * 4);
    for (int32_t i = 0; i < n; ++i) {
      int32_t word = 0;
      ar >> word;
      // Lists from versions 42 to 63 are read past without being applied. Entries beyond the
      // plug-in's parameters, or at an empty slot, are ignored as well.
      if (version > 63 && static_cast<size_t>(i) < hosted_params_.size()) {
        if (parameter_vst* p = hosted_params_[static_cast<size_t>(i)].get()) {
          hosted_parameter_binding* b = p->Binding();
          // The high half is a signed controller number and the low half the NRPN: 0x00070102
          // gives controller 7 and NRPN 258, and a high half of 0xFFFF gives controller -1.
          b->controller.store(static_cast<int16_t>(static_cast<uint32_t>(word) >> 16));
          b->nrpn.store(static_cast<int>(static_cast<uint32_t>(word) & 0xFFFF));
        }
      }
    }
  }
  if (version < kFixesBeforeVersion) ApplyCompatibilityFixes();
  // The loop above left the last stored program selected; this returns to the one the document
  // names.
  if (loaded) wrapper_.SetProgram(current);
}

void Ctl_VST_Plugin::FindAndLoad(const std::string& name) {
  // Pending idle work is cancelled and the old plug-in closed before the search, so a failed
  // search leaves the module unloaded.
  OnHostClosing();
  wrapper_.Close();
  plugin_name_ = name;
  const std::string path = FindHostedPluginFile(GetDataFolder(), name);
  if (path.empty()) {
    ShowUserMessage("Can't find VST Plugin (" + name + ") in " + GetDataFolder() + ".");
    return;
  }
  LoadPlugin(path);
}

bool Ctl_VST_Plugin::LoadPlugin(const std::string& path) {
  dll_path_ = path;
  if (plugin_name_.empty()) plugin_name_ = std::filesystem::path(path).filename().string();
  // The time is taken before opening, so a file rewritten during the load still differs from
  // dll_time_ at the next OnFileUpdate.
  dll_time_ = WriteTime(path);
  if (wrapper_.Open(path) != 0) return false;
  plugin_id_ = wrapper_.Effect()->uniqueID;
  hosted_params_.clear();
  const int n = wrapper_.GetNumParams();
  // The index in this vector is the plug-in's parameter index, with two more slots for the program
  // name and program number. With 5 parameters the size is 7 and the extras sit at 5 and 6.
  hosted_params_.resize(static_cast<size_t>(n) + 2);
  for (int i = 0; i < n; ++i) {
    const std::string name = wrapper_.GetParamName(i);
    // A skipped parameter leaves a null slot instead of shifting the others, so loops over the
    // vector must test each entry. An empty name is accepted at index 32 and skipped at 33.
    if (name == "invalid index" || (name.empty() && i > kSkippedNameFrom)) continue;
    hosted_params_[static_cast<size_t>(i)] = std::make_unique<parameter_vst>(this, i);
  }
  hosted_params_[static_cast<size_t>(n)] =
      std::make_unique<parameter_vst_xtra>(this, parameter_vst_xtra::kProgramName);
  hosted_params_[static_cast<size_t>(n) + 1] =
      std::make_unique<parameter_vst_xtra>(this, parameter_vst_xtra::kProgram);
  return true;
}

void Ctl_VST_Plugin::Init(bool loaded) {
  CUG_with_patches::Init(loaded);
  // Only a module read from a document is fitted to the plug-in here.
  if (!loaded || !wrapper_.IsLoaded() || GetModuleType() == nullptr) return;
  const InterfaceObjectArray& pins = GetModuleType()->GetPins();
  // Makes the number of plugs of the repeated audio pin in one direction equal to count. With 2
  // plugs, a count of 1 removes the second and a count of 4 creates two more.
  const auto shape = [&](int32_t direction, int count) {
    int pin = -1;
    for (size_t i = 0; i < pins.size(); ++i) {
      if (pins[i].GetDirection() == direction && (pins[i].GetFlags() & kSignalPlugFlag) != 0) {
        pin = static_cast<int>(i);
        break;
      }
    }
    if (pin < 0) return;
    // The plugs are gathered first so that removal does not happen during the walk over plugs_.
    std::vector<CPlug2*> have;
    for (CPlug2* p : plugs_)
      if (p->GetPinIndex() == pin) have.push_back(p);
    // The first count plugs stay, so running Init again with the right number changes nothing.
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
    // The DSP object gets the address, not a copy; the destructor takes it back.
    vst->SetWrapper(&wrapper_);
    // The hosted parameters proper, without "Program Name" and "Program".
    std::vector<hosted_parameter_binding*> bindings;
    // Written as i + 2 < size because size - 2 would wrap round for an empty vector. With size 7
    // it visits 0 to 4.
    for (size_t i = 0; i + 2 < hosted_params_.size(); ++i)
      if (hosted_params_[i]) bindings.push_back(hosted_params_[i]->Binding());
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

// Renames the program that is selected in the plug-in, then has the display follow.
void Ctl_VST_Plugin::SetCurrentProgramName(const CString& name) {
  wrapper_.SetProgramName(name.str());
  NotifyProgramChange();
}

CString Ctl_VST_Plugin::GetCurrentProgramName() { return CString(wrapper_.GetProgramName()); }

void Ctl_VST_Plugin::SelectProgram(int program) {
  wrapper_.SetProgram(program);
  SetModifiedFlag();
  // Another program means other values, so the hosted parameters are told to show theirs again as
  // well.
  NotifyProgramChange();
  OnProgramsChanged();
}

// Lists the hosted parameters first, then the module's own. The iterator holds bare pointers, so
// it must not be used after LoadPlugin has rebuilt hosted_params_.
std::unique_ptr<ParameterIterator> Ctl_VST_Plugin::CreateParameterIterator() {
  std::vector<generic_parameter*> items;
  it_parameter_vst hosted(&hosted_params_);
  for (hosted.First(); !hosted.IsDone(); hosted.Next()) items.push_back(hosted.CurrentItem());
  std::unique_ptr<ParameterIterator> own = CUG_with_patches::CreateParameterIterator();
  for (own->First(); !own->IsDone(); own->Next()) items.push_back(own->CurrentItem());
  return std::make_unique<VectorParameterIterator>(std::move(items));
}

void Ctl_VST_Plugin::UpdateAutomationMap() {
  // The assignments themselves are in the atomics of the bindings; this only tells the DSP clones
  // that they changed.
  NotifyDSPClones(ug_vst_plugin::kNotifyControllerMapChanged, 0);
}

void Ctl_VST_Plugin::NotifyParametersChanged() {
  // Runs from the back, so the program number and program name are notified before the ordinary
  // parameters.
  for (auto it = hosted_params_.rbegin(); it != hosted_params_.rend(); ++it)
    if (*it) (*it)->NotifyValueChanged();
}

void Ctl_VST_Plugin::OnProgramsChanged() {
  NotifyProgramChange();
  NotifyParametersChanged();
}

bool Ctl_VST_Plugin::OnIdle() {
  wrapper_.Idle();
  return true;
}

void Ctl_VST_Plugin::Refresh() {
  CUG_with_patches::Refresh();
  // exchange reads and clears in one step, so a request that another thread makes just afterwards
  // stays set for the next Refresh.
  if (idle_pending_.exchange(false)) QueueIdle();
  if (display_pending_.exchange(false)) OnHostUpdateDisplay();
  for (auto& p : hosted_params_)
    if (p && p->TakeChanged()) p->NotifyValueChanged();
}

// Copies the selected program over programs first to last and then selects it again.
void Ctl_VST_Plugin::CopyProgram(int first, int last) {
  if (!wrapper_.IsLoaded()) return;
  const int current = wrapper_.GetProgram();
  // The name is taken now because the loop selects other programs.
  const std::string name = wrapper_.GetCachedProgramName(current);
  // The current program, held in memory while the destinations are filled.
  std::vector<uint8_t> chunk;
  std::vector<float> values;
  AEffect* e = wrapper_.Effect();
  const bool chunks = ProgramsAreChunks();
  if (chunks) {
    const uint8_t* data = nullptr;
    const size_t size = GetChunk(&data, true);
    // The bytes are copied out, as the pointer leads into memory of the plug-in, which may reuse
    // it once another program is selected.
    if (data != nullptr) chunk.assign(data, data + size);
  } else {
    for (int p = 0; p < wrapper_.GetNumParams(); ++p) values.push_back(e->getParameter(e, p));
  }
  int copy = 1;
  for (int i = first; i <= last; ++i) {
    // Numbers out of range are passed over without using up a copy number: -1 to 1 gives "(Copy
    // 1)" to program 0 and "(Copy 2)" to program 1.
    if (i < 0 || i >= wrapper_.GetNumPrograms()) continue;
    char text[kVstMaxProgNameLen * 4];
    // snprintf cuts a name that does not fit the buffer.
    std::snprintf(text, sizeof text, "(Copy %d) %s", copy++, name.c_str());
    // The plug-in copies from the selected program, so this is sent before SetProgram moves to i.
    // On later passes that program is the previous destination, which already holds the same
    // sound.
    const bool copied = wrapper_.GetVstVersion() > 1 && wrapper_.Dispatch(effCopyProgram, i) != 0;
    wrapper_.SetProgram(i);
    if (!copied) {
      if (chunks && !chunk.empty())
        SetChunk(chunk.data(), chunk.size(), true);
      else
        for (size_t p = 0; p < values.size(); ++p)
          e->setParameter(e, static_cast<VstInt32>(p), values[p]);
    }
    // Named last, since a program chunk can bring the source's name with it.
    wrapper_.SetProgramName(text);
  }
  SelectProgram(current);
}

void Ctl_VST_Plugin::SaveFxParameters(bool program, const CString& path) {
  if (!wrapper_.IsLoaded()) return;
  // An empty path ends the save before any program is switched.
  const CString full = ChooseFxPath(program, false, path);
  if (full.IsEmpty()) return;
  const int current = wrapper_.GetProgram();
  // A single program is a range of one; a bank of 8 runs from 0 to 7.
  const int first = program ? current : 0;
  const int last = program ? current : wrapper_.GetNumPrograms() - 1;
  AEffect* e = wrapper_.Effect();
  std::vector<fx_parameter_program> programs;
  for (int i = first; i <= last; ++i) {
    // getParameter answers for the selected program only, so a bank is collected by stepping
    // through its programs; the user's choice is restored after the loop.
    wrapper_.SetProgram(i);
    fx_parameter_program p;
    p.name = wrapper_.GetProgramName();
    for (int v = 0; v < wrapper_.GetNumParams(); ++v) p.values.push_back(e->getParameter(e, v));
    programs.push_back(std::move(p));
  }
  wrapper_.SetProgram(current);
  if (program && programs.empty()) programs.emplace_back();
  const std::vector<uint8_t> file =
      BuildFxParameterFile(program, GetUniqueID(), GetVersion(), programs);
  if (std::string error; !ReplaceFile(full.str(), file.data(), file.size(), error))
    ShowUserMessage("Couldn't open file.\n");
}

void Ctl_VST_Plugin::LoadFxParameters(bool program, const CString& path) {
  if (!wrapper_.IsLoaded()) return;
  const CString full = ChooseFxPath(program, true, path);
  if (full.IsEmpty()) return;
  std::vector<uint8_t> bytes;
  if (!ReadFxFile(full, bytes)) return;
  std::vector<fx_parameter_program> programs;
  std::string message;
  // The whole file is parsed against the plug-in's ID and program count before anything is set, so
  // a rejected file leaves the plug-in as it was.
  if (!ParseFxParameterFile(bytes.data(), bytes.size(), program, GetUniqueID(),
                            wrapper_.GetNumPrograms(), programs, message)) {
    ShowUserMessage(message);
    return;
  }
  const int current = wrapper_.GetProgram();
  AEffect* e = wrapper_.Effect();
  for (size_t i = 0; i < programs.size(); ++i) {
    // A single program lands in the selected slot, whereas bank entry i goes to program i.
    wrapper_.SetProgram(program ? current : static_cast<int>(i));
    wrapper_.SetProgramName(programs[i].name);
    // The smaller count limits the loop: a file with 10 values for a plug-in with 12 parameters
    // leaves the last two alone.
    const size_t n =
        std::min(programs[i].values.size(), static_cast<size_t>(wrapper_.GetNumParams()));
    for (size_t v = 0; v < n; ++v)
      e->setParameter(e, static_cast<VstInt32>(v), programs[i].values[v]);
  }
  wrapper_.SetProgram(current);
}

void Ctl_VST_Plugin::SetPlugText(const char* plug, const char* text) {
  // A module without a plug of that name is left unchanged.
  if (CPlug2* p = FindPlug(plug)) p->SetValueText(text);
}

void Ctl_VST_Plugin::ApplyCompatibilityFixes() {
  if (!wrapper_.IsLoaded()) return;
  // Fits the plugs to the plug-in before the fixes write to plugs by name.
  Init(true);
  const std::string name = wrapper_.GetEffectName();
  SetTitle(CString(name));
  // The probe calls processReplacing, so it runs only when the plug-in says it supports it.
  if (wrapper_.CanReplacing() && ProbeProcessReplacing()) SetPlugText("ProcessReplacing Fix", "1");
  if (NeedsAlignmentFix(name)) SetPlugText("Data Alignment Fix", "1");
}

// Runs one short block of silence through the plug-in and returns true when the preset is still in
// the output, which means processReplacing wrote nothing there.
bool Ctl_VST_Plugin::ProbeProcessReplacing() {
  if (!wrapper_.IsLoaded() || wrapper_.GetNumOutputs() <= 0) return false;
  // Every input reads one buffer of zeros, every output writes one preset buffer.
  std::vector<float> zeros(kProbeFrames, 0.0f), out(kProbeFrames, kProbePreset);
  // At least one input pointer is supplied, so the array is not empty even for a plug-in without
  // inputs.
  std::vector<float*> inputs(static_cast<size_t>(std::max(wrapper_.GetNumInputs(), 1)),
                             zeros.data());
  std::vector<float*> outputs(static_cast<size_t>(wrapper_.GetNumOutputs()), out.data());
  wrapper_.SetSampleRate(kProbeRate);
  wrapper_.SetBlockSize(kProbeFrames);
  wrapper_.Resume();
  wrapper_.SetSampleRate(kProbeRate);
  wrapper_.SetBlockSize(kProbeFrames);
  AEffect* e = wrapper_.Effect();
  e->processReplacing(e, inputs.data(), outputs.data(), kProbeFrames);
  wrapper_.Suspend();
  // Silence written by the plug-in gives 0 and false; an untouched buffer gives 1.24e8 and true. A
  // plug-in that adds to the buffer instead of replacing it also stays above the limit.
  return out[0] > kProbeUntouched;
}

// Reloads the plug-in when its file has a different write time from the one noted at loading, and
// keeps the new hour and minute for the box.
void Ctl_VST_Plugin::OnFileUpdate() {
  if (!wrapper_.IsLoaded()) return;
  const auto written = WriteTime(dll_path_);
  if (written == dll_time_) return;
  struct stat info {};
  // stat supplies the time as time_t, which localtime_r needs; the filesystem clock has its own
  // type. If the file cannot be read, the current time is shown.
  const std::time_t t = stat(dll_path_.c_str(), &info) == 0 ? info.st_mtime : std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  creation_minute_ = local.tm_min;
  creation_hour_ = local.tm_hour;
  DocumentServices* doc = GetDocument();
  // The engine has to stop first, since its DSP object works through wrapper_, which FindAndLoad
  // closes.
  if (doc != nullptr && doc->IsSoundEngineRunning()) doc->StopSoundEngine();
  FindAndLoad(plugin_name_);
  // The box shows the time, and whether the plug-in came back.
  NotifyProgramChange();
}

// Returns the size and points data at the plug-in's own memory, so a caller that wants to keep the
// bytes copies them. Without a plug-in or a chunk the size is 0 and the pointer null.
size_t Ctl_VST_Plugin::GetChunk(const uint8_t** data, bool program) {
  if (data != nullptr) *data = nullptr;
  if (!wrapper_.IsLoaded()) return 0;
  void* chunk = nullptr;
  // In VST 2 the index selects the scope: 1 for the current program, 0 for the whole bank.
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

void Ctl_VST_Plugin::OnHostIdle() {
  // Idle work is queued directly only on the GUI thread; elsewhere the flag leaves it to Refresh.
  if (OnGuiThread()) {
    QueueIdle();
  } else {
    idle_pending_.store(true);
    RequestRefresh();
  }
}

// Removes queued idle calls, so that OnIdle is not left waiting on a plug-in that is about to be
// closed.
void Ctl_VST_Plugin::OnHostClosing() { CancelIdle(); }

VstIntPtr Ctl_VST_Plugin::OnHostSetTime(VstTimeInfo* info) {
  ug_vst_plugin* dsp = Dsp();
  return dsp ? dsp->CallHost(audioMasterSetTime, 0, 0, info, 0.0f) : 0;
}

void Ctl_VST_Plugin::OnHostAutomate(int index, float /*value*/) {
  // The index comes from the plug-in, so it is checked against the vector; an empty slot is caught
  // just below.
  if (index < 0 || static_cast<size_t>(index) >= hosted_params_.size()) return;
  parameter_vst* p = hosted_params_[static_cast<size_t>(index)].get();
  if (p == nullptr) return;
  if (OnGuiThread()) {
    p->NotifyValueChanged();
  } else {
    // The flag is stored before the refresh is requested, so the Refresh that follows finds it
    // through TakeChanged.
    p->Binding()->changed.store(true);
    RequestRefresh();
  }
}

void Ctl_VST_Plugin::OnHostUpdateDisplay() {
  // Off the GUI thread this only leaves a flag; Refresh calls the method again on the GUI side.
  if (!OnGuiThread()) {
    display_pending_.store(true);
    RequestRefresh();
    return;
  }
  NotifyProgramChange();
  OnProgramsChanged();
}

void Ctl_VST_Plugin::OnHostProcessEvents(const VstEvents* events) {
  if (ug_vst_plugin* dsp = Dsp()) dsp->ProcessEvents(events);
}

VstTimeInfo* Ctl_VST_Plugin::OnHostGetTime(VstIntPtr filter) {
  ug_vst_plugin* dsp = Dsp();
  // The plug-in gets null while there is no DSP object to supply the time.
  return dsp ? dsp->HostTimeInfo(static_cast<int32_t>(filter)) : nullptr;
}

int Ctl_VST_Plugin::OnHostSampleRate() {
  ug_vst_plugin* dsp = Dsp();
  // Falls back to 44100 without a DSP object; a fractional rate loses its fraction.
  return static_cast<int>(dsp ? dsp->SampleRate() : 44100.0);
}

// ---- the module's box

void Ctl_VST_Plugin::InitVisual(CVisualOb* visual) {
  CUG_with_patches::InitVisual(visual);
  if (PanelVisualHooks* hooks = GetPanelVisualHooks())
    hooks->CreateDrawArea(this, static_cast<Notifier2*>(this), true, visual);
}

void Ctl_VST_Plugin::OnPaint(void* area, void* dc_pointer) {
  auto* dc = static_cast<gfx::CDC*>(dc_pointer);
  if (dc == nullptr) return;
  if (wrapper_.IsLoaded()) CUG_with_patches::OnPaint(area, dc);
  // The saved state takes back the font and colour chosen below when RestoreDC runs.
  dc->SaveDC();
  const COLORREF font_colour = SelectAreaSkinFont(area, *dc, "tty");
  if (!wrapper_.IsLoaded()) {
    dc->SetTextColor(kLoadErrorColour);
    dc->TextOut(0, 20, "LOAD ERROR");
    dc->SetTextColor(font_colour);
  }
  // A minute of -1 means that no reload has set a time. The hour is printed plain and the minute
  // with two digits, so 9 and 5 give "CREATED 9:05".
  if (creation_minute_ != -1) {
    char text[32];
    std::snprintf(text, sizeof text, "CREATED %d:%02d", creation_hour_, creation_minute_);
    dc->TextOut(2, 30, text);
  }
  dc->RestoreDC();
}

void Ctl_VST_Plugin::OnLButtonDown(void* area, unsigned flags, int x, int y) {
  if (wrapper_.IsLoaded()) CUG_with_patches::OnLButtonDown(area, flags, x, y);
}

void Ctl_VST_Plugin::BuildContextMenu(CMenu* menu, int x, int y, int view) {
  CUG_with_patches::BuildContextMenu(menu, x, y, view);
  // Without a plug-in the menu keeps just the base entries, since those below all act on one.
  if (!wrapper_.IsLoaded()) return;
  menu->AppendItem(kCmdPanelEdit, "Panel Edit...");
  menu->AppendSeparator();
  menu->AppendItem(kCmdLoadBank, "Load Bank");
  menu->AppendItem(kCmdSaveBank, "Save Bank");
  menu->AppendItem(kCmdLoadProgram, "Load Inst");
  menu->AppendItem(kCmdSaveProgram, "Save Inst");
  menu->AppendItem(kCmdAutomationView, "Automation...");
}

void Ctl_VST_Plugin::OnCommand(int command) {
  if (command == kCmdPanelEdit) {
    OpenPanel();
  } else if (command >= kCmdProgramFirst && command <= kCmdProgramLast) {
    // The program menu's choice.
    const int program = command - kCmdProgramFirst;
    // The command range is fixed while the number of programs is not, so a choice past the last
    // program is ignored. kCmdProgramFirst + 3 selects program 3.
    if (wrapper_.IsLoaded() && program < GetProgramCount()) SelectProgram(program);
  } else {
    CUG_with_patches::OnCommand(command);
  }
}

void Ctl_VST_Plugin::OpenPanel() {
  if (wrapper_.IsLoaded()) CUG_with_patches::OpenPanel();
}

void Ctl_VST_Plugin::DecoratePanel(CVisualOb* visual) {
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  const int view = hooks != nullptr ? hooks->ViewTypeOf(visual) : 0;
  // The properties and MIDI automation views, and a run without visual hooks, use the base class's
  // panel; other views show the plug-in's own editor.
  if (hooks == nullptr || view == kPropertiesView || view == kMidiAutomationView) {
    CUG_with_patches::DecoratePanel(visual);
    return;
  }
  // The plug-in has a single editor, so a second panel is refused while one is open.
  if (wrapper_.EditorOpen()) {
    ShowUserMessage("Can't open VST Panel twice");
    return;
  }
  hooks->DecorateHostedPlugin(this, visual);
}

void Ctl_VST_Plugin::SetEditorActive(bool active) {
  if (active)
    wrapper_.EditorTop();
  else
    wrapper_.EditorSleep();
}
