// Desktop handler start with posix_spawn and the reaping of its children.
#include "platform/win/process_start.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

std::mutex g_mutex;
std::vector<pid_t> g_children;
std::string g_program = "xdg-open";

int ReapLocked() {
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    return waitpid(pid, &status, WNOHANG) != 0;
                                  }),
                   g_children.end());
  return static_cast<int>(g_children.size());
}

}  // namespace

void SetDesktopHandlerProgram(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_program = program;
}

int ReapFinishedChildren() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return ReapLocked();
}

bool OpenWithDesktopHandler(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ReapLocked();
  if (path.empty()) {
    if (error) *error = "No file to open.";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string program = g_program;
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = "Can't open \"" + path + "\": no desktop handler (" + program + ": " + std::strerror(rc) + ").";
    return false;
  }
  g_children.push_back(pid);
  return true;
}
