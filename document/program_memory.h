// What a container needs of its program memory: the current program and
// the program names. PatchManagerMemory gives it from the patch memory
// (CPatchManager), which the container owns. Program numbers from documents
// and hosts are checked: an index outside 0..kProgramCount-1 changes
// nothing. GUI thread only.
#pragma once

#include <memory>

#include "params/patch_parameter.h"
#include "platform/mfc/cstring.h"

class CPatchManager;

class ProgramMemory {
 public:
  virtual ~ProgramMemory() = default;
  virtual int GetProgram() const = 0;
  // False (and nothing changes) for a program outside the range.
  virtual bool SetProgram(int program) = 0;
  // -1 names the current program; an index outside the range gives "".
  virtual CString GetProgramName(int index) const = 0;
  virtual bool SetProgramName(int index, const CString& name) = 0;
  virtual void CopyProgram(int first, int last) = 0;
  // The patch memory behind it, or null.
  virtual CPatchManager* GetPatchManager() = 0;

  static bool IsValidProgram(int program) { return program >= 0 && program < kProgramCount; }
};

class PatchManagerMemory : public ProgramMemory {
 public:
  // A new, empty patch memory.
  PatchManagerMemory();
  // Takes ownership of a patch memory read from a document.
  explicit PatchManagerMemory(CPatchManager* manager);
  ~PatchManagerMemory() override;

  int GetProgram() const override;
  bool SetProgram(int program) override;
  CString GetProgramName(int index) const override;
  bool SetProgramName(int index, const CString& name) override;
  void CopyProgram(int first, int last) override;
  CPatchManager* GetPatchManager() override { return manager_.get(); }

 private:
  std::unique_ptr<CPatchManager> manager_;
};
