// CPatchManager: the program memory ("patch memory") of a container: the
// current program (0..127), the names of programs, and the patch
// parameters that keep one value per program for plugs of the container's
// modules. It reads its document record, switches and copies programs,
// starts the DSP side of the program memory, and moves the programs to and
// from the host as a chunk.
//
// The host chunk (all integers little-endian, texts in the archive's
// string form; P = 128 for a bank, 1 for one program; N container
// parameters; M patch parameters):
//   int32 tag 0xD00CB | int32 N | int32 M | N x int32 persistent id |
//   M x int32 handle (ascending) | int32 P | P program names |
//   for each container parameter: P value texts |
//   for each patch parameter: int32 P, then P values in its own form.
// Older chunks (read only): 0xD00CA without M and the patch-parameter part;
// 0xD00BA without ids (matched by position); 0xD00FA with names in place
// of ids.
//
// GUI thread only (the host calls getChunk and setChunk there).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/queues/ui_msg_target.h"
#include "params/generic_parameter.h"
#include "params/patch_parameter.h"
#include "platform/mfc/afx.h"

class MvAudioMaster;
class ug_container;
class vst_parameter;

// What the patch memory needs of the container that owns it.
class PatchMemoryOwner {
 public:
  virtual ~PatchMemoryOwner() = default;
  // The scheduler while the engine runs (the container has its DSP object
  // and that has a scheduler); null otherwise.
  virtual MvAudioMaster* GetRunningAudioMaster() = 0;
  // The container's parameters in the chunk's order: inputs before
  // outputs, each kind by name in byte order.
  virtual std::vector<generic_parameter*> GetSortedParameters() = 0;
  // A message box with an OK button (never blocks the host).
  virtual void ShowMessage(const CString& text) = 0;
};

// A container parameter that keeps a value per program (a panel control).
class ProgramValueHolder {
 public:
  virtual ~ProgramValueHolder() = default;
  virtual CString GetReadoutText(int program) = 0;
  virtual void SetPatchValueText(int program, const CString& text) = 0;
};

constexpr int32_t kChunkTag = 0xD00CB;
constexpr int32_t kChunkTagNoPatchParameters = 0xD00CA;
constexpr int32_t kChunkTagByPosition = 0xD00BA;
constexpr int32_t kChunkTagByName = 0xD00FA;
// A bank chunk ends with a trailer after its patch-parameter part: the tag,
// an int32 byte count (4 in this version), then the current program (int32);
// later versions may append fields inside the count, which this one skips.
// Older readers stop before the trailer; older banks lack it and load as
// before; bytes after a bank that do not begin with the tag (a host's
// padding) are ignored.
constexpr int32_t kChunkFieldCurrentProgram = 0x676F7270;  // "prog"

class CPatchManager : public CObject, public ui_msg_target {
  DECLARE_SERIAL(CPatchManager)

 public:
  CPatchManager();
  ~CPatchManager() override;

  // The document record, loading or storing.
  void Serialize(CArchive& ar) override;

  int GetProgram() const { return program_; }
  // Programs outside 0..127 are ignored; the current one changes nothing.
  void SetProgram(int program);
  // Copies the current program into first..last (limited to 0..127).
  void CopyProgram(int first, int last);

  PatchParameter_base* FindParameter(int handle) const;
  PatchParameter_base* FindParameterByPlug(const PatchPlug* plug) const;
  int NextFreeHandle() const;
  // Takes ownership. Keeps the parameter's handle when it is free.
  void AddParameter(PatchParameter_base* parameter);
  void RemoveParametersOf(const PatchModule* module);
  // The plug's patch parameter, made by its data type (0, 1 or 6; null for
  // others), bound to the plug's variable.
  PatchParameter_base* GetOrCreateParameter(PatchPlug* plug, int index);
  const std::map<int, PatchParameter_base*>& Parameters() const { return parameters_; }

  // -1 means the current program.
  std::string GetProgramName(int program = -1) const;
  void SetProgramName(const std::string& name, int program = -1);

  // Sends one "init" per patch parameter (ascending handles) to the DSP
  // patch memory registered under this manager's handle.
  void SendInitMessages(MvAudioMaster& master);
  // Engine build: gives the DSP container a patch memory of its own under
  // this manager's handle, then sends it the "init" messages through the
  // container's scheduler. Nothing without a scheduler.
  void CreateDspPatchManager(ug_container* container);
  // Appends one host adaptor per patch parameter that is not hidden.
  void CreateVstParameters(std::vector<vst_parameter*>& list);

  // The chunk through an archive. ImportBank lets archive errors through
  // (a chunk that ends early) and answers false for a chunk of another
  // form (nothing read past its tag). Without `apply` it only reads the
  // chunk and changes nothing: a check that every part of it is there.
  // Output parameters (meters) are readings, not state: a chunk leaves
  // them out, and stored readings of older chunks are read and dropped.
  // A bank stores the current program; ImportBank hands it to
  // `current_program` (-1 when the chunk has none) and leaves selecting it
  // to the caller, whose program change reaches more than the patch memory.
  void ExportBank(CArchive& ar, bool current_only);
  bool ImportBank(CArchive& ar, bool current_only, bool apply = true,
                  int* current_program = nullptr);
  // The same over bytes. ImportChunk reads the whole chunk before it
  // applies any of it, so a refused chunk changes nothing; it answers false
  // then, with the reason in `problem` when given.
  std::vector<uint8_t> ExportChunk(bool current_only);
  bool ImportChunk(const void* data, std::size_t size, bool current_only,
                   std::string* problem = nullptr, int* current_program = nullptr);

  PatchMemoryOwner* GetOwner() const { return owner_; }
  void SetOwner(PatchMemoryOwner* owner) { owner_ = owner; }

 private:
  // ImportBank's value texts: `n` stored parameters (by persistent id in
  // `ids`, by name in `names`, or by position, as `tag` says), `count`
  // programs from `first`. Answers whether a stored parameter has no match.
  bool ImportParameterTexts(CArchive& ar, int32_t tag, int32_t n, const std::vector<int32_t>& ids,
                            const std::vector<CString>& names, int64_t first, int64_t count,
                            bool apply);

  int program_ = 0;
  std::map<int, std::string> names_;
  std::map<int, PatchParameter_base*> parameters_;
  PatchMemoryOwner* owner_ = nullptr;
};

// Forces the linker to keep the serial class registration.
void LinkPatchManagerClass();
