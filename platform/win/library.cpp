// Run-time library loading; see library.h.
#include "platform/win/library.h"

#include <dlfcn.h>

#include "platform/win/lazy_libraries.h"

LibraryHandle OpenLibrary(const std::string& path, std::string& error, int options) {
  dlerror();
  const int flags = RTLD_NOW | RTLD_LOCAL | ((options & kLibraryKeepMapped) ? RTLD_NODELETE : 0);
  void* handle = dlopen(path.c_str(), flags);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "unknown error";
    return nullptr;
  }
  // Drawing libraries it brought in stay with the plug-in, as if it had
  // loaded them itself: their caches are released at the plug-in's end.
  AdoptLazyLibraries();
  return LibraryHandle(handle, [](void* h) { dlclose(h); });
}

void* FindLibrarySymbol(const LibraryHandle& library, const char* name) {
  return library ? dlsym(library.get(), name) : nullptr;
}

std::string ShowLibraryPath(std::string text, const std::string& path, const std::string& shown) {
  if (path.empty() || path == shown) return text;
  for (size_t at = text.find(path); at != std::string::npos;
       at = text.find(path, at + shown.size()))
    text.replace(at, path.size(), shown);
  return text;
}
