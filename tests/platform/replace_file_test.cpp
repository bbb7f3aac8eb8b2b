// Whole-or-nothing file writes: the target holds the old bytes or the new,
// and no staged file is left beside it either way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/io/replace_file.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("mv_replace_file_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  int Entries() const {
    return static_cast<int>(std::distance(fs::directory_iterator(folder_), {}));
  }

  fs::path folder_;
};

TEST_F(ReplaceFileTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
  const fs::path target = folder_ / "patch.fxp";
  std::ofstream(target) << "an older and longer content";
  std::string error;
  ASSERT_TRUE(ReplaceFile(target.string(), "new", 3, error)) << error;
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ReplaceFileTest, AFailureKeepsTheTargetAndRemovesTheStagedFile) {
  std::string error;
  // The folder is missing: nothing can be staged.
  EXPECT_FALSE(ReplaceFile((folder_ / "missing" / "a.fxp").string(), "x", 1, error));
  EXPECT_FALSE(error.empty());
  // The target is a folder: the rename fails after the bytes were written.
  const fs::path target = folder_ / "taken";
  fs::create_directories(target / "inside");
  error.clear();
  EXPECT_FALSE(ReplaceFile(target.string(), "x", 1, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(Entries(), 1);
  // A file written by others by its path, put in place over a folder.
  const fs::path written = folder_ / "written.part";
  std::ofstream(written) << "recording";
  EXPECT_FALSE(PutFileInPlace(written.string(), target.string(), error));
  EXPECT_FALSE(fs::exists(written));
  // A recording that cannot take its name stays where it was written.
  std::ofstream(written) << "recording";
  EXPECT_FALSE(PutFileInPlace(written.string(), target.string(), error, OnFailure::kKeep));
  EXPECT_TRUE(fs::exists(written));
}

TEST_F(ReplaceFileTest, AStagedFileGoesWithItsObjectUnlessReleased) {
  const fs::path target = folder_ / "lib.so";
  {
    StagedFile staged(target.string(), ".partial.", 0600);
    ASSERT_TRUE(staged.Ok()) << staged.Error();
    EXPECT_EQ(fs::path(staged.Path()).parent_path(), folder_);
    EXPECT_EQ(fs::path(staged.Path()).filename().string().rfind("lib.so.partial.", 0), 0u);
    EXPECT_TRUE(staged.Write("abc", 3));
    EXPECT_EQ(Entries(), 1);
  }
  EXPECT_EQ(Entries(), 0);
  std::string kept;
  {
    StagedFile staged(target.string());
    ASSERT_TRUE(staged.Ok());
    kept = staged.Path();
    ::close(staged.Fd());
    staged.Release();
  }
  EXPECT_TRUE(fs::exists(kept));
  StagedFile staged(target.string());
  ASSERT_TRUE(staged.Write("done", 4));
  ASSERT_TRUE(staged.PutInPlace()) << staged.Error();
  EXPECT_EQ(Read(target), "done");
  EXPECT_FALSE(staged.Ok());
}

}  // namespace
