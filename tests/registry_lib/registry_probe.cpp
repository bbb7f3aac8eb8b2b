// Registers, while it loads, one module type named after its own file
// ("Probe <file name>"), so two copies under different names each hold a
// type the other lacks. Exports a few C entries for the test to look inside.
#include <string>

#include "platform/win/module_path.h"
#include "registry/module_registry.h"

namespace {

CDocOb* NoDocObject(Module_Info*) { return nullptr; }

const std::string& ProbeId() {
  static const std::string id = "Probe " + ModuleBaseName(GetOwnModulePath());
  return id;
}

const bool registered_at_load = [] {
  const module_registration record{0,     ProbeId().c_str(), 0, 0, &NoDocObject, nullptr,
                                   0x100, nullptr,           0};
  return GetModuleRegistry().RegisterStatic(record);
}();

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT const void* probe_registry() { return &GetModuleRegistry(); }

PROBE_EXPORT int probe_registered_at_load() { return registered_at_load ? 1 : 0; }

PROBE_EXPORT int probe_has_type(const char* id) {
  return GetModuleRegistry().FindModule(id) != nullptr;
}

PROBE_EXPORT int probe_type_count() { return static_cast<int>(GetModuleRegistry().Types().size()); }
