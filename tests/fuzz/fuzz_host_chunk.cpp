// Host-chunk reader: any bytes, as a bank or as one program, into a patch
// memory with two panel controls and one parameter of each patch type.
#include <array>
#include <cstddef>
#include <cstdint>

#include "params/patch_manager.h"

namespace {

struct Control : generic_parameter, ProgramValueHolder {
  int id;
  std::array<CString, 128> texts;
  explicit Control(int i) : id(i) {}
  CString GetReadoutText(int p) override { return texts[static_cast<std::size_t>(p < 0 ? 0 : p)]; }
  void SetPatchValueText(int p, const CString& t) override {
    if (p < 0 || p >= 128) __builtin_trap();  // outside the program slots
    texts[static_cast<std::size_t>(p)] = t;
  }
  CString GetUnitLabel() override { return ""; }
  bool UsesPatchMemory() override { return true; }
  bool IsMidiAutomatable() override { return true; }
  bool IsEditable() override { return true; }
  CString GetValueText() override { return texts[0]; }
  void SetValueText(const CString& t) override { texts[0] = t; }
  CString GetName() override { return id == 1 ? "A" : "B"; }
  void SetName(const CString&) override {}
  int GetDataType() override { return datatype::kText; }
  CString GetEnumList() override { return ""; }
  CString GetLabel() override { return ""; }
  CString GetFileExtension() override { return ""; }
  bool IsFileName() override { return false; }
  int GetPersistentId() override { return id; }
};

struct Owner : PatchMemoryOwner {
  std::vector<generic_parameter*> params;
  MvAudioMaster* GetRunningAudioMaster() override { return nullptr; }
  std::vector<generic_parameter*> GetSortedParameters() override { return params; }
  void ShowMessage(const CString&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Control a(1), b(2);
  Owner owner;
  owner.params = {&a, &b};
  CPatchManager manager;
  manager.SetOwner(&owner);
  manager.AddParameter(new EnumPatchParameter(0));
  manager.AddParameter(new TextPatchParameter(CString("x")));
  manager.AddParameter(new FloatPatchParameter(0.5f));
  manager.SetProgram(size % 128);
  int current = 0;
  manager.ImportChunk(data, size, size % 3 == 0, nullptr, &current);
  // A bank's program field names a program slot or nothing (-1).
  if (current < -1 || current >= 128) __builtin_trap();
  return 0;
}
