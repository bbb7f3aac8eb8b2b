// Persistent-parameter factory table and its bindings.
#include "registry/persistent_types.h"

#include <initializer_list>

#include "engine/dsp_patch_manager.h"
#include "params/patch_parameter.h"

namespace {

// Connects parameter type ids with the functions that register their classes.
// RegisterPersistentFactories walks the table in order, asks FindPersistentFactoryBinding for each
// id and runs what it gets; the three functions defined here hand over a class's own kTypeId
// together with a creator function.
constexpr persistent_type_entry kTypes[] = {
    {1, "PersistanceRegister<PatchParameter<CString, MetaData_filename>, 1>"},
    {0, "PersistanceRegister<PatchParameter<short, MetaData_enum>, 0>"},
    {6, "PersistanceRegister<PatchParameter<float, MetaData_float>, 6>"},
    {20, "PersistanceRegister<dsp_patch_parameter<CString, MetaData_filename>, 20>"},
    {21, "PersistanceRegister<dsp_patch_parameter<short, MetaData_enum>, 21>"},
    {22, "PersistanceRegister<dsp_patch_parameter<float, MetaData_float>, 22>"},
};

// Each instantiation is an ordinary function of one common signature, so its address can be
// registered; the new object belongs to the caller.
template <class P>
dsp_patch_parameter_base* MakeDspParameter() {
  return new P();
}

void RegisterDspText() {
  RegisterDspPatchParameterType(dsp_patch_parameter_text::kTypeId,
                                &MakeDspParameter<dsp_patch_parameter_text>);
}
void RegisterDspEnum() {
  RegisterDspPatchParameterType(dsp_patch_parameter_enum::kTypeId,
                                &MakeDspParameter<dsp_patch_parameter_enum>);
}
void RegisterDspFloat() {
  RegisterDspPatchParameterType(dsp_patch_parameter_float::kTypeId,
                                &MakeDspParameter<dsp_patch_parameter_float>);
}

}  // namespace

std::span<const persistent_type_entry> PersistentTypeTable() { return kTypes; }

// The parameter classes built so far: each binding registers
// PersistanceRegister<T, id> with the persistence registry.
PersistentFactoryBinding FindPersistentFactoryBinding(int type_id) {
  struct binding {
    int type_id;
    PersistentFactoryBinding bind;
  };
  const std::initializer_list<binding> built = {
      {1, &RegisterTextPatchParameterType},
      {0, &RegisterEnumPatchParameterType},
      {6, &RegisterFloatPatchParameterType},
      {20, &RegisterDspText},
      {21, &RegisterDspEnum},
      {22, &RegisterDspFloat},
  };
  // The first match wins: id 21 passes 1, 0, 6 and 20 before it yields RegisterDspEnum, and an
  // unlisted id ends in null.
  for (const auto& b : built) {
    if (b.type_id == type_id) return b.bind;
  }
  return nullptr;
}

int RegisterPersistentFactories() {
  int count = 0;
  for (const auto& entry : kTypes) {
    // A null binding is skipped and not counted, so the answer can be lower than the table's
    // length.
    if (PersistentFactoryBinding bind = FindPersistentFactoryBinding(entry.type_id)) {
      bind();
      ++count;
    }
  }
  return count;
}
