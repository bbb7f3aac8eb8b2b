// Module_Registry: the type map, lookups by id and old type number, and the
// load-time construction of this library's registry.
#include "registry/module_registry.h"

#include <cctype>
#include <climits>

#include "engine/dsp_factory.h"
#include "platform/win/message_sink.h"
#include "registry/builtin_modules.h"
#include "registry/persistent_types.h"
#include "registry/serializable_classes.h"

namespace {

// The number after "BI", read the way atoi reads: leading blanks and a sign,
// digits up to the first non-digit, 0 when nothing is readable. Values
// beyond int saturate (no type has them).
int ReadOldNumber(const std::string& text, size_t from) {
  size_t i = from;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

Module_Registry::Module_Registry() {
  InitFileTypes(std::string());
  RegisterLegacyModules(*this);
}

Module_Registry::~Module_Registry() = default;

bool Module_Registry::RegisterModule(Module_Info* info) {
  std::unique_ptr<Module_Info> owned(info);
  if (!owned) return false;
  std::string id = owned->GetId();
  if (id.empty()) return false;
  auto [it, inserted] = types_.try_emplace(id, nullptr);
  if (inserted) {
    it->second = std::move(owned);
    return true;
  }
  ShowUserMessage("RegisterModule Error. Module found twice. " + id);
  return true;
}

bool Module_Registry::RegisterStatic(const module_registration& record) {
  return RegisterModule(new Module_Info(record));
}

Module_Info* Module_Registry::FindModule(const std::string& id) const {
  if (auto it = types_.find(id); it != types_.end()) return it->second.get();
  if (id.size() >= 2 && id[0] == 'B' && id[1] == 'I') {
    const std::string old_id = FindIdByOldNumber(ReadOldNumber(id, 2));
    if (auto it = types_.find(old_id); it != types_.end()) return it->second.get();
  }
  return nullptr;
}

std::string Module_Registry::FindIdByOldNumber(int n) const {
  for (const auto& [key, info] : types_) {
    if (info->GetOldTypeNumber() == n) return info->GetId();
  }
  return std::string();
}

CDocOb* Module_Registry::CreateDocObject(const std::string& id) const {
  Module_Info* type = FindModule(id);
  return type ? type->CreateDocObject() : nullptr;
}

// The engine's creation hook: the DSP object of the type with exactly this
// id ("BI<n>" names are a document form, not one the engine uses).
ug_base* CreateDspObjectOfType(const std::string& id) {
  const auto& types = GetModuleRegistry().Types();
  auto it = types.find(id);
  return it != types.end() ? it->second->CreateDspObject() : nullptr;
}

Module_Registry& GetModuleRegistry() {
  static Module_Registry registry;
  static const bool builtins_registered = (RegisterBuiltinModules(registry), true);
  (void)builtins_registered;
  return registry;
}

namespace {

// Load-time registration: runs among the library's static initialisers,
// on the loading thread, before any instance exists.
const bool g_registered_at_load = [] {
  RegisterSerializableClasses();
  GetModuleRegistry();
  RegisterPersistentFactories();
  SetDspCreationHook(&CreateDspObjectOfType);
  return true;
}();

}  // namespace
