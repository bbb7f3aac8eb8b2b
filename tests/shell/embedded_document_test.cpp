// The plug-in's document read from its own library: the scrambled section
// added by the embedding tool, else the ".dat" file beside the library.
// A damaged section fails the load with a message and never falls back.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/document_version.h"
#include "shell/moduvane_app.h"
#include "shell/moduvane_doc.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}

// Offset of the section header of `name` in an ELF64 image.
size_t SectionHeaderOffset(const std::vector<uint8_t>& elf, const char* name) {
  const uint64_t table = Le64(&elf[0x28]);
  const uint16_t count = static_cast<uint16_t>(elf[0x3C] | (elf[0x3D] << 8));
  const uint16_t names = static_cast<uint16_t>(elf[0x3E] | (elf[0x3F] << 8));
  const uint64_t names_offset = Le64(&elf[table + names * 64u + 0x18]);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t header = table + i * 64u;
    uint32_t name_index = 0;
    std::memcpy(&name_index, &elf[header], 4);
    if (std::strcmp(reinterpret_cast<const char*>(&elf[names_offset + name_index]), name) == 0)
      return header;
  }
  return 0;
}

struct LoadResult {
  bool ok = false;
  std::string summary;
  std::vector<std::string> messages;
};

LoadResult Load(const std::string& library) {
  MessageCapture capture;
  CModuvaneDocVST doc(nullptr);
  LoadResult r;
  r.ok = doc.LoadEmbedded(library);
  r.summary = Summary(doc.GetTopContainer());
  r.messages = capture.messages;
  EXPECT_EQ(GetDocumentVersion(), 95710);
  return r;
}

class EmbeddedDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Exists(TestLibraryPath())) << TestLibraryPath();
    ASSERT_TRUE(Exists(EmbedToolPath())) << EmbedToolPath();
  }
  TempDir dir;
};

TEST_F(EmbeddedDocument, SectionAndDatFileGiveTheSameTree) {
  const std::vector<uint8_t> doc = SampleDocument(95710);
  const std::string embedded = dir / "synth.so";
  ASSERT_TRUE(Embed(TestLibraryPath(), doc, embedded, dir.path()));
  // A ".dat" beside a library with a section is not read.
  WriteFile(dir / "synth.dat", {1, 2, 3});

  const std::string plain = dir / "plain.so";
  WriteFile(plain, ReadFile(TestLibraryPath()));
  WriteFile(dir / "plain.dat", doc);

  const LoadResult from_section = Load(embedded);
  const LoadResult from_dat = Load(plain);
  ASSERT_TRUE(from_section.ok) << (from_section.messages.empty() ? "" : from_section.messages[0]);
  ASSERT_TRUE(from_dat.ok);
  EXPECT_EQ(from_section.summary, "[Root Level [Synth Amp wires=0] wires=1]");
  EXPECT_EQ(from_section.summary, from_dat.summary);
  EXPECT_TRUE(from_section.messages.empty());
}

TEST_F(EmbeddedDocument, NoSectionAndNoDatFile) {
  const std::string plain = dir / "my.synth.so";
  WriteFile(plain, ReadFile(TestLibraryPath()));
  const LoadResult r = Load(plain);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0],
            "my.synth: Can't find plugin data file. (" + dir.path() + "/my.synth.dat)");
}

// Bad offsets or sizes in the section table, and truncated or garbage
// documents inside a sound section, fail with a message; the ".dat" file
// beside the library is not read instead.
TEST_F(EmbeddedDocument, DamagedSectionFailsWithoutFallback) {
  const std::vector<uint8_t> doc = SampleDocument(95710);
  const std::string good = dir / "good.so";
  ASSERT_TRUE(Embed(TestLibraryPath(), doc, good, dir.path()));
  const std::vector<uint8_t> image = ReadFile(good);
  const size_t header = SectionHeaderOffset(image, ".mv1.165");
  ASSERT_NE(header, 0u);

  struct Case {
    const char* name;
    size_t field;  // offset inside the section header
    uint64_t value;
  };
  const Case cases[] = {
      {"offset past the end", 0x18, image.size() + 16},
      {"size past the end", 0x20, image.size()},
      {"huge size", 0x20, ~uint64_t{0} - 4},
      {"huge offset", 0x18, ~uint64_t{0} - 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = image;
    std::memcpy(&bad[header + c.field], &c.value, 8);
    const std::string lib = dir / "bad.so";
    WriteFile(lib, bad);
    WriteFile(dir / "bad.dat", doc);
    const LoadResult r = Load(lib);
    EXPECT_FALSE(r.ok) << c.name;
    ASSERT_EQ(r.messages.size(), 1u) << c.name;
    EXPECT_EQ(r.messages[0].rfind("bad: Can't read the plugin's embedded document.", 0), 0u)
        << r.messages[0];
  }
  // A section table that points outside the file.
  {
    std::vector<uint8_t> bad = image;
    const uint64_t table = image.size() - 8;
    std::memcpy(&bad[0x28], &table, 8);
    WriteFile(dir / "bad.so", bad);
    const LoadResult r = Load(dir / "bad.so");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages.size(), 1u);
  }
  // Documents that are cut short or garbage.
  const std::vector<std::vector<uint8_t>> documents = {
      std::vector<uint8_t>(doc.begin(), doc.begin() + static_cast<std::ptrdiff_t>(doc.size() / 2)),
      std::vector<uint8_t>(doc.begin(), doc.begin() + 3),
      std::vector<uint8_t>(200, 0xA5),
  };
  for (const auto& broken : documents) {
    ASSERT_TRUE(Embed(TestLibraryPath(), broken, dir / "broken.so", dir.path()));
    WriteFile(dir / "broken.dat", doc);
    const LoadResult r = Load(dir / "broken.so");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].rfind("broken: Can't load the plugin's document.", 0), 0u)
        << r.messages[0];
    EXPECT_EQ(r.summary, "<none>");
  }
}

// The application's start-up loads the document of the library it is
// given and finds the plug-in container.
TEST_F(EmbeddedDocument, ApplicationStartUp) {
  ASSERT_TRUE(Embed(TestLibraryPath(), SampleDocument(95710), dir / "synth.so", dir.path()));
  CModuvaneAppVST app;
  ASSERT_TRUE(app.InitInstance(dir / "synth.so"));
  EXPECT_EQ(app.GetVendorText().str(), "Tarnwick");
  ASSERT_NE(app.GetPluginContainer(), nullptr);
  EXPECT_EQ(app.GetPluginContainer()->GetTitle().str(), "Synth");
  EXPECT_EQ(app.GetDataFolder(), dir.path() + "/synth/");
  EXPECT_EQ(app.GetProgramFolder().str(), dir.path() + "/");
  EXPECT_TRUE(app.IsGuiThread());

  MessageCapture capture;
  CModuvaneAppVST missing;
  EXPECT_FALSE(missing.InitInstance(dir / "none.so"));
  EXPECT_EQ(missing.GetPluginContainer(), nullptr);
}

}  // namespace
