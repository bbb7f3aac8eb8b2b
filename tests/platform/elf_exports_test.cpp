// The ELF export reader used by the plug-in export checks: right on a real
// library, and a clear refusal (never a crash or overread) on damaged ones.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/elf_exports.h"

namespace {

std::vector<unsigned char> halverBytes() {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tests/plugins/vst_halver.so", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ElfExports, RefusesDamagedFiles) {
  const std::vector<unsigned char> good = halverBytes();
  ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
  ASSERT_TRUE(mvtest::readElfExports(good.data(), good.size()).ok);

  // The section headers sit at the end, so every cut loses them.
  for (std::size_t n = 0; n < good.size(); n += 1 + good.size() / 97) {
    std::vector<unsigned char> cut(good.begin(), good.begin() + n);  // exact size for ASan
    const mvtest::ElfExports r = mvtest::readElfExports(cut.data(), cut.size());
    EXPECT_FALSE(r.ok) << n;
    EXPECT_FALSE(r.error.empty());
  }

  Elf64_Ehdr eh;
  std::memcpy(&eh, good.data(), sizeof eh);
  const auto shdrAt = [&](std::size_t i) { return eh.e_shoff + i * sizeof(Elf64_Shdr); };
  std::size_t dynsym = 0;
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, good.data() + shdrAt(i), sizeof sh);
    if (sh.sh_type == SHT_DYNSYM) dynsym = i;
  }
  ASSERT_NE(dynsym, 0u);

  // Field edits: where, what. Each must be refused.
  const std::size_t sym = shdrAt(dynsym);
  const struct {
    const char* what;
    std::size_t offset;
    std::uint64_t value;
    std::size_t width;
  } edits[] = {
      {"magic", 0, 0x7E, 1},
      {"class", EI_CLASS, ELFCLASS32, 1},
      {"section table offset", offsetof(Elf64_Ehdr, e_shoff), ~std::uint64_t{0} - 8, 8},
      {"section count", offsetof(Elf64_Ehdr, e_shnum), 0xFFFF, 2},
      {"symbol table size", sym + offsetof(Elf64_Shdr, sh_size), std::uint64_t{1} << 40, 8},
      {"symbol table offset", sym + offsetof(Elf64_Shdr, sh_offset), good.size(), 8},
      {"string table link", sym + offsetof(Elf64_Shdr, sh_link), 0xFFFF, 4},
      {"symbol size", sym + offsetof(Elf64_Shdr, sh_entsize), 7, 8},
  };
  for (const auto& e : edits) {
    std::vector<unsigned char> bad = good;
    std::memcpy(bad.data() + e.offset, &e.value, e.width);
    EXPECT_FALSE(mvtest::readElfExports(bad.data(), bad.size()).ok) << e.what;
  }
  EXPECT_FALSE(mvtest::readElfExportsFromFile("/nonexistent/library.so").ok);
}

}  // namespace
