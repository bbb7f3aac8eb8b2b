// Both delivered add-on libraries export exactly `main`.
#include <gtest/gtest.h>

#include "addons/addon_test_host.h"
#include "support/elf_exports.h"

// Reads the export table of each built library from its ELF file and compares the whole name list,
// so an extra visible symbol fails too.
TEST(AddonLibraries, ExportOnlyMain) {
  for (const char* file : {"rms_detector.mvp", "notetrack_cv.mvp"}) {
    const mvtest::ElfExports exports = mvtest::readElfExportsFromFile(mvtest::BuiltLibrary(file));
    ASSERT_TRUE(exports.ok) << file << ": " << exports.error;
    EXPECT_EQ(exports.names, std::vector<std::string>{"main"}) << file;
  }
}
