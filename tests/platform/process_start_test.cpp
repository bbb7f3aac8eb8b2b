// Process start: command lines split as Windows programs split theirs, a
// started program runs in the given folder without a shell, failures come
// back as errors, and finished children are reaped.
#include "platform/win/process_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;

std::string ReadWhenPresent(const std::filesystem::path& p, int lines) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    const std::string text = s.str();
    if (std::count(text.begin(), text.end(), '\n') >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

}  // namespace

TEST(ProcessStart, SplitsCommandLines) {
  struct Case {
    const char* line;
    Args args;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a  b ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},  // 2n backslashes: n, and the quote groups
      {"prog a\\\"b", {"prog", "a\"b"}},          // 2n+1: n and a literal quote
      {"prog a\\b\\\\c", {"prog", "a\\b\\\\c"}},  // no quote follows: kept
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},      // doubled quote inside quotes
      {"prog \"\"", {"prog", ""}},
      {"prog\ta;rm -rf x", {"prog", "a;rm", "-rf", "x"}},  // no shell: ';' is text
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(ProcessStart, RunsInTheFolderWithoutAShellAndReapsTheChild) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mv_process_start_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path log = dir / "log.txt";
  // /bin/echo with shell syntax as plain arguments; /bin/sh only to record
  // the working folder.
  ASSERT_EQ(
      StartProcess({"/bin/sh", "-c", "pwd > log.txt; echo \"$1\" >> log.txt", "sh", "$HOME;x"},
                   dir.string()),
      0);
  const std::string text = ReadWhenPresent(log, 2);
  EXPECT_EQ(text, dir.string() + "\n$HOME;x\n");
  for (int i = 0; i < 500 && UnreapedChildren() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(UnreapedChildren(), 0);
  std::filesystem::remove_all(dir);
}

TEST(ProcessStart, FailuresComeBackAsErrors) {
  EXPECT_EQ(StartProcess({}, ""), ENOENT);
  EXPECT_EQ(StartProcess({""}, ""), ENOENT);
  EXPECT_EQ(StartProcess({"/nonexistent/program"}, ""), ENOENT);
  EXPECT_EQ(StartProcess({"no-such-program-mv"}, ""), ENOENT);
  EXPECT_NE(StartProcess({"/bin/true"}, "/nonexistent/folder"), 0);
  EXPECT_EQ(UnreapedChildren(), 0);
}
