// The RIFF walker: wanted chunks found by their enclosing form or list type,
// padding, nesting, repeated chunks, and files that lie about their sizes.
#include "platform/riff/riff_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/mfc/file.h"

namespace {

using Bytes = std::vector<BYTE>;

// The helpers build RIFF images byte by byte, so a size can be stored wrongly on purpose, and the
// tests hand them to CRiffFile. AddMatch comes first and registers where a chunk's bytes, record
// count and offset go; OpenFile then checks the outer header and reports the form, and Read walks
// the chunks and fills the targets. Found frees the arrays it receives. RiffSource runs its tests
// over a memory file and a disk file through the same CFile reference.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A chunk with its padding byte; `size` overrides the stored size.
Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1) {
  Bytes b;
  PutTag(b, id);
  // The stored size leaves out the padding: a body of 3 bytes stores 3 but takes 12, with 8 of
  // header and 1 of padding. The parameter is 64 bits wide so that 0xFFFFFFF0 counts as an
  // override and not as a negative number.
  Put32(b, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}
// The type tag belongs to the body, so the stored size is 4 plus the length of the chunks.
Bytes Form(const char* id, const char* type, const Bytes& chunks, int64_t size = -1) {
  Bytes body;
  PutTag(body, type);
  body.insert(body.end(), chunks.begin(), chunks.end());
  return Chunk(id, body, size);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The 0xDEAD values show whether the walker wrote a count or an offset at all. AddMatch gets the
// addresses of these fields, so a Found must stay in place until Read is done.
struct Found {
  BYTE* data = nullptr;
  uint32_t count = 0xDEAD;
  uint32_t offset = 0xDEAD;
  ~Found() { delete[] data; }
  // Takes count as a number of bytes, which holds only when the match was registered with records
  // of one byte.
  std::string Text() const {
    return data ? std::string(reinterpret_cast<char*>(data), count) : "<none>";
  }
};

// A sample bank-like file: an odd-sized chunk before everything, a nested
// list, and "smpl" both inside and outside its list.
Bytes NestedFile() {
  return Form("RIFF", "sfbk",
              Cat({Chunk("junk", {1, 2, 3}), Chunk("smpl", {'o', 'u', 't'}),
                   Form("LIST", "INFO", Chunk("ifil", {'v', '2'})),
                   Form("LIST", "sdta", Cat({Chunk("smpl", {'i', 'n', 's', 'i', 'd', 'e'})}))}));
}

class RiffSource : public ::testing::TestWithParam<bool> {
 protected:
  // The same bytes as a memory file or a disk file.
  CFile& Open(const Bytes& bytes) {
    if (!GetParam()) {
      mem_ = std::make_unique<CMemFile>(bytes.data(), static_cast<UINT>(bytes.size()));
      return *mem_;
    }
    path_ = testing::TempDir() + "riff_" + std::to_string(::getpid()) + ".bin";
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // A second Open in the same test rewrites the file and replaces disk_, which ends the life of
    // the CFile returned before.
    disk_ = std::make_unique<CFile>(path_.c_str(), CFile::modeRead);
    return *disk_;
  }
  void TearDown() override {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  std::unique_ptr<CMemFile> mem_;
  std::unique_ptr<CFile> disk_;
  std::string path_;
};

TEST_P(RiffSource, FindsChunksByEnclosingTypeAcrossPaddingAndLists) {
  const Bytes bytes = NestedFile();
  CRiffFile riff;
  Found inside, info;
  riff.AddMatch({"Samples", "sdta", "smpl", &inside.data, &inside.count, 2, &inside.offset});
  riff.AddMatch({"Version", "INFO", "ifil", &info.data, &info.count, 1, &info.offset});
  uint32_t form = 1;
  // OpenFile returns true on failure, hence the ASSERT_FALSE. The form starts at a wrong value to
  // show that the call writes it.
  ASSERT_FALSE(riff.OpenFile(Open(bytes), form));
  EXPECT_EQ(form, RiffCode("sfbk"));
  EXPECT_FALSE(riff.Read());
  EXPECT_FALSE(riff.Truncated());
  // The "smpl" outside its list is not taken; the one inside is.
  EXPECT_EQ(inside.count, 3u);  // 6 bytes of 2-byte records
  ASSERT_NE(inside.data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inside.data), 6), "inside");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + inside.offset), 6), "inside");
  EXPECT_EQ(info.Text(), "v2");
}

TEST_P(RiffSource, SecondOccurrenceAndLaterRegistrationWin) {
  const Bytes bytes = Form("RIFF", "WAVE", Cat({Chunk("note", {'a'}), Chunk("note", {'b', 'c'})}));
  CRiffFile riff;
  Found first, later;
  riff.AddMatch({"first", "WAVE", "note", &first.data, &first.count, 1, nullptr});
  riff.AddMatch({"later", "WAVE", "note", &later.data, &later.count, 1, &later.offset});
  uint32_t form = 0;
  ASSERT_FALSE(riff.OpenFile(Open(bytes), form));
  riff.Read();
  EXPECT_EQ(first.data, nullptr);
  EXPECT_EQ(first.count, 0xDEADu);
  EXPECT_EQ(later.Text(), "bc");  // the copy of "a" was freed (checked by ASan)
  // The offset points at the body: 12 bytes of RIFF header and form type, 10 for the first note (8
  // of header, 1 of body, 1 of padding) and 8 for the second note's header, so 30.
  EXPECT_EQ(later.offset, 12u + 10u + 8u);
}

TEST_P(RiffSource, ChunkPastItsParentIsCutToTheBytesThere) {
  // "data" claims 4 GB; "fmt " after it must not be reached.
  Bytes chunks = Cat({Chunk("fmt ", {9, 9}), Chunk("data", {1, 2, 3, 4}, 0xFFFFFFF0u)});
  // Both the form and its last chunk claim more than the file holds. Read still delivers the 4
  // bytes present, and Truncated reports the cut.
  const Bytes bytes = Form("RIFF", "WAVE", chunks, 0xFFFFFFFFu);
  CRiffFile riff;
  Found data;
  riff.AddMatch({"Data", "WAVE", "data", &data.data, &data.count, 1, &data.offset});
  uint32_t form = 0;
  ASSERT_FALSE(riff.OpenFile(Open(bytes), form));
  riff.Read();
  EXPECT_TRUE(riff.Truncated());
  EXPECT_EQ(data.count, 4u);
  EXPECT_EQ(data.Text(), std::string("\1\2\3\4", 4));
}

TEST_P(RiffSource, RefusesWhatIsNoRiffFile) {
  // In turn: no bytes, a header cut after 6 bytes, a wrong outer tag, and a RIFF chunk whose
  // 2-byte body is too short for a form type. Each must set the form to 0 and leave nothing for
  // Read to do.
  for (const Bytes& bytes : {Bytes{}, Bytes{'R', 'I', 'F', 'F', 4, 0}, Form("RIFX", "WAVE", {}),
                             Chunk("RIFF", {'W', 'A'})}) {
    CRiffFile riff;
    uint32_t form = 7;
    EXPECT_TRUE(riff.OpenFile(Open(bytes), form));
    EXPECT_EQ(form, 0u);
    EXPECT_FALSE(riff.Read());
  }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, RiffSource, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Disk" : "Memory"; });

TEST(RiffFile, DeepListsAreSkippedNotOverflowed) {
  Bytes inner = Chunk("deep", {'x'});
  for (int i = 0; i < 40; ++i) inner = Form("LIST", "nest", inner);
  // The tail stands after the 40 nested lists, so finding it shows that the walker steps over what
  // it will not enter and goes on behind it.
  const Bytes bytes = Form("RIFF", "TEST", Cat({inner, Chunk("tail", {'t'})}));
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CRiffFile riff;
  Found tail, deep;
  riff.AddMatch({"", "TEST", "tail", &tail.data, &tail.count, 1, nullptr});
  riff.AddMatch({"", "nest", "deep", &deep.data, &deep.count, 1, nullptr});
  uint32_t form = 0;
  ASSERT_FALSE(riff.OpenFile(file, form));
  riff.Read();
  EXPECT_EQ(tail.Text(), "t");
  EXPECT_EQ(deep.data, nullptr);
}

TEST(RiffFile, OpensByPath) {
  CRiffFile riff;
  uint32_t form = 5;
  EXPECT_TRUE(riff.Open("/nonexistent/file.wav", form));
  EXPECT_EQ(form, 0u);
}

}  // namespace
