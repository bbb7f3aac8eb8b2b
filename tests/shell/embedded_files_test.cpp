// Files embedded in a document: written into the data folder under their
// base name only, never replacing a copy at least as new as the library,
// module libraries reused only when identical; samples, banks and MIDI
// files kept in memory and served by OpenDataFile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "document/imbedded_file.h"
#include "shell/moduvane_app.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

void SetTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

ino_t Inode(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_ino;
}

constexpr int64_t kLibraryTime = int64_t{1'600'000'000} * 1'000'000'000;

class EmbeddedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir / "data/";
    ::mkdir((dir / "data").c_str(), 0755);
  }
  TempDir dir;
  std::string folder;
};

TEST_F(EmbeddedFiles, NamesCannotLeaveTheDataFolder) {
  struct Case {
    std::string name;
    std::string written;  // empty: refused
  };
  const Case cases[] = {
      {"..\\x", "x"},
      {"../../y", "y"},
      {"/etc/z", "z"},
      {"C:\\dir\\w", "w"},
      {"", ""},
      {"..", ""},
      {"dir\\..", ""},
      {"sub/", ""},
      {".", ""},
      {"bad\nname", ""},
      {"ok name.txt", "ok name.txt"},
  };
  for (const Case& c : cases) {
    MessageCapture messages;
    imbedded_file file(c.name, Bytes("data"));
    const std::string path = file.WriteToFolder(folder, kLibraryTime);
    if (c.written.empty()) {
      EXPECT_EQ(path, "") << c.name;
      ASSERT_EQ(messages.messages.size(), 1u) << c.name;
      EXPECT_NE(messages.messages[0].find("not a file name"), std::string::npos);
    } else {
      EXPECT_EQ(path, folder + c.written) << c.name;
      EXPECT_EQ(ReadFile(path), Bytes("data"));
      EXPECT_TRUE(messages.messages.empty());
    }
  }
  // Nothing but the accepted base names, anywhere under the temporary tree.
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"data", "data/ok name.txt", "data/w",
                                                            "data/x", "data/y", "data/z"}));
}

TEST_F(EmbeddedFiles, CopiesAsNewAsTheLibraryAreKept) {
  const std::string path = folder + "notes.txt";
  WriteFile(path, Bytes("edited"));
  SetTime(path, 1'600'000'000);  // as new as the library
  EXPECT_EQ(imbedded_file("notes.txt", Bytes("fresh")).WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(ReadFile(path), Bytes("edited"));

  SetTime(path, 1'500'000'000);  // older: the library was rebuilt since
  EXPECT_EQ(imbedded_file("notes.txt", Bytes("fresh")).WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(ReadFile(path), Bytes("fresh"));
}

// A module library is code: a newer time stamp does not make a different
// copy acceptable, and an identical copy is left untouched whatever its age.
TEST_F(EmbeddedFiles, ModuleLibrariesAreReusedOnlyWhenIdentical) {
  const std::string path = folder + "Filter.mvp";
  WriteFile(path, Bytes("someone else's code"));
  SetTime(path, 1'700'000'000);
  imbedded_file module("Filter.mvp", Bytes("module bytes"));
  EXPECT_EQ(module.WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(ReadFile(path), Bytes("module bytes"));

  SetTime(path, 1'000'000'000);
  const ino_t before = Inode(path);
  EXPECT_EQ(module.WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(Inode(path), before);  // not rewritten

  // Same size, other bytes; and a longer file that starts with the bytes.
  WriteFile(path, Bytes("MODULE BYTES"));
  EXPECT_EQ(module.WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(ReadFile(path), Bytes("module bytes"));
  WriteFile(path, Bytes("module bytes and more"));
  EXPECT_EQ(module.WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(ReadFile(path), Bytes("module bytes"));
}

// The new bytes go to a temporary file that is renamed into place: a file
// linked to the old copy keeps the old bytes, a symbolic link at the name
// is replaced (its target untouched), and no temporary file stays behind.
TEST_F(EmbeddedFiles, WrittenUnderATemporaryNameAndRenamed) {
  const std::string path = folder + "table.txt";
  WriteFile(path, Bytes("old"));
  SetTime(path, 1'000'000'000);
  ASSERT_EQ(::link(path.c_str(), (dir / "held").c_str()), 0);
  EXPECT_EQ(imbedded_file("table.txt", Bytes("new")).WriteToFolder(folder, kLibraryTime), path);
  EXPECT_EQ(ReadFile(path), Bytes("new"));
  EXPECT_EQ(ReadFile(dir / "held"), Bytes("old"));

  WriteFile(dir / "outside", Bytes("keep"));
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (folder + "link.mvp").c_str()), 0);
  EXPECT_EQ(imbedded_file("link.mvp", Bytes("code")).WriteToFolder(folder, kLibraryTime),
            folder + "link.mvp");
  EXPECT_EQ(ReadFile(dir / "outside"), Bytes("keep"));
  EXPECT_EQ(ReadFile(folder + "link.mvp"), Bytes("code"));
  struct stat info {};
  ASSERT_EQ(::lstat((folder + "link.mvp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));

  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"data", "data/link.mvp",
                                                            "data/table.txt", "held", "outside"}));
}

// What the application does with the files of a document: module and other
// files to the data folder, samples, banks and MIDI files to memory.
TEST_F(EmbeddedFiles, ApplicationKeepsDataFilesInMemory) {
  const std::string library = dir / "synth.so";
  WriteFile(library, Bytes("library"));
  CModuvaneAppBase app;
  ASSERT_TRUE(app.InitInstance(library));
  const std::string data = dir / "synth/";
  ASSERT_EQ(app.GetDataFolder(), data);

  std::vector<std::unique_ptr<imbedded_file>> files;
  files.push_back(std::make_unique<imbedded_file>("C:\\patches\\Bass.wav", Bytes("RIFF bass")));
  files.push_back(std::make_unique<imbedded_file>("Filter.mvp", Bytes("module")));
  files.push_back(std::make_unique<imbedded_file>("LOOP.WAV", Bytes("RIFF loop")));
  files.push_back(std::make_unique<imbedded_file>("song.mid", Bytes("MThd")));
  files.push_back(std::make_unique<imbedded_file>("kit.sf2", Bytes("RIFF sfbk")));
  files.push_back(std::make_unique<imbedded_file>("readme.txt", Bytes("text")));
  app.LoadEmbeddedModules(std::move(files));
  app.CommitEmbeddedFiles();  // the document loaded whole

  EXPECT_EQ(ListTree(data), (std::vector<std::string>{"Filter.mvp", "readme.txt"}));
  EXPECT_EQ(ReadFile(data + "Filter.mvp"), Bytes("module"));
  EXPECT_EQ(app.EmbeddedFiles().size(), 4u);

  auto read_all = [](CFile& f) {
    std::vector<uint8_t> out(static_cast<size_t>(f.GetLength()));
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
  };
  auto bass = app.OpenDataFile("Bass", "wav");
  ASSERT_NE(bass, nullptr);
  EXPECT_EQ(read_all(*bass), Bytes("RIFF bass"));
  auto loop = app.OpenDataFile("loop", "wav");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(read_all(*loop), Bytes("RIFF loop"));
  EXPECT_EQ(app.OpenDataFile("nothing", "wav"), nullptr);
  // A file on disk comes first.
  WriteFile(data + "song.mid", Bytes("MThd on disk"));
  auto song = app.OpenDataFile("song", "mid");
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(read_all(*song), Bytes("MThd on disk"));

  // A second document brings no new files.
  std::vector<std::unique_ptr<imbedded_file>> more;
  more.push_back(std::make_unique<imbedded_file>("other.wav", Bytes("RIFF")));
  more.push_back(std::make_unique<imbedded_file>("other.txt", Bytes("x")));
  app.LoadEmbeddedModules(std::move(more));
  EXPECT_EQ(app.EmbeddedFiles().size(), 4u);
  EXPECT_FALSE(Exists(data + "other.txt"));
}

// Files of a document that is refused later never reach the folder, and
// one that cannot be written is reported.
TEST_F(EmbeddedFiles, ARefusedDocumentLeavesNoFileAndWriteFailuresAreReported) {
  const std::string library = dir / "synth.so";
  WriteFile(library, Bytes("library"));
  CModuvaneAppBase app;
  ASSERT_TRUE(app.InitInstance(library));
  const std::string data = dir / "synth/";
  MessageCapture messages;
  std::vector<std::unique_ptr<imbedded_file>> files;
  files.push_back(std::make_unique<imbedded_file>("Filter.mvp", Bytes("module")));
  files.push_back(std::make_unique<imbedded_file>("kit.sf2", Bytes("RIFF sfbk")));
  files.push_back(std::make_unique<imbedded_file>(std::string(5000, 'n') + ".txt", Bytes("long")));
  app.LoadEmbeddedModules(std::move(files));
  // The write failure, and the add-on file (not a library) refused by name.
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_NE(messages.messages[0].find("Can't load MV Plugin"), std::string::npos)
      << messages.messages[0];
  EXPECT_NE(messages.messages[1].find("File name too long"), std::string::npos)
      << messages.messages[1];
  // The name is cut in the message.
  EXPECT_NE(messages.messages[1].find("'" + std::string(80, 'n') + "...'"), std::string::npos);
  EXPECT_LT(messages.messages[1].size(), 200u + data.size());
  EXPECT_EQ(ListTree(data).size(), 1u);  // the module, under a temporary name
  EXPECT_FALSE(Exists(data + "Filter.mvp"));

  app.DiscardEmbeddedFiles();
  EXPECT_FALSE(Exists(data));  // the folder made for them went too
  EXPECT_TRUE(app.EmbeddedFiles().empty());
  EXPECT_EQ(app.OpenDataFile("kit", "sf2"), nullptr);

  // The next document's files are taken.
  std::vector<std::unique_ptr<imbedded_file>> next;
  next.push_back(std::make_unique<imbedded_file>("Filter.mvp", Bytes("module")));
  app.LoadEmbeddedModules(std::move(next));
  app.CommitEmbeddedFiles();
  EXPECT_EQ(ListTree(data), (std::vector<std::string>{"Filter.mvp"}));
}

// A loader that crashed while it scanned an add-on left its staged copy:
// the next load removes it, but never a copy another loader holds now.
TEST_F(EmbeddedFiles, StaleStagedCopiesAreRemovedAtTheNextLoad) {
  const std::string library = dir / "synth.so";
  WriteFile(library, Bytes("library"));
  const std::string data = dir / "synth/";
  ::mkdir(data.c_str(), 0755);
  const std::string stale = data + "Filter.mvp.staged-a1B2c3";
  const std::string held = data + "Filter.mvp.staged-Z9y8X7";
  const std::string other = data + "Other.mvp.staged-a1B2c3";
  const std::string user = data + "Filter.mvp.backup";
  for (const std::string& f : {stale, held, other, user}) WriteFile(f, Bytes("module"));
  const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  CModuvaneAppBase app;
  ASSERT_TRUE(app.InitInstance(library));
  MessageCapture messages;
  std::vector<std::unique_ptr<imbedded_file>> files;
  files.push_back(std::make_unique<imbedded_file>("Filter.mvp", Bytes("module")));
  app.LoadEmbeddedModules(std::move(files));
  app.CommitEmbeddedFiles();
  ::close(lock);
  EXPECT_EQ(ListTree(data),
            (std::vector<std::string>{"Filter.mvp", "Filter.mvp.backup", "Filter.mvp.staged-Z9y8X7",
                                      "Other.mvp.staged-a1B2c3"}));
  // The add-on (not a library) is refused by the name it is put in place as.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].find("(" + data + "Filter.mvp)."), std::string::npos)
      << messages.messages[0];
  EXPECT_EQ(messages.messages[0].find("staged"), std::string::npos) << messages.messages[0];
}

TEST(ApplicationPaths, MakeFullPath) {
  CModuvaneAppBase app;
  ASSERT_TRUE(app.InitInstance("/opt/vst/synth.so"));
  EXPECT_EQ(app.MakeFullPath("a", "wav").str(), "/opt/vst/synth/a.wav");
  EXPECT_EQ(app.MakeFullPath("a.wav", "wav").str(), "/opt/vst/synth/a.wav");
  EXPECT_EQ(app.MakeFullPath("samples\\a", "wav").str(), "/opt/vst/synth/samples/a.wav");
  EXPECT_EQ(app.MakeFullPath("/x/a", "wav").str(), "/x/a.wav");
  EXPECT_EQ(app.MakeFullPath("C:\\x\\a", "wav").str(), "C:/x/a.wav");
}

}  // namespace
