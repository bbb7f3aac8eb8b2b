// Walks the section header table to the dynamic symbol table and its string
// table. Structures are copied out of the byte buffer (no alignment is
// assumed), and each range is checked before it is read.
#include "support/elf_exports.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace mvtest {
namespace {

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::size_t size) {
  // Subtracting avoids offset + length, which could wrap around for hostile 64-bit values; the
  // first test keeps size - offset from going below zero.
  return offset <= size && length <= size - offset;
}

template <typename T>
T copyOut(const unsigned char* data, std::uint64_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return value;
}

// Builds a fresh result, so names gathered before the refusal are dropped and ok keeps its default
// of false.
ElfExports refuse(const char* why) {
  ElfExports r;
  r.error = why;
  return r;
}

}  // namespace

ElfExports readElfExports(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < sizeof(Elf64_Ehdr)) return refuse("too short for an ELF header");
  const auto eh = copyOut<Elf64_Ehdr>(data, 0);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return refuse("not an ELF file");
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return refuse("not a little-endian ELF64 file");
  if (eh.e_shentsize != sizeof(Elf64_Shdr)) return refuse("unexpected section header size");
  // Widening e_shnum first makes the product 64-bit. This check covers the whole table, so
  // section() below needs only an index less than e_shnum.
  if (!inside(eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr), size))
    return refuse("section header table outside the file");

  auto section = [&](std::uint64_t i) {
    return copyOut<Elf64_Shdr>(data, eh.e_shoff + i * sizeof(Elf64_Shdr));
  };

  ElfExports r;
  bool found = false;
  for (std::uint64_t s = 0; s < eh.e_shnum; ++s) {
    const Elf64_Shdr sym = section(s);
    if (sym.sh_type != SHT_DYNSYM) continue;
    found = true;
    if (sym.sh_entsize != sizeof(Elf64_Sym)) return refuse("unexpected symbol size");
    if (!inside(sym.sh_offset, sym.sh_size, size)) return refuse("symbol table outside the file");
    // For a dynamic symbol table sh_link is the section index of its string table. It has to be in
    // range before section() reads that header.
    if (sym.sh_link >= eh.e_shnum) return refuse("symbol table names no string table");
    const Elf64_Shdr str = section(sym.sh_link);
    if (str.sh_type != SHT_STRTAB) return refuse("symbol table names no string table");
    if (!inside(str.sh_offset, str.sh_size, size)) return refuse("string table outside the file");
    const char* strings = reinterpret_cast<const char*>(data + str.sh_offset);

    const std::uint64_t count = sym.sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is the reserved null symbol.
    for (std::uint64_t i = 1; i < count; ++i) {
      const auto es = copyOut<Elf64_Sym>(data, sym.sh_offset + i * sizeof(Elf64_Sym));
      const unsigned bind = ELF64_ST_BIND(es.st_info);
      const unsigned vis = ELF64_ST_VISIBILITY(es.st_other);
      // An undefined section index marks a symbol the library imports rather than defines.
      if (es.st_shndx == SHN_UNDEF) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
      if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
      if (es.st_name >= str.sh_size) return refuse("symbol name outside the string table");
      const std::size_t room = str.sh_size - es.st_name;
      // The search for the terminator stops at the end of the string table. With a 10-byte table
      // and a name at offset 7, room is 3: "ab" and its zero give 2, while three non-zero bytes
      // give 3, meaning unterminated.
      const std::size_t len = strnlen(strings + es.st_name, room);
      if (len == room) return refuse("symbol name not terminated");
      r.names.emplace_back(strings + es.st_name, len);
    }
  }
  // A file without the table is an error, so ok with an empty list means that the table was read
  // and nothing in it qualified.
  if (!found) return refuse("no dynamic symbol table");
  std::sort(r.names.begin(), r.names.end());
  // unique removes only adjacent duplicates, so the sort must come first.
  r.names.erase(std::unique(r.names.begin(), r.names.end()), r.names.end());
  r.ok = true;
  return r;
}

ElfExports readElfExportsFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse("cannot open the file");
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  // An empty file arrives here with size 0 and is refused by the header length check.
  return readElfExports(bytes.data(), bytes.size());
}

}  // namespace mvtest
