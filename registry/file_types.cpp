// File types and the data folder of the module registry.
#include "registry/file_types.h"

#include <cctype>

#include "platform/win/module_path.h"
#include "registry/module_registry.h"

namespace {

struct file_type_text {
  const char* extension;
  const char* description;
};

// Row 0 is the fallback of FindFileType. It also hides the second "*" row from that lookup, which
// stops at the first match. The row count must equal kFileTypeCount: missing rows would hold null
// pointers, which InitFileTypes cannot assign to strings.
constexpr file_type_text kFileTypes[kFileTypeCount] = {
    {"*", "default"},       {"wav", "Wave Files"},      {"mv1", "Moduvane Files"},
    {"mid", "MIDI Files"},  {"sf2", "SoundFont Files"}, {"dll", "Plugin"},
    {"fxb", "VST Bank"},    {"fxp", "VST Inst"},        {"bmp", "Image Files"},
    {"png", "Image Files"}, {"*", "Embeddable Files"},  {"", ""},
};

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  // Equal sizes let the loop index both strings with one counter.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string DataFolderForLibrary(const std::string& library_path) {
  return ModuleFolder(library_path) + ModuleBaseName(library_path) + '/';
}

const std::string& GetDataFolder() {
  static const std::string folder = DataFolderForLibrary(GetOwnModulePath());
  return folder;
}

void Module_Registry::InitFileTypes(const std::string& /*program_folder*/) {
  std::call_once(file_types_once_, [this] {
    for (size_t i = 0; i < kFileTypeCount; ++i) {
      file_types_[i].extension = kFileTypes[i].extension;
      file_types_[i].description = kFileTypes[i].description;
      file_types_[i].default_folder = GetDefaultFolder(file_types_[i].extension);
    }
  });
}

std::string Module_Registry::GetDefaultFolder(const std::string& /*extension*/) const {
  return GetDataFolder();
}

const file_type_entry& Module_Registry::FindFileType(const std::string& extension) const {
  for (const auto& entry : file_types_) {
    if (EqualIgnoringCase(entry.extension, extension)) return entry;
  }
  // An unknown extension gets the "default" entry, so callers need no null test. "WAV" finds the
  // "wav" row, but ".wav" with its dot ends up here.
  return file_types_[0];
}
