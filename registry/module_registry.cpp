// Module_Registry: the type map, lookups by id and old type number, and the
// load-time construction of this library's registry.
#include "registry/module_registry.h"

#include <cctype>
#include <climits>
#include <utility>

#include "platform/win/library.h"
#include "platform/win/message_sink.h"
#include "registry/addons/module_info_plugin.h"
#include "registry/builtin_modules.h"

namespace {

// The number after "BI", read the way atoi reads: leading blanks and a sign,
// digits up to the first non-digit, 0 when nothing is readable. Values
// beyond int saturate (no type has them).
int ReadOldNumber(const std::string& text, size_t from) {
  size_t i = from;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Steps past either sign but notes only the minus, so "BI+7" reads as 7 and "BI-7" as -7.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value is at most INT_MAX before the next multiplication and
    // cannot overflow a long long.
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

// Runs while GetModuleRegistry is still initialising its static, so nothing called from here may
// call GetModuleRegistry again.
Module_Registry::Module_Registry() {
  InitFileTypes(std::string());
  RegisterLegacyModules(*this);
}

Module_Registry::~Module_Registry() = default;

// Takes ownership of info in every case. A refused or duplicate entry is deleted on return, so the
// caller must not use the pointer afterwards. False means a null entry or an empty id; a duplicate
// keeps the first entry, shows a message and still returns true.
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

int Module_Registry::ScanFile(const std::string& folder_text, const std::string& file_name,
                              const std::string& full_path, const std::string& shown_path) {
  const std::string& shown = shown_path.empty() ? full_path : shown_path;
  const size_t dot = file_name.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "a.mvp/tool" has no extension and is
  // passed over.
  const size_t slash = file_name.find_last_of("/\\");
  std::string extension;
  if (dot != std::string::npos && (slash == std::string::npos || slash < dot))
    extension = file_name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != "mvp" && extension != "mvm") return 0;

  std::string error;
  const LibraryHandle library = OpenLibrary(full_path, error);
  if (library == nullptr) {
    ShowUserMessage("Can't load MV Plugin(" + ShowLibraryPath(error, full_path, shown) + "). (" +
                    shown + ").");
    return 0;
  }
  using GetModulePropertiesFn = int32_t (*)(int32_t, ModuleProperties*);
  auto get_properties = FindLibraryFunction<GetModulePropertiesFn>(library, "getModuleProperties");
  // A library offering more modules than this is not believed.
  constexpr int kMaxModulesPerFile = 256;
  // A library without the getModuleProperties export counts as one module. With the export,
  // indexes are tried from 0 until the call returns 0, each with a freshly cleared record.
  int module_count = 1;
  if (get_properties != nullptr) {
    module_count = 0;
    for (ModuleProperties record{};
         module_count < kMaxModulesPerFile && get_properties(module_count, &record) != 0;
         record = ModuleProperties{})
      ++module_count;
  }
  const std::string base_name = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  int registered = 0;
  // The types' refusals: one message for the file.
  std::string refusal;
  int refused = 0;
  bool reported_twice = false;
  for (int i = 0; i < module_count; ++i) {
    auto type =
        std::make_unique<Module_Info_Plugin>(full_path, base_name, folder_text, MI_STRUCTURE_VIEW,
                                             static_cast<int>(types_.size()), i, shown, true);
    const std::string id = type->GetId();
    if (id.empty()) {
      if (!type->Refusal().empty()) {
        if (refused++ == 0) refusal = type->Refusal();
      }
      continue;
    }
    if (auto it = types_.find(id); it != types_.end()) {
      const auto* other = dynamic_cast<const Module_Info_Plugin*>(it->second.get());
      // Reports a clash only with an add-on type from another path, and once per file. A clash
      // with a built-in type, or with the same file scanned again, is passed over silently; the
      // earlier entry stays in each case.
      if (other != nullptr && other->GetDllPath() != full_path &&
          !std::exchange(reported_twice, true))
        ShowUserMessage("Module FOUND TWICE!, only one loaded\n" + shown + "\n" +
                        other->GetDllPath());
      continue;
    }
    types_.emplace(id, std::move(type));
    ++registered;
  }
  if (refused > 1)
    refusal += " " + std::to_string(refused) + " of its " + std::to_string(module_count) +
               " modules refused.";
  if (refused > 0) ShowUserMessage(refusal);
  return registered;
}

// One library can supply several types, so the loop goes on after a match. Paths are compared as
// exact text.
void Module_Registry::MoveLibraryPath(const std::string& old_path, const std::string& new_path) {
  for (auto& [id, info] : types_) {
    if (auto* plugin = dynamic_cast<Module_Info_Plugin*>(info.get());
        plugin != nullptr && plugin->GetDllPath() == old_path)
      plugin->SetDllPath(new_path);
  }
}

// Built-in types fail the cast and stay. Erasing destroys the type, so a Module_Info pointer
// obtained earlier for a dropped id dangles.
void Module_Registry::DropAddonTypesOtherThan(const std::set<std::string>& kept) {
  std::erase_if(types_, [&](const auto& entry) {
    return dynamic_cast<const Module_Info_Plugin*>(entry.second.get()) != nullptr &&
           !kept.contains(entry.first);
  });
}

bool Module_Registry::RegisterStatic(const module_registration& record) {
  return RegisterModule(new Module_Info(record));
}

Module_Info* Module_Registry::FindModule(const std::string& id) const {
  if (auto it = types_.find(id); it != types_.end()) return it->second.get();
  if (id.size() >= 2 && id[0] == 'B' && id[1] == 'I') {
    // The exact id was tried first, so a type whose real id starts with "BI" wins over this
    // reading. "BI12" becomes old number 12, then the id of the type holding it. If none does, the
    // id comes back empty and finds nothing, as empty ids are never registered.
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

// Null means either an unknown id or a type that made no object; the caller cannot tell which.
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
  // A second static runs this once, after the constructor has entered the legacy types, so a
  // legacy type wins any id clash. The registry is already complete as an object here, but calling
  // GetModuleRegistry from within RegisterBuiltinModules would re-enter this initialiser.
  static const bool builtins_registered = (RegisterBuiltinModules(registry), true);
  (void)builtins_registered;
  return registry;
}
