#include "platform/win/file_prompt.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the chooser and reads its answer. Exit status 0 means confirmed.
bool Run(const std::vector<std::string>& argv, std::string& answer, int& err) {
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
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (answer.size() < kMaxAnswer) answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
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
  int err = 0;
  if (!Run(argv, answer, err)) {
    if (err != 0 && error != nullptr) *error = "The file chooser could not be started.";
    return false;
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty() || answer.find('\n') != std::string::npos ||
      answer.find('\0') != std::string::npos)
    return false;  // not one path
  path = answer;
  return true;
}
