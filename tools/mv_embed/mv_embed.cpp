// mv_embed INPUT_LIBRARY DOCUMENT OUTPUT_LIBRARY
//
// Writes a copy of a plug-in library that carries DOCUMENT, scrambled, in
// its embedded-document section (replacing one that is already there). The
// section is added by objcopy, started directly with an argument vector
// (paths after "--", so none is taken for an option). The
// output appears only when everything worked: objcopy writes a temporary
// file beside it, which is renamed into place at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/io/replace_file.h"
#include "platform/win/embedded_resource.h"

extern char** environ;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "mv_embed: %s\n", message.c_str());
  return 1;
}

std::string ErrnoText() { return std::strerror(errno); }

// A document larger than this is refused: a section of that size already
// doubles the plug-in, and an endless input (a device, a pipe) must end.
constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;

bool ReadWholeFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out,
                   std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open (" + ErrnoText() + ")";
    return false;
  }
  out.clear();
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": cannot read (" + ErrnoText() + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > limit - out.size()) {
      error = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
      ::close(fd);
      return false;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

// Runs objcopy with `args` and waits for it; an empty result means success.
std::string RunObjcopy(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("objcopy"));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "objcopy", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::string("cannot run objcopy (") + std::strerror(spawned) + ")";

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "cannot wait for objcopy (" + ErrnoText() + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status))
    return "objcopy was killed by signal " + std::to_string(WTERMSIG(status));
  return "objcopy failed with exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mv_embed INPUT_LIBRARY DOCUMENT OUTPUT_LIBRARY\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string documentPath = argv[2];
  const std::string output = argv[3];
  const std::string section(win::kEmbeddedSectionName);

  // Refuse what is not a readable ELF file before objcopy gets it.
  const win::SectionResult existing = win::ReadElfSection(input, section);
  if (existing.status == win::SectionStatus::kError) return Fail(existing.error);
  struct stat inputInfo {};
  if (::stat(input.c_str(), &inputInfo) != 0) return Fail(input + ": " + ErrnoText());

  std::vector<std::uint8_t> document;
  std::string error;
  if (!ReadWholeFile(documentPath, kMaxDocumentBytes, document, error)) return Fail(error);
  if (document.empty()) return Fail(documentPath + ": document is empty");
  win::ScrambleDocument(document);

  // Both temporary files go with their objects unless the copy is put in place.
  StagedFile scrambled(output, ".document.", 0600);
  if (!scrambled.Ok())
    return Fail(output + ": cannot create a temporary file (" + scrambled.Error() + ")");
  if (!scrambled.Write(document.data(), document.size()) || !scrambled.Close())
    return Fail(scrambled.Path() + ": cannot write (" + scrambled.Error() + ")");

  StagedFile staged(output, ".partial.", 0600);
  if (!staged.Ok())
    return Fail(output + ": cannot create a temporary file (" + staged.Error() + ")");
  staged.Close();

  error = RunObjcopy({"--remove-section=" + section, "--add-section",
                      section + "=" + scrambled.Path(), "--", input, staged.Path()});
  if (!error.empty()) return Fail(error);

  // The copy keeps the input's permissions, and must carry the document.
  if (::chmod(staged.Path().c_str(), inputInfo.st_mode & 07777) != 0)
    return Fail(staged.Path() + ": " + ErrnoText());
  const win::SectionResult check = win::ReadElfSection(staged.Path(), section);
  if (!check.found() || check.bytes != document)
    return Fail(output + ": objcopy did not store the document section as expected");

  if (!staged.PutInPlace()) return Fail(output + ": cannot write (" + staged.Error() + ")");
  return 0;
}
