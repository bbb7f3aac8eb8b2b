// The dynamic exports of a shared library, read from its ELF .dynsym with
// every offset and size checked against the file, so tests can assert that
// a plug-in exports exactly its entry points. x86-64 (ELF64, little-endian).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mvtest {

struct ElfExports {
  bool ok = false;
  std::string error;               // why the file was refused, when !ok
  std::vector<std::string> names;  // sorted, each once
};

// Symbols the library defines with global, weak or unique binding and
// default or protected visibility.
ElfExports readElfExports(const unsigned char* data, std::size_t size);
ElfExports readElfExportsFromFile(const std::string& path);

}  // namespace mvtest
