// Own module path through dladdr. Each shared library that links this code
// gets its own copy (hidden visibility), so the answer is that library's file.
#include "platform/win/module_path.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace {

void AnchorInThisModule() {}

}  // namespace

std::string GetOwnModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&AnchorInThisModule), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  // The main program may be reported by the name it was started with.
  if (!path.empty() && path.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> full(realpath(path.c_str(), nullptr), &std::free);
    if (full) path = full.get();
  }
  return path;
}

std::string ModuleFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ModuleBaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
