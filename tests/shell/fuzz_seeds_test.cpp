// The seeds of the whole-document fuzz target are documents the docwriter
// writes at a few format versions, with an embedded file and a skins block
// in the form the fuzz target's skins reader takes (a count, then texts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "shell_test_util.h"

using namespace shelltest;

namespace {

TEST(FuzzSeeds, WholeDocumentsMatchWhatTheDocwriterWrites) {
  const std::string dir = std::string(MV_SOURCE_DIR) + "/tests/fuzz/corpus/document_header/";
  const bool update = std::getenv("MV_UPDATE_FUZZ_SEEDS") != nullptr;
  docwriter::DocHeader header;
  header.files.push_back({"Bass.wav", {'R', 'I', 'F', 'F'}});
  header.unique_id = "MvSy";
  header.vendor = "Vendor";
  header.skins_word = 1;
  header.skins = [](docwriter::ArchiveWriter& w) { w.Int32(1).String("default"); };
  for (int v : {9, 60, 83, 94000, 95710}) {
    const std::vector<uint8_t> bytes = SampleDocument(v, header);
    const std::string path = dir + "document_" + std::to_string(v) + ".bin";
    if (update) WriteFile(path, bytes);
    EXPECT_EQ(ReadFile(path), bytes) << path << " is out of date; run with MV_UPDATE_FUZZ_SEEDS=1";
  }
}

}  // namespace
