// Program runner for end-to-end tests; see process_runner.h.
#include "support/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace mvtest {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mkstemp creates the file as well as naming it, which reserves the name; the descriptor is not
// needed, so it is closed at once.
std::string tempPath(const char* tag) {
  char name[] = "/tmp/mvtest_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return std::string(name) + tag;
}

}  // namespace

// The child writes straight into two files named after the reserved base, and they are read only
// after it has exited. Using files instead of pipes means that large output cannot block the child
// while the parent waits.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv) {
  std::string base = tempPath("");
  std::string outPath = base + ".out", errPath = base + ".err";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& extra : extraEnv) {
    // The key keeps its equals sign, so an extra "FOO=1" replaces an inherited "FOO=0" but leaves
    // "FOOBAR=0" alone.
    std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    env.push_back(extra);
  }
  // These arrays point into the strings of argv and env, so env must be complete before its
  // pointers are taken. Both end in the null pointer that posix_spawn expects.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  // No PATH search takes place, so argv[0] must be a usable path.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (rc == 0) {
    int status = 0;
    // A signal can interrupt the wait; only that case is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    result.err = "spawn failed";
  }
  result.out = slurp(outPath);
  // Appended, so that the spawn failure text set above survives.
  result.err += slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  std::remove(base.c_str());
  return result;
}

}  // namespace mvtest
