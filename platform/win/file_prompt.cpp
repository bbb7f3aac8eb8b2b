#include "platform/win/file_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

std::string g_zenity = "zenity";
std::string g_kdialog = "kdialog";
// Longest path a chooser may answer; more is not a path.
constexpr std::size_t kMaxAnswer = 64 * 1024;

// True when `program` names an executable file (searched on PATH without
// a '/').
bool Installed(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// How often the chooser is checked for having exited while its pipe is
// quiet.
constexpr int kPollMs = 50;

enum class ReadResult { kMore, kEnd, kWait };

// One read of the chooser's pipe into `answer`; bytes past kMaxAnswer are
// dropped and mark the answer as cut.
ReadResult ReadSome(int fd, std::string& answer, bool& cut) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0)
    return errno == EINTR    ? ReadResult::kMore
           : errno == EAGAIN ? ReadResult::kWait
                             : ReadResult::kEnd;
  if (n == 0) return ReadResult::kEnd;
  const std::size_t room = kMaxAnswer - std::min(answer.size(), kMaxAnswer);
  const std::size_t got = static_cast<std::size_t>(n);
  answer.append(buffer, std::min(got, room));
  if (got > room) cut = true;
  return ReadResult::kMore;
}

// Runs the chooser and reads its answer until it exits: a process it leaves
// behind holding the pipe (a helper it started) is not waited for. Exit
// status 0 means confirmed.
bool Run(const std::vector<std::string>& argv, std::string& answer, bool& cut, int& err) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    err = errno;
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                     : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    err = rc;
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  int status = 0;
  bool exited = false;
  bool pipe_open = true;
  while (pipe_open && !exited) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, kPollMs) > 0) {
      ReadResult r;
      while ((r = ReadSome(fds[0], answer, cut)) == ReadResult::kMore) {
      }
      pipe_open = r == ReadResult::kWait;
    }
    pid_t w;
    while ((w = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    exited = w == pid || w < 0;
  }
  // The chooser has exited: everything it wrote is in the pipe already.
  if (pipe_open)
    while (ReadSome(fds[0], answer, cut) == ReadResult::kMore) {
    }
  close(fds[0]);
  if (!exited)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  err = 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void SetFileChooserPrograms(const std::string& zenity, const std::string& kdialog) {
  g_zenity = zenity;
  g_kdialog = kdialog;
}

bool PromptForFilePath(bool for_reading, const std::string& extension, std::string& path,
                       std::string* error) {
  std::string patterns;
  if (!extension.empty()) {
    patterns = "*." + extension;
    if (extension == "bmp") patterns += " *.png";
  }
  // A start path that begins with '-' must not read as an option.
  const std::string start = !path.empty() && path[0] == '-' ? "./" + path : path;
  std::vector<std::string> argv;
  if (Installed(g_zenity)) {
    argv = {g_zenity, "--file-selection"};
    if (!for_reading) {
      argv.emplace_back("--save");
      argv.emplace_back("--confirm-overwrite");
    }
    if (!start.empty()) argv.push_back("--filename=" + start);
    if (!patterns.empty()) argv.push_back("--file-filter=" + patterns);
  } else if (Installed(g_kdialog)) {
    argv = {g_kdialog, for_reading ? "--getopenfilename" : "--getsavefilename",
            start.empty() ? std::string(".") : start};
    if (!patterns.empty()) argv.push_back(patterns);
  } else {
    if (error != nullptr) *error = "No file chooser found: install zenity or kdialog.";
    return false;
  }
  std::string answer;
  bool cut = false;
  int err = 0;
  if (!Run(argv, answer, cut, err)) {
    if (err != 0 && error != nullptr) *error = "The file chooser could not be started.";
    return false;
  }
  if (cut) {
    if (error != nullptr) *error = "The file chooser answered more than a path: nothing taken.";
    return false;
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty() || answer.find('\n') != std::string::npos ||
      answer.find('\0') != std::string::npos)
    return false;  // not one path
  path = answer;
  return true;
}
