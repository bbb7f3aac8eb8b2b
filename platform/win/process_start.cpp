// Process start: command-line splitting, posix_spawn and the child reaper.
#include "platform/win/process_start.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto blank = [&](size_t k) { return line[k] == ' ' || line[k] == '\t'; };
  while (i < line.size() && blank(i)) ++i;
  if (i >= line.size()) return args;
  // The program name: up to the closing quote or the first blank.
  std::string program;
  if (line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') program += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !blank(i)) program += line[i++];
  }
  args.push_back(std::move(program));
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

namespace {

// Waits for the children this library started, never for anyone else's.
// The thread starts with the first child. When the library unloads (static
// destruction runs at dlclose) it is stopped and joined, unless it was
// handed over: then it runs on, detached, in the library kept in memory,
// until its last child ended.
class ChildReaper {
 public:
  void Add(pid_t pid) {
    std::lock_guard lock(mutex_);
    children_.push_back(pid);
    if (!running_) {
      if (thread_.joinable()) thread_.join();  // a thread that ran out of children
      running_ = true;
      detached_ = false;
      thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

  int Count() {
    std::lock_guard lock(mutex_);
    ReapFinished();
    return static_cast<int>(children_.size());
  }

  int HandOver() {
    std::lock_guard lock(mutex_);
    ReapFinished();
    if (children_.empty() || detached_) return static_cast<int>(children_.size());
    // Code the detached thread runs must stay mapped after the host's
    // dlclose: the library holds itself.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&HandChildrenToDetachedReaper), &self) != 0 &&
        self.dli_fname != nullptr)
      dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    detached_ = true;
    if (thread_.joinable()) thread_.detach();
    return static_cast<int>(children_.size());
  }

  // False when the thread was handed over (it and this object live on).
  bool Stop() {
    {
      std::lock_guard lock(mutex_);
      if (detached_ && running_) return false;
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    ReapFinished();
    return true;
  }

 private:
  void ReapFinished() {
    std::erase_if(children_, [](pid_t pid) {
      const pid_t r = waitpid(pid, nullptr, WNOHANG);
      return r == pid || (r < 0 && errno == ECHILD);
    });
  }

  void Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      ReapFinished();
      if (children_.empty() && detached_) break;  // handed over: done
      if (children_.empty())
        wake_.wait(lock, [this] { return stop_ || !children_.empty(); });
      else
        wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
    }
    running_ = false;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<pid_t> children_;
  bool stop_ = false;
  bool running_ = false;
  bool detached_ = false;
  std::thread thread_;
};

// Stops the reaper when the library unloads; a reaper that was handed over
// is left to the detached thread (never deleted).
class ReaperOwner {
 public:
  ~ReaperOwner() {
    if (reaper_->Stop()) delete reaper_;
  }
  ChildReaper& Get() { return *reaper_; }

 private:
  ChildReaper* reaper_ = new ChildReaper;
};

ChildReaper& Reaper() {
  static ReaperOwner owner;
  return owner.Get();
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv, const std::string& working_dir) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask,
  // whatever the host set for itself.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const bool search_path = argv[0].find('/') == std::string::npos;
  const int result = search_path
                         ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                         : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return result;  // a child that failed to start is already reaped
  Reaper().Add(pid);
  return 0;
}

int UnreapedChildren() { return Reaper().Count(); }

int HandChildrenToDetachedReaper() { return Reaper().HandOver(); }

namespace {

std::mutex& DesktopHandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& DesktopHandlerProgram() {
  static std::string program = "xdg-open";
  return program;
}

std::string& SoundPlayerProgram() {
  static std::string program = "aplay";
  return program;
}

// Starts `program` (read under the lock) with `path`; `nothing`, `action`
// and `missing` word the messages.
bool StartWithFile(const std::string& (*program_of)(), const std::string& path, const char* nothing,
                   const char* action, const char* missing, std::string* error) {
  if (path.empty()) {
    if (error) *error = nothing;
    return false;
  }
  std::string program;
  {
    std::lock_guard<std::mutex> lock(DesktopHandlerMutex());
    program = program_of();
  }
  const int rc = StartProcess({program, path}, std::string());
  if (rc != 0) {
    if (error)
      *error = std::string("Can't ") + action + " \"" + path + "\": " + missing + " (" + program +
               ": " + std::strerror(rc) + ").";
    return false;
  }
  return true;
}

}  // namespace

void SetDesktopHandlerProgram(const std::string& program) {
  std::lock_guard<std::mutex> lock(DesktopHandlerMutex());
  DesktopHandlerProgram() = program;
}

bool OpenWithDesktopHandler(const std::string& path, std::string* error) {
  return StartWithFile([]() -> const std::string& { return DesktopHandlerProgram(); }, path,
                       "No file to open.", "open", "no desktop handler", error);
}

void SetSoundPlayerProgram(const std::string& program) {
  std::lock_guard<std::mutex> lock(DesktopHandlerMutex());
  SoundPlayerProgram() = program;
}

bool PlaySoundFile(const std::string& path, std::string* error) {
  return StartWithFile([]() -> const std::string& { return SoundPlayerProgram(); }, path,
                       "No file to play.", "play", "no sound player", error);
}
