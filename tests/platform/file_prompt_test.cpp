// The file prompt through the desktop's chooser, with stand-in choosers
// written by the test: the arguments they get, a confirmed path, a cancel,
// what happens when none is installed, an answer too long to be a path,
// and a chooser that leaves a process holding its output. The folder
// chooser runs the same programs without waiting for the user.
#include "platform/win/file_prompt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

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
  // A chooser running `body` (shell commands).
  std::string Script(const char* name, const std::string& body) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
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

// An answer cut at the reading limit is not a path.
TEST_F(FilePrompt, AnAnswerTooLongForAPathIsRefused) {
  SetFileChooserPrograms(
      Script("zenity", "head -c 70000 /dev/zero | tr '\\0' a; printf '\\n'; exit 0"), "");
  std::string path = "keep.wav";
  std::string error;
  EXPECT_FALSE(PromptForFilePath(true, "wav", path, &error));
  EXPECT_EQ(path, "keep.wav");
  EXPECT_EQ(error, "The file chooser answered more than a path: nothing taken.");
}

// A chooser that starts a helper which keeps its output open: the answer is
// taken when the chooser exits, not when the helper does.
TEST_F(FilePrompt, AHelperLeftRunningByTheChooserIsNotWaitedFor) {
  const std::string pid_file = (dir_ / "helper.pid").string();
  SetFileChooserPrograms(Script("zenity", "sleep 300 &\necho $! > '" + pid_file +
                                              "'\nprintf '%s\\n' /tmp/chosen.wav\nexit 0"),
                         "");
  std::string path;
  auto answer =
      std::async(std::launch::async, [&] { return PromptForFilePath(true, "wav", path, nullptr); });
  const bool returned = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  std::ifstream in(pid_file);
  pid_t helper = 0;
  in >> helper;
  if (helper > 0) kill(helper, SIGKILL);
  EXPECT_TRUE(returned) << "the prompt waited for the chooser's helper";
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(path, "/tmp/chosen.wav");
}

// Polls the folder chooser as idle calls do, every 10 ms, for up to 20 s.
DirDialog::Result PollUntilAnswered(DirDialog& d) {
  for (int i = 0; i < 2000; ++i) {
    const DirDialog::Result r = d.Poll();
    if (r != DirDialog::Result::kRunning) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return DirDialog::Result::kRunning;
}

TEST_F(FilePrompt, TheFolderChooserAnswersAFolderWithoutWaitingForTheUser) {
  // The user takes a while: Start and Poll come back at once meanwhile.
  SetFileChooserPrograms(Script("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                              (dir_ / "args").string() +
                                              "'\nsleep 1\nprintf '%s\\n' /home/u/samples\n"),
                         "");
  DirDialog d("Choose Folder", "/home/u");
  std::string error;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(d.Start(&error)) << error;
  EXPECT_EQ(d.Poll(), DirDialog::Result::kRunning);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_EQ(PollUntilAnswered(d), DirDialog::Result::kChosen);
  EXPECT_EQ(d.GetFolder(), "/home/u/samples/");
  EXPECT_EQ(Args(), "--file-selection\n--directory\n--title=Choose Folder\n--filename=/home/u/\n");

  // kdialog's folder mode; a cancel gives no folder.
  SetFileChooserPrograms("", Chooser("kdialog", "/tmp/ignored", 1));
  DirDialog k("Pick", "-odd");
  ASSERT_TRUE(k.Start(&error));
  EXPECT_EQ(PollUntilAnswered(k), DirDialog::Result::kCancelled);
  EXPECT_EQ(k.GetFolder(), "");
  EXPECT_EQ(Args(), "--getexistingdirectory\n./-odd/\n--title\nPick\n");
  // No chooser: refused with the file prompt's message.
  SetFileChooserPrograms("", "");
  DirDialog none("Pick", "");
  EXPECT_FALSE(none.Start(&error));
  EXPECT_EQ(error, "No file chooser found: install zenity or kdialog.");
  EXPECT_EQ(none.Poll(), DirDialog::Result::kCancelled);
}

TEST_F(FilePrompt, AFolderDialogClosedWhileTheChooserIsUpEndsIt) {
  const std::string pid_file = (dir_ / "chooser.pid").string();
  SetFileChooserPrograms(Script("zenity", "echo $$ > '" + pid_file + "'\nexec sleep 300"), "");
  pid_t chooser = 0;
  {
    DirDialog d("Choose Folder", "");
    ASSERT_TRUE(d.Start(nullptr));
    for (int i = 0; i < 2000 && chooser <= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream(pid_file) >> chooser;
    }
    ASSERT_GT(chooser, 0);
    EXPECT_EQ(d.Poll(), DirDialog::Result::kRunning);
  }
  // Ended and reaped: no such process is left.
  EXPECT_EQ(kill(chooser, 0), -1);
}

}  // namespace
