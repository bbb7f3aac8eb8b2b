/*
 * Holds the patch parameters of a container in a map by handle, which owns them, and moves their
 * per-program values between the document record, the DSP side and the host chunk. The map's
 * ascending order is also the order of records, messages and chunk blocks. Parts of a chunk carry
 * no markers between them, so ExportBank and ImportBank must walk the same sequence: header,
 * program names, parameter texts, value blocks, trailer. ImportChunk runs ImportBank twice over
 * the same bytes, once to check and once to apply.
 */
#include "params/patch_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "engine/dsp_patch_manager.h"
#include "engine/persistent_types.h"
#include "engine/queues/msg_queue.h"
#include "engine/ug_container.h"
#include "params/vst_parameter.h"

IMPLEMENT_SERIAL(CPatchManager, CObject, 1)

void LinkPatchManagerClass() { (void)CPatchManager::GetThisClass(); }

namespace {
bool IsProgram(int p) { return p >= 0 && p < kProgramCount; }
}  // namespace

CPatchManager::CPatchManager() { BuildMidiControllerNames(); }

CPatchManager::~CPatchManager() {
  // AddParameter and Serialize put raw pointers into the map and hand over ownership, so they are
  // freed here; owner_ is only borrowed.
  for (auto& [handle, p] : parameters_) delete p;
}

void CPatchManager::SetProgram(int program) {
  if (!IsProgram(program) || program == program_) return;
  // Stored before the parameters are told, so one that asks GetProgram during OnProgramChange gets
  // the new number.
  program_ = program;
  for (auto& [handle, p] : parameters_) p->OnProgramChange(program);
}

void CPatchManager::CopyProgram(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, kProgramCount - 1);
  // Limits of -5 and 200 become 0 and 127. A range wholly outside, such as 130 to 140, becomes 130
  // to 127 and ends here.
  if (last < first) return;
  for (auto& [handle, p] : parameters_) p->CopyToPrograms(program_, first, last);
}

PatchParameter_base* CPatchManager::FindParameter(int handle) const {
  auto it = parameters_.find(handle);
  return it == parameters_.end() ? nullptr : it->second;
}

PatchParameter_base* CPatchManager::FindParameterByPlug(const PatchPlug* plug) const {
  for (const auto& [handle, p] : parameters_)
    if (p->GetPlug() == plug) return p;
  return nullptr;
}

// Counts up from 0 along the sorted keys and stops at the first gap: with handles 0, 1 and 3 the
// answer is 2, and with an empty map 0. Negative keys are passed over by lower_bound.
int CPatchManager::NextFreeHandle() const {
  int n = 0;
  for (auto it = parameters_.lower_bound(0); it != parameters_.end() && it->first == n; ++it) ++n;
  return n;
}

void CPatchManager::AddParameter(PatchParameter_base* parameter) {
  parameter->SetManager(this);
  int handle = parameter->GetHandleKey();
  // A handle that is negative or already taken is replaced, so an entry in the map is never
  // overwritten and its parameter never leaks.
  if (handle < 0 || parameters_.count(handle)) {
    handle = NextFreeHandle();
    parameter->SetHandleKey(handle);
  }
  parameters_[handle] = parameter;
}

void CPatchManager::RemoveParametersOf(const PatchModule* module) {
  for (auto it = parameters_.begin(); it != parameters_.end();) {
    PatchPlug* plug = it->second->GetPlug();
    if (plug && plug->GetPatchModule() == module) {
      delete it->second;
      // erase answers the entry after the removed one, so the iterator is stepped by hand only
      // when nothing was removed. Parameters without a plug stay.
      it = parameters_.erase(it);
    } else {
      ++it;
    }
  }
}

PatchParameter_base* CPatchManager::GetOrCreateParameter(PatchPlug* plug, int index) {
  if (plug == nullptr) return nullptr;
  PatchParameter_base* p = FindParameterByPlug(plug);
  // A parameter found for the plug is returned with its values untouched, and `index` matters only
  // for a new one. The plug's default text is parsed to suit the data type and gives a new
  // parameter its starting value.
  if (p == nullptr) {
    const CString def = plug->GetDefault();
    switch (plug->GetDataType()) {
      case datatype::kEnum:
        p = new EnumPatchParameter(static_cast<short>(StringToInt(def.view(), 10)));
        break;
      case datatype::kText:
        p = new TextPatchParameter(def);
        break;
      case datatype::kFloat:
        p = new FloatPatchParameter(static_cast<float>(StringToDouble(def.view())));
        break;
      default:
        return nullptr;  // no patch parameter of other types
    }
    if (PatchModule* module = plug->GetPatchModule()) p->SetName(module->GetTitle());
    p->SetPlug(plug, index);
    AddParameter(p);
  }
  // Done for found parameters as well as new ones, so each call binds to the variable the plug has
  // now.
  p->BindControl(plug->GetBoundVariable());
  return p;
}

std::string CPatchManager::GetProgramName(int program) const {
  if (program == -1) program = program_;
  auto it = names_.find(program);
  if (it != names_.end()) return it->second;
  char text[32];
  // Shown counting from 1 and padded to three places: program 0 gives "Patch   1" and program 127
  // "Patch 128". The made-up name is not stored in names_.
  std::snprintf(text, sizeof text, "Patch %3d", program + 1);
  return text;
}

void CPatchManager::SetProgramName(const std::string& name, int program) {
  // Resolved before the range test, which -1 itself would fail.
  if (program == -1) program = program_;
  if (IsProgram(program)) names_[program] = name;
}

void CPatchManager::SendInitMessages(MvAudioMaster& master) {
  for (auto& [handle, p] : parameters_) {
    my_msg_que_output_stream s(&master.UiQueue(), GetHandle(), kMsgInit);
    // The type id goes ahead of the parameter's own data, so the receiver can tell the type before
    // it reads the rest.
    s << static_cast<int32_t>(p->DspTypeId());
    p->WriteInit(s);
    s.Send();
  }
}

void CPatchManager::CreateDspPatchManager(ug_container* container) {
  MvAudioMaster* master = container ? container->PatchAudioMaster() : nullptr;
  if (master == nullptr) return;
  // Installed before the messages are sent, because they are addressed to the handle this object
  // is built with. The deleter is handed over together with the pointer.
  container->SetPatchManager(new dsp_patch_manager(GetHandle(), container),
                             [](dsp_patch_manager* m) { delete m; });
  SendInitMessages(*master);
}

void CPatchManager::CreateVstParameters(std::vector<vst_parameter*>& list) {
  for (auto& [handle, p] : parameters_)
    if (!p->IsHiddenFromHost()) list.push_back(new param_info_new(p));
}

// ---- Document record -------------------------------------------------------

void CPatchManager::Serialize(CArchive& ar) {
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  int program = program_;
  ar.Transfer(program);
  // A program number outside the range falls back to 0, so program_ stays a valid slot for the
  // code that uses it as one.
  if (loading) program_ = IsProgram(program) ? program : 0;
  int named = static_cast<int>(names_.size());
  ar.Transfer(named);
  if (loading) {
    if (named < 0)
      throw CArchiveException(CArchiveException::genericException, "negative name count");
    // A name entry takes at least 5 bytes, 4 for its number and one for the text's length, so a
    // count of 1000 needs 5000 bytes left. A false count fails here and not inside the loop.
    ar.CheckBytesLeft(static_cast<ULONGLONG>(named) * 5);
    for (int i = 0; i < named; ++i) {
      int number = 0;
      ar >> number;
      const CString name = ar.ReadCString();
      names_.emplace(number, ToStdString(name.view()));  // the first name stays
    }
  } else {
    for (const auto& [number, name] : names_) ar << number << CString(name);
  }
  int records = loading ? -1 : static_cast<int>(parameters_.size());  // -1: until the end mark
  // Three layouts by version: before 95311 there are no parameter records, from 95311 to 95320 a
  // count precedes them, and from 95321 the mark -1 follows them. Loading and storing must agree
  // on these limits.
  if (version >= 95311 && version <= 95320) ar.Transfer(records);
  if (version < 95311) return;
  if (!loading) {
    for (const auto& [handle, p] : parameters_) {
      ar << p->GuiTypeId();
      p->Serialize(ar);
    }
    if (version >= 95321) ar << -1;
    return;
  }
  for (int i = 0; records < 0 || i < records; ++i) {
    int type_id = 0;
    ar >> type_id;
    // Any negative type id ends the list, which is how the -1 written after the last record is met
    // when no count was stored.
    if (type_id < 0) break;
    std::unique_ptr<PatchParameter_base> p(CreatePersistentObject<PatchParameter_base>(type_id));
    // Records carry no length: an unknown type cannot be skipped.
    if (!p)
      throw CArchiveException(CArchiveException::badClass,
                              "patch parameter type " + std::to_string(type_id));
    // The handle is part of what the record restores, so it can be looked at only after this call.
    p->Serialize(ar);
    p->SetManager(this);
    const int handle = p->GetHandleKey();
    // Ownership passes to the map only here. A record whose handle is negative or already present
    // has been read in full, keeping the archive in step, and is freed with the unique_ptr.
    if (handle >= 0 && !parameters_.count(handle)) parameters_[handle] = p.release();
  }
}

// ---- Host chunk ------------------------------------------------------------

namespace {

// The container's parameters that a chunk stores: all but the outputs.
std::vector<generic_parameter*> StoredParameters(PatchMemoryOwner* owner) {
  std::vector<generic_parameter*> list;
  if (owner == nullptr) return list;
  for (generic_parameter* p : owner->GetSortedParameters())
    if (!p->IsOutput()) list.push_back(p);
  return list;
}

// The trailer after a bank's patch-parameter part: the current program when
// the trailer is there and names a program slot, else -1. Bytes that do not
// begin with the trailer's tag are a host's padding and ignored, as are
// bytes after the trailer; a trailer that is there must be whole.
int ReadTrailer(CArchive& ar) {
  const ULONGLONG left = ar.GetBytesLeft();
  if (left == 0) return -1;
  uint8_t tag[4];
  const UINT seen = ar.Read(tag, static_cast<UINT>(std::min<ULONGLONG>(left, 4)));
  const int32_t expected = kChunkFieldCurrentProgram;
  // Only the bytes that were there are compared. Two bytes of zero padding differ from the tag and
  // are ignored, while two bytes equal to the tag's start count as a trailer cut short.
  if (std::memcmp(tag, &expected, seen) != 0) return -1;  // padding
  if (seen < 4) throw CArchiveException(CArchiveException::endOfFile, "trailer cut short");
  int32_t length = 0;
  ar >> length;
  // The length counts the program's own 4 bytes, so nothing smaller can be whole. A length of 12
  // means 8 further bytes, which the loop below skips.
  if (length < 4) throw CArchiveException(CArchiveException::genericException, "trailer length");
  ar.CheckBytesLeft(static_cast<ULONGLONG>(length));
  int32_t program = 0;
  ar >> program;
  // Later versions may add fields after the program; this one skips them.
  uint8_t skipped[256];
  for (int32_t rest = length - 4; rest > 0;) {
    const UINT n = static_cast<UINT>(std::min<int32_t>(rest, sizeof skipped));
    ar.Read(skipped, n);
    rest -= static_cast<int32_t>(n);
  }
  return program >= 0 && program < kProgramCount ? program : -1;
}

}  // namespace

void CPatchManager::ExportBank(CArchive& ar, bool current_only) {
  const std::vector<generic_parameter*> list = StoredParameters(owner_);
  // One program or the whole bank is the same code over a range: 5 to 5 when only program 5 is
  // wanted, else 0 to 127.
  const int first = current_only ? program_ : 0;
  const int last = current_only ? program_ : kProgramCount - 1;
  ar << kChunkTag << static_cast<int32_t>(list.size()) << static_cast<int32_t>(parameters_.size());
  for (generic_parameter* p : list) ar << static_cast<int32_t>(p->GetPersistentId());
  for (auto& [handle, p] : parameters_) ar << static_cast<int32_t>(handle);
  ar << static_cast<int32_t>(last - first + 1);
  for (int k = first; k <= last; ++k) ar << CString(GetProgramName(k));
  for (generic_parameter* p : list) {
    auto* holder = dynamic_cast<ProgramValueHolder*>(p);
    // A parameter without per-program values has its one text written for each program, so every
    // parameter fills the same number of texts and the reader needs no flag to tell the kinds
    // apart.
    const CString same = holder ? CString() : p->GetValueText();
    for (int k = first; k <= last; ++k) ar << (holder ? holder->GetReadoutText(k) : same);
  }
  for (auto& [handle, p] : parameters_) p->SerializeValues(ar, first, last);
  // A single program carries no trailer: it is loaded into whichever program is current, so a
  // stored number would have no use.
  if (!current_only)
    ar << kChunkFieldCurrentProgram << static_cast<int32_t>(4) << static_cast<int32_t>(program_);
}

namespace {

// What a chunk stores before its program names: its form and how it names
// its parameters (persistent ids, names, or nothing: by position) and the
// handles of its patch parameters.
struct BankHeader {
  int32_t tag = 0;
  int32_t count = 0;  // stored parameters
  std::vector<int32_t> ids;
  std::vector<CString> names;
  std::vector<int32_t> handles;
};

// False for a chunk of another form (nothing read past its tag).
bool ReadBankHeader(CArchive& ar, BankHeader& h) {
  ar >> h.tag;
  if (h.tag != kChunkTag && h.tag != kChunkTagNoPatchParameters && h.tag != kChunkTagByPosition &&
      h.tag != kChunkTagByName)
    return false;
  int32_t m = 0;
  ar >> h.count;
  // The older forms have no patch-parameter count; m stays 0 for them and the handle list stays
  // empty.
  if (h.tag == kChunkTag) ar >> m;
  if (h.count < 0 || m < 0)
    throw CArchiveException(CArchiveException::genericException, "negative count");
  // Every stored entry takes at least 4 bytes (an id, a handle, a name of
  // one length byte plus its value texts), so counts past the end fail
  // before anything is allocated.
  ar.CheckBytesLeft((static_cast<ULONGLONG>(h.count) + static_cast<ULONGLONG>(m)) *
                    (h.tag == kChunkTagByName ? 1 : 4));
  // A chunk matched by position stores neither names nor ids, so both lists stay empty, and
  // ImportParameterTexts must not index them for that tag.
  if (h.tag == kChunkTagByName) {
    h.names.reserve(static_cast<std::size_t>(h.count));
    for (int32_t j = 0; j < h.count; ++j) h.names.push_back(ar.ReadCString());
  } else if (h.tag != kChunkTagByPosition) {
    h.ids.resize(static_cast<std::size_t>(h.count));
    for (int32_t j = 0; j < h.count; ++j) ar >> h.ids[static_cast<std::size_t>(j)];
  }
  h.handles.resize(static_cast<std::size_t>(m));
  for (int32_t j = 0; j < m; ++j) ar >> h.handles[static_cast<std::size_t>(j)];
  return true;
}

}  // namespace

bool CPatchManager::ImportBank(CArchive& ar, bool current_only, bool apply, int* current_program) {
  // Set before anything is read, so each early way out leaves "no program" behind and not a stale
  // number.
  if (current_program != nullptr) *current_program = -1;
  BankHeader header;
  if (!ReadBankHeader(ar, header)) return false;

  int32_t stored_programs = 0;
  ar >> stored_programs;
  if (stored_programs < 0)
    throw CArchiveException(CArchiveException::genericException, "negative program count");
  // A program range of one program imports into the current one.
  const int64_t first = current_only ? program_ : 0;
  const int64_t count = current_only ? 1 : stored_programs;
  ar.CheckBytesLeft(static_cast<ULONGLONG>(count));  // one length byte per name at least
  // Names are read whether or not they are kept, because the texts that follow start right after
  // them. Of 200 stored programs, 128 to 199 are read and dropped; 64-bit counters keep first + i
  // from overflowing.
  for (int64_t i = 0; i < count; ++i) {
    const CString name = ar.ReadCString();
    const int64_t k = first + i;
    if (apply && k < kProgramCount) SetProgramName(ToStdString(name.view()), static_cast<int>(k));
  }

  const bool missing = ImportParameterTexts(ar, header.tag, header.count, header.ids, header.names,
                                            first, count, apply);
  if (apply && missing && owner_) owner_->ShowMessage("Some parameters could not be loaded");

  // The older forms end with the value texts, without value blocks or a trailer.
  if (header.tag != kChunkTag) return true;
  const int last = static_cast<int>(std::min<int64_t>(first + count - 1, kProgramCount - 1));
  for (int32_t handle : header.handles) {
    // The checking pass looks handles up in the same map, so it stops at the same block as the
    // applying pass. Stopping here still counts as success, but the trailer is not reached and
    // current_program stays -1.
    PatchParameter_base* p = FindParameter(handle);
    // The value block of an unknown parameter has no known length: the
    // rest of the chunk cannot be read.
    if (p == nullptr) {
      // `missing` has already brought up the same message above, so the user sees it once per
      // import.
      if (apply && owner_ && !missing) owner_->ShowMessage("Some parameters could not be loaded");
      return true;
    }
    // An empty range reads the block and keeps none of it.
    if (apply)
      p->SerializeValues(ar, static_cast<int>(first), last);
    else
      p->SerializeValues(ar, 0, -1);
  }
  if (!current_only) {
    const int stored = ReadTrailer(ar);
    if (current_program != nullptr) *current_program = stored;
  }
  return true;
}

bool CPatchManager::ImportParameterTexts(CArchive& ar, int32_t tag, int32_t n,
                                         const std::vector<int32_t>& ids,
                                         const std::vector<CString>& stored_names, int64_t first,
                                         int64_t count, bool apply) {
  std::vector<generic_parameter*> list =
      owner_ ? owner_->GetSortedParameters() : std::vector<generic_parameter*>{};
  auto matches = [&](generic_parameter* p, int32_t j) {
    if (tag == kChunkTagByName)
      return p->GetName().str() == stored_names[static_cast<std::size_t>(j)].str();
    return p->GetPersistentId() == ids[static_cast<std::size_t>(j)];
  };
  bool missing = false;
  // The place in the list where the next match is expected. Chunk and list normally run in the
  // same order, so one comparison is mostly enough; on a mismatch the whole list is searched. With
  // A, B, C, D in the list and A, C, D stored, C is found by search and moves the cursor to D,
  // which then matches at once. Two parameters with equal names or ids next to each other are
  // taken in turn, not the first one twice.
  std::size_t cursor = 0;
  // Each text takes at least one length byte. Both factors are below 2^31, so the 64-bit product
  // cannot overflow.
  ar.CheckBytesLeft(static_cast<ULONGLONG>(n) * static_cast<ULONGLONG>(count));
  for (int32_t j = 0; j < n; ++j) {
    generic_parameter* taken = nullptr;
    if (!list.empty()) {
      const std::size_t c = cursor < list.size() ? cursor : 0;
      generic_parameter* candidate = list[c];
      cursor = c + 1;
      if (tag == kChunkTagByPosition || matches(candidate, j)) {
        taken = candidate;
      } else {
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (matches(list[i], j)) {
            taken = list[i];
            cursor = i + 1;
            break;
          }
        }
      }
    }
    // The texts of an unmatched parameter are still read below, since the next parameter's texts
    // follow them directly.
    if (taken == nullptr) missing = true;
    auto* holder = dynamic_cast<ProgramValueHolder*>(taken);
    for (int64_t i = 0; i < count; ++i) {
      const CString text = ar.ReadCString();
      const int64_t k = first + i;
      if (!apply || taken == nullptr || k >= kProgramCount || taken->IsOutput()) continue;
      if (holder) {
        holder->SetPatchValueText(static_cast<int>(k), text);
      } else {
        // There is one value for all programs here, so each text replaces the one before and the
        // last program within range decides.
        taken->SetValueText(text);
      }
    }
  }
  return missing;
}

std::vector<uint8_t> CPatchManager::ExportChunk(bool current_only) {
  // Sized for the chunk at once (texts counted at one byte, values at four):
  // fresh memory is expensive to grow into and copy.
  const std::size_t programs = current_only ? 1 : kProgramCount;
  const std::size_t n = StoredParameters(owner_).size();
  // With 10 container parameters and 5 patch parameters a bank gives 16 + 60 + 1408 + 2580 = 4064
  // bytes. This is only a starting size, and longer texts may exceed it.
  const std::size_t estimate = 16 + 4 * (n + parameters_.size()) + programs * (1 + n) +
                               parameters_.size() * (4 + 4 * programs);
  CMemFile file(static_cast<UINT>(std::min<std::size_t>(estimate, 1u << 28)));
  {
    CArchive ar(&file, CArchive::store);
    ExportBank(ar, current_only);
    // Closing flushes what the archive still buffers into the file, so it must come before Detach
    // takes the bytes.
    ar.Close();
  }
  return file.Detach();
}

bool CPatchManager::ImportChunk(const void* data, std::size_t size, bool current_only,
                                std::string* problem, int* current_program) {
  const auto refuse = [&](const std::string& why) {
    if (problem != nullptr) *problem = why;
    return false;
  };
  if (data == nullptr || size > 0x7FFFFFFF) return refuse("too large");
  // First a reading pass that changes nothing, then the same bytes again
  // applied: a program change cut short is worse than none.
  for (const bool apply : {false, true}) {
    try {
      // A new file and archive for each pass, so both start at the first byte.
      CMemFile file(static_cast<const BYTE*>(data), static_cast<UINT>(size));
      CArchive ar(&file, CArchive::load);
      const bool known = ImportBank(ar, current_only, apply, current_program);
      ar.Close();
      // An unknown form is found in the checking pass, before anything has been applied.
      if (!known) return refuse("not in this plug-in's format");
    } catch (const CArchiveException& e) {
      // A trailer that ends inside its tag is reported as "cut short", and one with an impossible
      // length as "damaged".
      return refuse(e.m_cause == CArchiveException::endOfFile ? "cut short" : "damaged");
    } catch (const CException&) {
      return refuse("damaged");
    }
  }
  return true;
}
