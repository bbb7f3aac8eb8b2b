// The file prompt through the desktop's chooser, with stand-in choosers
// written by the test: the arguments they get, a confirmed path, a cancel,
// and what happens when none is installed.
#include "platform/win/file_prompt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class FilePrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mv_prompt_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    SetFileChooserPrograms("zenity", "kdialog");
    fs::remove_all(dir_);
  }
  // A chooser that writes its arguments, one a line, and answers `answer`
  // with exit status `status`.
  std::string Chooser(const char* name, const std::string& answer, int status) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                        << (dir_ / "args").string() << "'\nprintf '%s\\n' '" << answer << "'\nexit "
                        << status << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Args() {
    std::ifstream in(dir_ / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(FilePrompt, ZenityAnswersTheChosenPath) {
  SetFileChooserPrograms(Chooser("zenity", "/home/u/skins/a.png", 0), "");
  std::string path = "/home/u/old.bmp";
  std::string error;
  ASSERT_TRUE(PromptForFilePath(true, "bmp", path, &error));
  EXPECT_EQ(path, "/home/u/skins/a.png");
  EXPECT_EQ(Args(), "--file-selection\n--filename=/home/u/old.bmp\n--file-filter=*.bmp *.png\n");
  std::string save = "-bank.fxb";  // never read as an option
  ASSERT_TRUE(PromptForFilePath(false, "fxb", save, &error));
  EXPECT_EQ(Args(),
            "--file-selection\n--save\n--confirm-overwrite\n--filename=./-bank.fxb\n"
            "--file-filter=*.fxb\n");
}

TEST_F(FilePrompt, KdialogServesWhenZenityIsMissing) {
  SetFileChooserPrograms((dir_ / "no_zenity").string(), Chooser("kdialog", "/tmp/x.sf2", 0));
  std::string path;
  ASSERT_TRUE(PromptForFilePath(true, "sf2", path, nullptr));
  EXPECT_EQ(path, "/tmp/x.sf2");
  EXPECT_EQ(Args(), "--getopenfilename\n.\n*.sf2\n");
}

TEST_F(FilePrompt, ACancelOrNoChooserLeavesThePathAlone) {
  SetFileChooserPrograms(Chooser("zenity", "/tmp/ignored", 1), "");
  std::string path = "keep.wav";
  std::string error;
  EXPECT_FALSE(PromptForFilePath(true, "wav", path, &error));
  EXPECT_EQ(path, "keep.wav");
  EXPECT_TRUE(error.empty());
  SetFileChooserPrograms("", (dir_ / "none").string());
  EXPECT_FALSE(PromptForFilePath(true, "wav", path, &error));
  EXPECT_EQ(error, "No file chooser found: install zenity or kdialog.");
  EXPECT_EQ(path, "keep.wav");
}

}  // namespace
