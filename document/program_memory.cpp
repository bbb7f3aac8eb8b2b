// PatchManagerMemory: a container's program interface over its patch memory.
#include "document/program_memory.h"

#include "params/patch_manager.h"

// Puts program-number checks in front of the patch manager: setting a program or a program name
// with a number out of range reports false and leaves the manager untouched. Whichever constructor
// runs, manager_ ends up owning the CPatchManager.
PatchManagerMemory::PatchManagerMemory() : manager_(std::make_unique<CPatchManager>()) {}
PatchManagerMemory::PatchManagerMemory(CPatchManager* manager) : manager_(manager) {}
PatchManagerMemory::~PatchManagerMemory() = default;

int PatchManagerMemory::GetProgram() const { return manager_->GetProgram(); }

bool PatchManagerMemory::SetProgram(int program) {
  if (!IsValidProgram(program)) return false;
  manager_->SetProgram(program);
  return true;
}

CString PatchManagerMemory::GetProgramName(int index) const {
  // Replaced before the range check, so the current program's number is checked like any other
  // index.
  if (index == -1) index = manager_->GetProgram();
  return IsValidProgram(index) ? CString(manager_->GetProgramName(index)) : CString();
}

bool PatchManagerMemory::SetProgramName(int index, const CString& name) {
  if (index == -1) index = manager_->GetProgram();
  if (!IsValidProgram(index)) return false;
  manager_->SetProgramName(name.str(), index);
  return true;
}

void PatchManagerMemory::CopyProgram(int first, int last) { manager_->CopyProgram(first, last); }
