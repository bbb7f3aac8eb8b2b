// The embedded document: scrambling, the ELF section reader on real and on
// damaged libraries, and the mv_embed tool end to end (the copy it makes
// still loads and gives back the document).
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/embedded_resource.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using win::SectionStatus;

namespace {

// The paths below are built from this string, so it has to stay above them: globals in one file
// are initialized from top to bottom.
const std::string kBinaryDir = MV_BINARY_DIR;
const std::string kTestLib = kBinaryDir + "/tests/embed_lib/mv_embed_testlib.so";
const std::string kEmbeddedLib = kBinaryDir + "/tests/embed_lib/mv_embed_testlib_embedded.so";
const std::string kBuildDocument = std::string(MV_SOURCE_DIR) + "/tests/embed_lib/document.bin";
const std::string kTool = kBinaryDir + "/tools/mv_embed/mv_embed";

// A file that cannot be opened gives an empty result and no error, so a test that needs the
// contents has to check the size itself.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The generator is taken by reference, so successive calls give different bytes, while a fixed
// seed in the test repeats the same data on each run.
Bytes RandomBytes(std::size_t size, std::mt19937& rng) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// A folder of its own for each test; tests run in parallel processes.
class TempDir {
 public:
  // Has to be created inside a running test, because there is no current test info outside one.
  // The process id keeps parallel runs apart, and the folder is cleared first in case an earlier
  // run with the same id left something behind.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("mv_embed_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // An empty name gives the folder itself with a slash at the end, which the tests use where they
  // need a directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct ToolRun {
  // Stays -1 when the tool could not be started or did not exit normally; no test expects that
  // value.
  int status = -1;
  std::string stderrText;
};

// Runs the tool and waits for it to end. Its error output goes to a file in the test's folder and
// not through a pipe, so nothing has to be read while the tool is still running.
ToolRun RunTool(const std::vector<std::string>& args, const TempDir& dir) {
  const std::string errPath = dir / "stderr.txt";
  // posix_spawn takes plain char pointers with a null at the end. They point into kTool and args,
  // which both outlive the call.
  std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  ToolRun run;
  const int rc = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly. After a failure there is no child to wait for.
  if (rc != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit status has a meaning only after a normal exit, so death by a signal is reported as
  // -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes err = ReadFile(errPath);
  run.stderrText.assign(err.begin(), err.end());
  return run;
}

// Loads the library and calls a function in it, which shows that the dynamic linker still accepts
// the file and that its code still runs. Gives -1 if the library does not load or lacks the
// function; the tests expect 42.
int CallAnswer(const std::string& library) {
  // RTLD_NOW resolves the symbols at once, so a broken reference fails here and not at the call.
  // RTLD_LOCAL keeps the symbols of one copy from serving another.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ADD_FAILURE() << ::dlerror();
    return -1;
  }
  auto* answer = reinterpret_cast<int (*)()>(::dlsym(handle, "mv_embed_testlib_answer"));
  // The call has to come before dlclose, which may unmap the code the pointer leads to.
  const int value = answer != nullptr ? answer() : -1;
  ::dlclose(handle);
  return value;
}

// Field access on an ELF image for building damaged copies.
struct ElfImage {
  Bytes bytes;

  // Returns a copy, so a change to it reaches the image only through setHeader. memcpy avoids
  // reading a struct through a pointer into plain bytes.
  Elf64_Ehdr header() const {
    Elf64_Ehdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    return h;
  }
  void setHeader(const Elf64_Ehdr& h) { std::memcpy(bytes.data(), &h, sizeof h); }
  // Uses the header as it is now: once e_shoff has been changed, section access lands elsewhere.
  // Edit sections first if a case needs both.
  std::size_t sectionOffset(std::size_t index) const {
    return header().e_shoff + index * sizeof(Elf64_Shdr);
  }
  Elf64_Shdr section(std::size_t index) const {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + sectionOffset(index), sizeof s);
    return s;
  }
  void setSection(std::size_t index, const Elf64_Shdr& s) {
    std::memcpy(bytes.data() + sectionOffset(index), &s, sizeof s);
  }
  void editSection(std::size_t index, const std::function<void(Elf64_Shdr&)>& edit) {
    Elf64_Shdr s = section(index);
    edit(s);
    setSection(index, s);
  }
  // A section header holds no name, only the offset of one in the string table that e_shstrndx
  // selects. The search therefore needs an image whose header and name table are still intact.
  std::size_t indexOf(const std::string& name) const {
    const Elf64_Shdr names = section(header().e_shstrndx);
    for (std::size_t i = 0; i < header().e_shnum; ++i) {
      const char* n =
          reinterpret_cast<const char*>(bytes.data() + names.sh_offset + section(i).sh_name);
      if (name == n) return i;
    }
    // The recorded failure fails the test, but the caller goes on with index 0, the null section.
    ADD_FAILURE() << "no section " << name;
    return 0;
  }
};

}  // namespace

TEST(EmbeddedDocumentScrambling, RestoreUndoesScrambleAndTheReverseForBuffersOfAnySize) {
  std::mt19937 rng(165);
  std::vector<std::size_t> sizes;
  // Each length from 0 to 70 covers the values just below, at and above 8, 16, 32 and 64. The
  // larger ones add sizes around 256 and one just over 65536.
  for (std::size_t n = 0; n <= 70; ++n) sizes.push_back(n);
  for (std::size_t n : {255u, 256u, 1000u, 4096u, 65537u}) sizes.push_back(n);
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const Bytes original = RandomBytes(size, rng);

    Bytes bytes = original;
    win::ScrambleDocument(bytes);
    // An empty buffer has nothing to change, so it would compare equal.
    if (size > 0) {
      EXPECT_NE(bytes, original);
    }
    win::RestoreDocument(bytes);
    EXPECT_EQ(bytes, original);

    // The other order: restoring plain bytes first and then scrambling them must also lead back to
    // the start.
    win::RestoreDocument(bytes);
    win::ScrambleDocument(bytes);
    EXPECT_EQ(bytes, original);
  }
}

TEST(EmbeddedDocumentScrambling, UniformDocumentsAreScrambledToo) {
  // Long runs of one byte value, as archives have, must not survive as is.
  for (const std::uint8_t value : {0x00, 0x20, 0xFF}) {
    Bytes bytes(64, value);
    win::ScrambleDocument(bytes);
    EXPECT_NE(bytes, Bytes(64, value)) << int(value);
    win::RestoreDocument(bytes);
    EXPECT_EQ(bytes, Bytes(64, value));
  }
}

TEST(ElfSectionReader, ReadsSectionsOfARealLibrary) {
  // Compilers leave their identification in .comment, which gives a known text to look for.
  const win::SectionResult comment = win::ReadElfSection(kTestLib, ".comment");
  ASSERT_EQ(comment.status, SectionStatus::kFound) << comment.error;
  const std::string text(comment.bytes.begin(), comment.bytes.end());
  EXPECT_NE(text.find("GCC"), std::string::npos);

  const Bytes image = ReadFile(kTestLib);
  // The overload that takes bytes must agree with the one that takes a path.
  const win::SectionResult fromMemory = win::ReadElfSection(image, ".comment");
  EXPECT_EQ(fromMemory.status, SectionStatus::kFound);
  EXPECT_EQ(fromMemory.bytes, comment.bytes);
}

TEST(ElfSectionReader, LibraryWithoutTheSectionReportsItAbsent) {
  // A library without a document is an ordinary case, so the status has to be kAbsent and not
  // kError.
  const win::SectionResult section = win::ReadElfSection(kTestLib, win::kEmbeddedSectionName);
  EXPECT_EQ(section.status, SectionStatus::kAbsent) << section.error;
  const win::SectionResult document = win::LoadEmbeddedDocument(kTestLib);
  EXPECT_EQ(document.status, SectionStatus::kAbsent) << document.error;
  EXPECT_TRUE(document.bytes.empty());

  // A prefix of a section's name is another name.
  EXPECT_EQ(win::ReadElfSection(kTestLib, ".comm").status, SectionStatus::kAbsent);
}

TEST(ElfSectionReader, UnreadableFilesAreErrorsNamingTheFile) {
  TempDir dir;
  const std::string text = dir / "notes.txt";
  WriteFile(text, Bytes{'h', 'e', 'l', 'l', 'o'});
  const std::string empty = dir / "empty.so";
  WriteFile(empty, {});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir / "missing.so", "cannot open"},
      {dir / "", "not a regular file"},
      {text, "not an ELF file"},
      {empty, "not an ELF file"},
  };
  for (const auto& [path, message] : cases) {
    const win::SectionResult result = win::LoadEmbeddedDocument(path);
    EXPECT_EQ(result.status, SectionStatus::kError) << path;
    EXPECT_NE(result.error.find(message), std::string::npos) << result.error;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // message begins with the path.
    EXPECT_EQ(result.error.rfind(path, 0), 0u) << result.error;
  }
}

TEST(EmbeddedDocument, CopyMadeAtBuildTimeCarriesTheDocumentAndStillLoads) {
  // ReadElfSection returns the section as stored, while LoadEmbeddedDocument also restores it. The
  // test compares both results with the same source document.
  const win::SectionResult stored = win::ReadElfSection(kEmbeddedLib, win::kEmbeddedSectionName);
  ASSERT_EQ(stored.status, SectionStatus::kFound) << stored.error;
  const Bytes document = ReadFile(kBuildDocument);
  EXPECT_NE(stored.bytes, document);  // stored scrambled

  const win::SectionResult restored = win::LoadEmbeddedDocument(kEmbeddedLib);
  ASSERT_EQ(restored.status, SectionStatus::kFound) << restored.error;
  EXPECT_EQ(restored.bytes, document);
  EXPECT_EQ(CallAnswer(kEmbeddedLib), 42);
}

TEST(EmbedTool, EmbedsAndReplacesTheDocument) {
  TempDir dir;
  std::mt19937 rng(7);
  const Bytes first = RandomBytes(3000, rng);
  // Much shorter than the first document, so bytes left over from that one would show after the
  // replacement.
  const Bytes second = RandomBytes(17, rng);
  WriteFile(dir / "first.mvdoc", first);
  WriteFile(dir / "second.mvdoc", second);

  const std::string once = dir / "once.so";
  ToolRun run = RunTool({kTestLib, dir / "first.mvdoc", once}, dir);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  win::SectionResult loaded = win::LoadEmbeddedDocument(once);
  ASSERT_EQ(loaded.status, SectionStatus::kFound) << loaded.error;
  EXPECT_EQ(loaded.bytes, first);
  EXPECT_EQ(CallAnswer(once), 42);

  // Embedding into a library that already has a document replaces it.
  const std::string twice = dir / "twice.so";
  // The input is the output of the run before, which already carries the first document.
  run = RunTool({once, dir / "second.mvdoc", twice}, dir);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  loaded = win::LoadEmbeddedDocument(twice);
  ASSERT_EQ(loaded.status, SectionStatus::kFound) << loaded.error;
  EXPECT_EQ(loaded.bytes, second);
  EXPECT_EQ(CallAnswer(twice), 42);

  // Only the section itself differs: the rest of the library is unchanged.
  EXPECT_EQ(win::ReadElfSection(twice, ".text").bytes,
            win::ReadElfSection(kTestLib, ".text").bytes);
  // A newly written file does not take over the mode of the input by itself, so this is checked
  // separately.
  EXPECT_EQ(fs::status(twice).permissions(), fs::status(kTestLib).permissions());

  // The output may be the input.
  run = RunTool({twice, dir / "first.mvdoc", twice}, dir);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // The file held the second document before this run, so finding the first one shows that it was
  // really rewritten in place.
  EXPECT_EQ(win::LoadEmbeddedDocument(twice).bytes, first);
}

TEST(EmbedTool, FailuresAreReportedAndLeaveNoOutput) {
  TempDir dir;
  const std::string document = dir / "doc.mvdoc";
  WriteFile(document, Bytes{1, 2, 3, 4});
  WriteFile(dir / "empty.mvdoc", {});
  // ELF enough for the reader (no section table) but not for objcopy.
  Bytes bare(64, 0);
  // After the magic come 2 for 64-bit, 1 for little-endian and 1 for the version. The other 57
  // bytes stay zero, e_shoff among them. The string is split because the E would otherwise be read
  // as a hex digit of \x7f.
  std::memcpy(bare.data(),
              "\x7f"
              "ELF\x02\x01\x01",
              7);
  WriteFile(dir / "bare.so", bare);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string out = dir / "out.so";
  // The first case passes two arguments where the others pass three, and gets status 2; failures
  // during the work give 1. /dev/zero has no end, so the tool must stop at its limit and cannot
  // wait for the end of the file. The message of the last case shows that a missing output folder
  // is noticed when the temporary file is made.
  const std::vector<Case> cases = {
      {{kTestLib, document}, 2, "usage: mv_embed"},
      {{dir / "missing.so", document, out}, 1, "missing.so: cannot open"},
      {{kTestLib, dir / "missing.mvdoc", out}, 1, "missing.mvdoc: cannot open"},
      {{kTestLib, dir / "empty.mvdoc", out}, 1, "document is empty"},
      {{kTestLib, "/dev/zero", out}, 1, "/dev/zero: larger than 256 MiB"},
      {{document, document, out}, 1, "not an ELF file"},
      {{dir / "bare.so", document, out}, 1, "objcopy failed with exit status"},
      {{kTestLib, document, dir / "no/such/folder/out.so"}, 1, "cannot create a temporary file"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.args, dir);
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
    // Checked after each case, so that a stray output is reported with the run that made it.
    EXPECT_FALSE(fs::exists(out));
  }
  // No temporary file is left behind.
  std::size_t leftovers = 0;
  for (const auto& entry : fs::directory_iterator(dir / "")) {
    const std::string name = entry.path().filename().string();
    // Looks for the output's name anywhere in the file name, so a prefix or a suffix added to it
    // is counted too.
    if (name.find("out.so") != std::string::npos) ++leftovers;
  }
  EXPECT_EQ(leftovers, 0u);
}

// Reads the library with the embedded document into memory afresh for each test, so damage done by
// one test does not reach the next.
class DamagedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    image_.bytes = ReadFile(kEmbeddedLib);
    // A missing file reads as empty, and header() would then copy from beyond the bytes. A fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_GT(image_.bytes.size(), sizeof(Elf64_Ehdr));
    document_ = ReadFile(kBuildDocument);
  }
  ElfImage image_;
  Bytes document_;
};

TEST_F(DamagedLibrary, EveryTruncationIsAnError) {
  // A view of the image, so the loop can try each length without copying the library.
  const std::span<const std::uint8_t> whole(image_.bytes);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const win::SectionResult result =
        win::ReadElfSection(whole.first(size), win::kEmbeddedSectionName);
    // kAbsent would be wrong here: a cut library must not pass for one that has no document.
    // ASSERT stops at the first bad size, as the loop runs once per byte of the file.
    ASSERT_EQ(result.status, SectionStatus::kError) << "size " << size;
    ASSERT_FALSE(result.error.empty());
  }
  // The file reader checks against the size on disk as well.
  TempDir dir;
  const std::string path = dir / "cut.so";
  // 0 and 3 end before the four magic bytes are complete, and 63 is one byte short of the ELF
  // header. e_shoff + 70 ends 6 bytes into the second section header, since each takes 64, and the
  // last size lacks a single byte.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{3}, std::size_t{63},
        static_cast<std::size_t>(image_.header().e_shoff) + 70, whole.size() - 1}) {
    WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(win::LoadEmbeddedDocument(path).status, SectionStatus::kError) << "size " << size;
  }
}

TEST_F(DamagedLibrary, DamagedHeadersAndSectionTablesAreRefused) {
  // Both indexes are looked up in the intact image, because the damaged copies may no longer allow
  // a search by name.
  const std::size_t target = image_.indexOf(std::string(win::kEmbeddedSectionName));
  const std::size_t names = image_.header().e_shstrndx;
  const std::uint64_t fileSize = image_.bytes.size();
  // 2^64 - 1, the largest value a 64-bit field can hold. Adding to it wraps around to a small
  // number, which a careless range check would accept.
  const std::uint64_t huge = ~std::uint64_t{0};

  struct Case {
    const char* what;
    std::function<void(ElfImage&)> damage;
    const char* message;
  };
  // Turns an edit of the header into an edit of the whole image. The edit is captured by value
  // because the returned function is called long after this parameter is gone.
  auto header = [](std::function<void(Elf64_Ehdr&)> edit) {
    return [edit](ElfImage& image) {
      Elf64_Ehdr h = image.header();
      edit(h);
      image.setHeader(h);
    };
  };
  auto section = [](std::size_t index, std::function<void(Elf64_Shdr&)> edit) {
    return [index, edit](ElfImage& image) { image.editSection(index, edit); };
  };
  // Each entry does one kind of damage and names a part of the error it must cause, so a refusal
  // for another reason fails the test. In the offset overflow case, huge - 63 is 2^64 - 64, and
  // one entry of 64 bytes added to that gives 0 in 64 bits.
  const std::vector<Case> cases = {
      {"magic", [](ElfImage& i) { i.bytes[1] = 'X'; }, "not an ELF file"},
      {"32-bit class", header([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }),
       "not a 64-bit ELF file"},
      {"big-endian", header([](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }),
       "not a little-endian ELF file"},
      {"entry size", header([](Elf64_Ehdr& h) { h.e_shentsize = 40; }),
       "unexpected section header size 40"},
      {"table past the end", header([&](Elf64_Ehdr& h) { h.e_shoff = fileSize - 10; }),
       "lies outside the file"},
      {"table offset overflows", header([&](Elf64_Ehdr& h) { h.e_shoff = huge - 63; }),
       "lies outside the file"},
      {"absurd count", header([](Elf64_Ehdr& h) { h.e_shnum = 0xFFFE; }), "lies outside the file"},
      {"absurd extended count",
       [&](ElfImage& i) {
         // 2^58 entries of 64 bytes make 2^64, which wraps to 0, so a table size found by plain
         // multiplication would seem to fit. The zero e_shnum below makes the reader take the
         // count from here.
         i.editSection(0, [](Elf64_Shdr& s) { s.sh_size = std::uint64_t{1} << 58; });
         Elf64_Ehdr h = i.header();
         h.e_shnum = 0;
         i.setHeader(h);
       },
       "lies outside the file"},
      {"name table index", header([](Elf64_Ehdr& h) { h.e_shstrndx = h.e_shnum; }), "out of range"},
      {"extended name table index",
       [&](ElfImage& i) {
         // SHN_XINDEX in the header says that the real index is in sh_link of section 0, here far
         // beyond the table.
         i.editSection(0, [](Elf64_Shdr& s) { s.sh_link = 0xFFFFFFFF; });
         Elf64_Ehdr h = i.header();
         h.e_shstrndx = SHN_XINDEX;
         i.setHeader(h);
       },
       "out of range"},
      {"name table type", section(names, [](Elf64_Shdr& s) { s.sh_type = SHT_PROGBITS; }),
       "not a string table"},
      {"name table past the end",
       section(names,
               [&](Elf64_Shdr& s) {
                 // Starts exactly at the end of the file, so even a single byte lies outside.
                 s.sh_offset = fileSize;
                 s.sh_size = 1;
               }),
       "name table lies outside the file"},
      {"name table size overflows", section(names, [&](Elf64_Shdr& s) { s.sh_size = huge; }),
       "name table lies outside the file"},
      {"name past the table", section(target, [&](Elf64_Shdr& s) { s.sh_name = 1u << 30; }),
       "lies outside the name table"},
      {"unterminated names",
       [&](ElfImage& i) {
         const Elf64_Shdr n = i.section(names);
         // Overwrites the closing zero as well, so a name read as a C string would run on past the
         // table.
         std::memset(i.bytes.data() + n.sh_offset, 'x', n.sh_size);
       },
       "is not terminated"},
      {"section past the end", section(target, [&](Elf64_Shdr& s) { s.sh_offset = fileSize - 2; }),
       "'.mv1.165' (456 bytes at offset"},
      {"section size overflows", section(target, [&](Elf64_Shdr& s) { s.sh_size = huge; }),
       "'.mv1.165' (18446744073709551615 bytes"},
      {"section without file bytes", section(target, [](Elf64_Shdr& s) { s.sh_type = SHT_NOBITS; }),
       "'.mv1.165' has no bytes in the file"},
  };
  // Scrambling keeps the length, so the stored section is as long as the document. If document.bin
  // changes its size, the expected message has to change with it.
  ASSERT_EQ(document_.size(), 456u);  // the size in the messages above
  for (const Case& c : cases) {
    // Each case starts from the intact image, so damage does not add up.
    ElfImage damaged = image_;
    c.damage(damaged);
    const win::SectionResult result = win::ReadElfSection(damaged.bytes, win::kEmbeddedSectionName);
    EXPECT_EQ(result.status, SectionStatus::kError) << c.what;
    EXPECT_NE(result.error.find(c.message), std::string::npos) << c.what << ": " << result.error;
    // An error must not hand out part of the section along with the message.
    EXPECT_TRUE(result.bytes.empty()) << c.what;
  }
}

TEST_F(DamagedLibrary, ExtendedSectionCountAndNameIndexAreFollowed) {
  // Files with very many sections move both values into the null section.
  Elf64_Ehdr h = image_.header();
  // The real values are kept before the header fields that hold them are overwritten. The count
  // goes to sh_size and the name table index to sh_link of section 0.
  const std::uint16_t count = h.e_shnum;
  const std::uint16_t names = h.e_shstrndx;
  image_.editSection(0, [&](Elf64_Shdr& s) {
    s.sh_size = count;
    s.sh_link = names;
  });
  // A zero count and SHN_XINDEX tell the reader to look in section 0 for the real values.
  h.e_shnum = 0;
  h.e_shstrndx = SHN_XINDEX;
  image_.setHeader(h);

  win::SectionResult result = win::ReadElfSection(image_.bytes, win::kEmbeddedSectionName);
  ASSERT_EQ(result.status, SectionStatus::kFound) << result.error;
  // ReadElfSection gives the bytes as stored, so they are restored here before the comparison.
  win::RestoreDocument(result.bytes);
  EXPECT_EQ(result.bytes, document_);
}

TEST_F(DamagedLibrary, NoSectionTableMeansNoDocument) {
  Elf64_Ehdr h = image_.header();
  // In ELF an offset of zero means that there is no section table. That is a valid file, so the
  // answer is kAbsent, even though e_shnum still holds its old count.
  h.e_shoff = 0;
  image_.setHeader(h);
  EXPECT_EQ(win::ReadElfSection(image_.bytes, win::kEmbeddedSectionName).status,
            SectionStatus::kAbsent);
}
