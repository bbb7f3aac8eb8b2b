// Opaque-chunk program and bank files: layout, round trip, refusals, and
// saving that never empties an existing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "doc_test_util.h"
#include "document/ug_with_patches.h"

namespace {

namespace fs = std::filesystem;

// Stands in for a real plug-in module. GetChunk hands out the bytes a test put into program_bytes
// or bank_bytes, and SetChunk records what came back and how often, so a test can tell both which
// bytes crossed the file code and whether a refused file ever reached the module.
class FxModule : public CUG_with_patches {
 public:
  int32_t GetUniqueID() override { return id; }
  size_t GetChunk(const uint8_t** data, bool program) override {
    // The pointer handed out points into chunk_buffer_, so it holds only until the next GetChunk
    // call assigns the buffer again. An empty source vector gives size 0, which the save test uses
    // for a plug-in with nothing to store.
    chunk_buffer_ = program ? program_bytes : bank_bytes;
    *data = chunk_buffer_.data();
    return chunk_buffer_.size();
  }
  int SetChunk(const uint8_t* data, size_t size, bool program) override {
    received.assign(data, data + size);
    received_program = program;
    ++set_calls;
    return 0;
  }
  CString GetCurrentProgramName() override { return name; }
  void SetCurrentProgramName(const CString& n) override { name = n; }

  // The first letter sits in the top byte, giving 0x54655374, so the id written big-endian reads
  // "TeSt" in the file and in the messages.
  int32_t id = ('T' << 24) | ('e' << 16) | ('S' << 8) | 't';
  // The two chunks differ in length, 3 and 5 bytes, so the file size alone shows which of them was
  // saved.
  std::vector<uint8_t> program_bytes{1, 2, 3};
  std::vector<uint8_t> bank_bytes{9, 8, 7, 6, 5};
  std::vector<uint8_t> received;
  bool received_program = false;
  int set_calls = 0;
  CString name = "Warm Pad";
};

// A file that cannot be opened reads as an empty vector, because the iterator of a failed stream
// equals the end iterator.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before the test reads or loads them.
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Each of the upper three bytes is widened to uint32_t before its shift; a plain uint8_t would
// become a signed int, and 0x80 shifted by 24 does not fit one. The caller must make sure that at
// + 3 is still inside the vector.
int32_t Big(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) |
                              (uint32_t(b[at + 2]) << 8) | b[at + 3]);
}

class FxFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Tests of one process share
    // the path, so TearDown has to remove the folder for the next one to start with an empty one.
    dir = fs::path(::testing::TempDir()) / ("fx_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  CString Path(const char* name) { return CString((dir / name).string()); }
  fs::path dir;
  FxModule module;
  MessageCapture messages;
};

TEST_F(FxFiles, BankLayoutAndRoundTrip) {
  ASSERT_TRUE(module.SaveFxChunk(false, Path("a.fxb")));
  const auto bytes = ReadFile(dir / "a.fxb");
  // 156 bytes up to the length field, 4 for the length and 5 of chunk make 165.
  ASSERT_EQ(bytes.size(), 165u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
  // Chunk files carry 0 here, so the length in front of the chunk is what delimits the data.
  EXPECT_EQ(Big(bytes, 4), 0);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FBCh");
  EXPECT_EQ(Big(bytes, 12), 1);
  EXPECT_EQ(Big(bytes, 16), module.id);
  EXPECT_EQ(Big(bytes, 20), 0);
  EXPECT_EQ(Big(bytes, 24), 128);
  for (size_t i = 28; i < 156; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(Big(bytes, 156), 5);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 160, bytes.end()), module.bank_bytes);

  EXPECT_TRUE(module.LoadFxChunk(false, Path("a.fxb")));
  EXPECT_EQ(module.received, module.bank_bytes);
  EXPECT_FALSE(module.received_program);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FxFiles, ProgramLayoutNameAndRoundTrip) {
  ASSERT_TRUE(module.SaveFxChunk(true, Path("p.fxp")));
  auto bytes = ReadFile(dir / "p.fxp");
  // A program file has a 28-byte name field at 28, the chunk length at 56 and the chunk from 60
  // on: 60 + 3 = 63.
  ASSERT_EQ(bytes.size(), 63u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FPCh");
  EXPECT_EQ(Big(bytes, 24), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28])), "Warm Pad");
  EXPECT_EQ(Big(bytes, 56), 3);
  // Cleared so that the name can only come back from the file.
  module.name = "";
  EXPECT_TRUE(module.LoadFxChunk(true, Path("p.fxp")));
  EXPECT_EQ(module.name, "Warm Pad");
  EXPECT_EQ(module.received, module.program_bytes);

  // A name field of 28 non-zero bytes gives 28 characters.
  for (size_t i = 28; i < 56; ++i) bytes[i] = 'x';
  WriteBytes(dir / "p.fxp", bytes);
  EXPECT_TRUE(module.LoadFxChunk(true, Path("p.fxp")));
  EXPECT_EQ(module.name.GetLength(), 28);
}

TEST_F(FxFiles, DamagedOrForeignFilesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> chunk{1, 2, 3, 4};
  const int32_t other = ('A' << 24) | ('b' << 16) | ('c' << 8) | 'd';
  // 64 bytes in all, 60 of header and 4 of chunk; the damaged cases below are copies of this one
  // with a single thing changed.
  auto good = BuildFxChunkFile(true, module.id, 0, 1, "N", chunk.data(), chunk.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // Returns a changed copy and leaves good alone. Exactly four characters are copied, without the
  // literal's closing zero.
  auto with = [&](size_t at, const char* four) {
    auto b = good;
    std::copy(four, four + 4, b.begin() + static_cast<long>(at));
    return b;
  };
  auto size_field = good;
  // Byte 59 is the lowest of the big-endian length at 56 to 59, so the length goes from 4 to 5.
  size_field[59] = 5;  // one byte more than the file holds
  auto negative = good;
  // This sets the top bit of the length, which becomes 0x80000004 and is negative as an int32_t.
  negative[56] = 0x80;
  // The id in the message is the one stored in the file, hence "Abcd" for the other plug-in. A
  // file too short for the 60-byte header gets the open error instead, while one cut at 63 bytes
  // still has its whole header and is called not compatible.
  const std::vector<Case> cases = {
      {"wrong magic", with(0, "RIFF"), "This file not compatible - TeSt"},
      {"bank kind in a program file", with(8, "FBCh"), "This file not compatible - TeSt"},
      {"parameter form", with(8, "FxCk"), "This file not compatible - TeSt"},
      {"other plug-in", BuildFxChunkFile(true, other, 0, 1, "N", chunk.data(), chunk.size()),
       "This file not compatible - Abcd"},
      {"chunk size past the end", size_field, "This file not compatible - TeSt"},
      {"negative chunk size", negative, "This file not compatible - TeSt"},
      {"cut inside the chunk", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "This file not compatible - TeSt"},
      {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 40),
       "Couldn't open file.\n"},
      {"empty", {}, "Couldn't open file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "bad.fxp", c.bytes);
    messages.messages.clear();
    // The files carry the name "N", so a loader that took the name before finishing its checks
    // would show here.
    module.name = "Kept";
    EXPECT_FALSE(module.LoadFxChunk(true, Path("bad.fxp")));
    EXPECT_EQ(messages.messages, std::vector<std::string>{c.message});
    // The module is shared by all cases and the count is not reset, so one chunk let through fails
    // this case and those after it.
    EXPECT_EQ(module.set_calls, 0);
    EXPECT_EQ(module.name, "Kept");
  }
  messages.messages.clear();
  EXPECT_FALSE(module.LoadFxChunk(true, Path("missing.fxp")));
  EXPECT_EQ(messages.messages, std::vector<std::string>{"Couldn't open file.\n"});

  // Blank ids and the system's own id are accepted by anybody.
  for (int32_t id : {0x20202020, kSystemEffectId}) {
    WriteBytes(dir / "any.fxp", BuildFxChunkFile(true, id, 0, 1, "N", chunk.data(), chunk.size()));
    EXPECT_TRUE(module.LoadFxChunk(true, Path("any.fxp")));
  }
}

TEST_F(FxFiles, SavingNeverEmptiesAnExistingFile) {
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  WriteBytes(dir / "keep.fxp", old);
  // GetChunk now returns size 0, and the save has to give up before it touches the target.
  module.program_bytes.clear();
  EXPECT_FALSE(module.SaveFxChunk(true, Path("keep.fxp")));
  EXPECT_EQ(messages.messages, std::vector<std::string>{"Save Disabled by plugin"});
  EXPECT_EQ(ReadFile(dir / "keep.fxp"), old);

  // A folder that cannot be written keeps the target as it was.
  module.program_bytes = {1};
  EXPECT_FALSE(module.SaveFxChunk(true, Path("no_such_folder/x.fxp")));
  EXPECT_FALSE(fs::exists(dir / "no_such_folder"));

  // A successful save replaces the file and leaves no temporary beside it.
  EXPECT_TRUE(module.SaveFxChunk(true, Path("keep.fxp")));
  // 60 bytes of header and the one-byte chunk.
  EXPECT_EQ(ReadFile(dir / "keep.fxp").size(), 61u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FxFiles, CommandsPromptAndCancel) {
  // Declared before root, so it is destroyed after the container that holds a pointer to it.
  doctest::DocumentDouble doc;
  CContainer root;
  root.SetDocument(&doc);
  auto* m = new FxModule;
  root.AddChildNotify(m);
  m->OnCommand(kCmdSaveProgram);  // dialog cancelled: nothing
  EXPECT_TRUE(messages.messages.empty());
  // The answer has no extension. Saving adds ".fxp", and loading with the same answer must arrive
  // at the same file, or set_calls would stay 0.
  doc.prompt_answer = (dir / "chosen").string();
  m->OnCommand(kCmdSaveProgram);
  EXPECT_TRUE(fs::exists(dir / "chosen.fxp"));
  m->OnCommand(kCmdLoadProgram);
  EXPECT_EQ(m->set_calls, 1);
}

}  // namespace
