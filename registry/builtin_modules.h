// The built-in module types: the legacy table (registered by the registry's
// constructor, position = old type number), the types registered through the
// full constructor, and the types registered from records. Rows name the
// classes their creators make; class_bindings resolves the names of the
// classes built so far. A row whose class is not bound yet has no creator:
// its DSP object (or document object) is null.
#pragma once

#include <cstdint>
#include <span>

#include "registry/module_registration.h"

class Module_Registry;

struct builtin_module_row {
  const char* id;
  int old_type_number;  // -1 none; legacy rows use their position instead
  uint32_t flags;       // as the registry holds them
  int name_string_id;
  int group_string_id;
  const char* doc_class;  // "CUG": the generic document module
  const char* dsp_class;  // null: the type has no DSP half
};

struct builtin_record_row {
  builtin_module_row type;
  const pin_registration* pins;
  int pin_count;
};

// Positions 0 to 45: position 0 and 10 have an empty id, 45 holds "***".
std::span<const builtin_module_row> LegacyModuleRows();
std::span<const builtin_module_row> FullModuleRows();
std::span<const builtin_record_row> RecordModuleRows();

// The registry constructor's part: positions 1 to 44.
void RegisterLegacyModules(Module_Registry& registry);
// Every other built-in type, after the legacy table.
void RegisterBuiltinModules(Module_Registry& registry);
