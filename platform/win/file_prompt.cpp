/*
 * Lets the user pick a file or folder by running zenity, or kdialog when zenity is not installed,
 * as a child process and reading the chosen path from its standard output. ChooserProcess holds
 * the child and the pipe's read end: Start spawns, repeated Step calls collect output until the
 * child has exited, and only then does Confirmed mean anything. PromptForFilePath runs that loop
 * to its end and blocks its caller, while DirDialog keeps the process between calls so that Poll
 * returns at once.
 */
#include "platform/win/file_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// Read and replaced without a lock, so SetFileChooserPrograms must not overlap a prompt on another
// thread. An empty name makes Installed answer false, which skips that chooser.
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
  // With "/usr/bin:/bin" (13 characters) the first pass takes 0 to 8 and the second 9 to 13; start
  // then becomes 14 and the loop ends.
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
  // With 65000 bytes held and 4096 read, room is 536: that much is appended and cut is set.
  // Reading goes on past the limit so that the chooser never blocks on a full pipe.
  const std::size_t room = kMaxAnswer - std::min(answer.size(), kMaxAnswer);
  const std::size_t got = static_cast<std::size_t>(n);
  answer.append(buffer, std::min(got, room));
  if (got > room) cut = true;
  return ReadResult::kMore;
}

}  // namespace

ChooserProcess::~ChooserProcess() { Stop(); }

// Needs a non-empty argv and no child still running, since pid_ and fd_ are simply overwritten.
bool ChooserProcess::Start(const std::vector<std::string>& argv, int& err) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    err = errno;
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The child keeps only descriptors 0 to 2, so it cannot hold the host process's files or sockets
  // open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                     : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the pipe would never report end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    // posix_spawn returns its error number instead of setting errno.
    err = rc;
    return false;
  }
  // Step reads until nothing is left; on a blocking pipe that loop would hang while the chooser is
  // open.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  fd_ = fds[0];
  err = 0;
  return true;
}

bool ChooserProcess::Step(int wait_ms) {
  if (pid_ < 0) return true;
  if (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) {
      ReadResult r;
      while ((r = ReadSome(fd_, answer_, cut_)) == ReadResult::kMore) {
      }
      if (r != ReadResult::kWait) ClosePipe();
    }
  } else if (wait_ms > 0) {
    // The chooser closed its output but still runs: sleep here, or a caller looping on Step would
    // spin.
    poll(nullptr, 0, wait_ms);
  }
  pid_t w;
  while ((w = waitpid(pid_, &status_, WNOHANG)) < 0 && errno == EINTR) {
  }
  // Zero means still running. A failed waitpid, such as ECHILD when something else reaped the
  // child, counts as exited, or callers would loop for ever.
  if (w != pid_ && w >= 0) return false;
  // The chooser has exited: everything it wrote is in the pipe already. A
  // process it leaves behind holding the pipe (a helper it started) is not
  // waited for.
  if (fd_ >= 0)
    while (ReadSome(fd_, answer_, cut_) == ReadResult::kMore) {
    }
  ClosePipe();
  pid_ = -1;
  return true;
}

bool ChooserProcess::Confirmed() const {
  return pid_ < 0 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

void ChooserProcess::Stop() {
  ClosePipe();
  // Also keeps kill from getting -1, which would signal every process this one may signal.
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A status of -1 does not pass WIFEXITED, so a stopped chooser never counts as confirmed.
  status_ = -1;
}

void ChooserProcess::ClosePipe() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

namespace {

// Runs the chooser and reads its answer until it exits. Exit status 0
// means confirmed.
bool Run(const std::vector<std::string>& argv, std::string& answer, bool& cut, int& err) {
  ChooserProcess chooser;
  if (!chooser.Start(argv, err)) return false;
  while (!chooser.Step(kPollMs)) {
  }
  answer = chooser.Answer();
  cut = chooser.Cut();
  return chooser.Confirmed();
}

// The chooser's whole answer as one path: trailing line ends dropped; false
// when it holds no path or more than one line.
bool OnePath(std::string& answer) {
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  // A line break or NUL inside the answer is refused, as C file calls would cut the path at the
  // NUL.
  return !answer.empty() && answer.find('\n') == std::string::npos &&
         answer.find('\0') == std::string::npos;
}

}  // namespace

void SetFileChooserPrograms(const std::string& zenity, const std::string& kdialog) {
  g_zenity = zenity;
  g_kdialog = kdialog;
}

// path is both the start location and the result, and changes only on success. A cancelled dialog
// returns false without touching error.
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
    // kdialog takes its arguments by position: without the "." the filter would be read as the
    // start path.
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
    // err stays 0 when the chooser ran but was cancelled, which is no error to report.
    if (err != 0 && error != nullptr) *error = "The file chooser could not be started.";
    return false;
  }
  // A shortened path could name a different file, so it is not used.
  if (cut) {
    if (error != nullptr) *error = "The file chooser answered more than a path: nothing taken.";
    return false;
  }
  if (!OnePath(answer)) return false;
  path = answer;
  return true;
}

DirDialog::DirDialog(std::string title, std::string initial_folder)
    : title_(std::move(title)), initial_folder_(std::move(initial_folder)) {}

// Dropping chooser_ stops a chooser that is still open.
DirDialog::~DirDialog() = default;

bool DirDialog::Start(std::string* error) {
  folder_.clear();
  // A start folder that begins with '-' must not read as an option.
  std::string start = !initial_folder_.empty() && initial_folder_[0] == '-' ? "./" + initial_folder_
                                                                            : initial_folder_;
  // The slash makes zenity open inside the folder instead of selecting it in its parent. An empty
  // start stays empty, so it does not become "/".
  if (!start.empty() && start.back() != '/') start += '/';
  std::vector<std::string> argv;
  if (Installed(g_zenity)) {
    argv = {g_zenity, "--file-selection", "--directory"};
    if (!title_.empty()) argv.push_back("--title=" + title_);
    if (!start.empty()) argv.push_back("--filename=" + start);
  } else if (Installed(g_kdialog)) {
    argv = {g_kdialog, "--getexistingdirectory", start.empty() ? std::string(".") : start};
    if (!title_.empty()) {
      argv.emplace_back("--title");
      argv.push_back(title_);
    }
  } else {
    if (error != nullptr) *error = "No file chooser found: install zenity or kdialog.";
    return false;
  }
  auto chooser = std::make_unique<ChooserProcess>();
  int err = 0;
  if (!chooser->Start(argv, err)) {
    if (error != nullptr) *error = "The file chooser could not be started.";
    return false;
  }
  // An earlier chooser still running is stopped here, only after the new one has started.
  chooser_ = std::move(chooser);
  return true;
}

// An outcome is reported once: the chooser is then dropped, and further calls give kCancelled
// until the next Start.
DirDialog::Result DirDialog::Poll() {
  if (chooser_ == nullptr) return Result::kCancelled;
  if (!chooser_->Step(0)) return Result::kRunning;
  std::string answer = chooser_->Answer();
  const bool chosen = chooser_->Confirmed() && !chooser_->Cut() && OnePath(answer);
  chooser_.reset();
  if (!chosen) return Result::kCancelled;
  // OnePath has ensured a non-empty answer, so back() is valid; "/a/b" becomes "/a/b/" and "/"
  // stays as it is.
  folder_ = answer.back() == '/' ? answer : answer + '/';
  return Result::kChosen;
}
