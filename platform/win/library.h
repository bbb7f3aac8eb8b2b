// Shared libraries loaded at run time: add-on modules, hosted VST 2
// plug-ins, the plug-in under test in mvhost. One way to load (dlopen with
// RTLD_NOW | RTLD_LOCAL), look up and unload, and one form of the loader's
// reason. Loading runs library constructors: never on the audio thread.
#pragma once

#include <memory>
#include <string>

// A loaded library; the last copy to go unloads it.
using LibraryHandle = std::shared_ptr<void>;

enum LibraryOptions : int {
  kLibraryDefault = 0,
  // Stays mapped after the last copy goes (RTLD_NODELETE): for libraries
  // whose dependencies keep what their load-time constructors allocated.
  kLibraryKeepMapped = 1,
};

// Loads `path`; null on failure, with the loader's reason in `error`.
LibraryHandle OpenLibrary(const std::string& path, std::string& error,
                          int options = kLibraryDefault);

// The address `library` exports as `name`, or null.
void* FindLibrarySymbol(const LibraryHandle& library, const char* name);

template <typename Fn>
Fn FindLibraryFunction(const LibraryHandle& library, const char* name) {
  return reinterpret_cast<Fn>(FindLibrarySymbol(library, name));
}

// The loader's reasons name the file it opened: `text` with every `path` in
// it replaced by `shown` (the name the user knows).
std::string ShowLibraryPath(std::string text, const std::string& path, const std::string& shown);
