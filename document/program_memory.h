// What a container needs of its program memory: the current program and
// the program names. The patch memory of the parameter model implements it
// with the values of every patch parameter; ProgramNames keeps only the
// names and the current program, for containers whose documents store no
// patch memory record. Program numbers from documents and hosts are
// checked here: an index outside 0..kProgramCount-1 changes nothing.
// GUI thread only.
#pragma once

#include <array>

#include "platform/mfc/cstring.h"

constexpr int kProgramCount = 128;

class ProgramMemory {
public:
  virtual ~ProgramMemory() = default;
  virtual int GetProgram() const = 0;
  // False (and nothing changes) for a program outside the range.
  virtual bool SetProgram(int program) = 0;
  // -1 names the current program; an index outside the range gives "".
  virtual CString GetProgramName(int index) const = 0;
  virtual bool SetProgramName(int index, const CString& name) = 0;
};

class ProgramNames : public ProgramMemory {
public:
  ProgramNames();
  int GetProgram() const override { return current_; }
  bool SetProgram(int program) override;
  CString GetProgramName(int index) const override;
  bool SetProgramName(int index, const CString& name) override;

  static bool IsValidProgram(int program) { return program >= 0 && program < kProgramCount; }

private:
  std::array<CString, kProgramCount> names_;
  int current_ = 0;
};
