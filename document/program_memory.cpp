// ProgramNames: program names and the current program.
#include "document/program_memory.h"

ProgramNames::ProgramNames() {
  // Programs are shown counted from 1.
  for (int i = 0; i < kProgramCount; ++i) names_[i].Format("Patch %3d", i + 1);
}

bool ProgramNames::SetProgram(int program) {
  if (!IsValidProgram(program)) return false;
  current_ = program;
  return true;
}

CString ProgramNames::GetProgramName(int index) const {
  if (index == -1) index = current_;
  return IsValidProgram(index) ? names_[index] : CString();
}

bool ProgramNames::SetProgramName(int index, const CString& name) {
  if (index == -1) index = current_;
  if (!IsValidProgram(index)) return false;
  names_[index] = name;
  return true;
}
