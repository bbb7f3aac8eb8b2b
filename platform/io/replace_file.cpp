// Whole-or-nothing file writes; see replace_file.h.
#include "platform/io/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Stages bytes in a uniquely named file, flushes it, then renames it over the target. A StagedFile
// owns its descriptor while fd_ is not negative and its file while path_ is not empty, and the
// destructor cleans up by those two marks. ReplaceFile runs creation, Write and PutInPlace in that
// order and stops at the first failure.
std::string ErrnoText(int error) { return error != 0 ? std::strerror(error) : "short write"; }

}  // namespace

StagedFile::StagedFile(std::string target, const std::string& infix, unsigned mode)
    : target_(std::move(target)), path_(target_ + infix + "XXXXXX") {
  // The six X's are overwritten inside path_ itself, so path_ then holds the real name.
  fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
  if (fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode)) == 0) return;
  error_ = ErrnoText(errno);
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
    ::unlink(path_.c_str());
  }
  path_.clear();
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool StagedFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A write that returns 0 sets no errno; clearing it first makes ErrnoText say "short write"
    // rather than report a stale error.
    errno = 0;
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = ErrnoText(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool StagedFile::Close() {
  if (fd_ < 0) return Ok();
  // fd_ becomes -1 even when close fails, so the destructor cannot close a number that has since
  // been reused.
  if (::close(std::exchange(fd_, -1)) == 0) return true;
  error_ = ErrnoText(errno);
  return false;
}

bool StagedFile::PutInPlace() {
  if (!Close()) return false;
  // PutFileInPlace removes the staged file on failure, so path_ is given up first and the
  // destructor has nothing left to unlink.
  const std::string staged = std::exchange(path_, std::string());
  return !staged.empty() && PutFileInPlace(staged, target_, error_);
}

void StagedFile::Release() {
  fd_ = -1;
  path_.clear();
}

bool PutFileInPlace(const std::string& staged, const std::string& target, std::string& error,
                    OnFailure on_failure) {
  const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0;
  // The flush must come before the rename, or a crash could leave the target's name on data that
  // never reached the disk.
  while (ok && ::fsync(fd) != 0)
    if (errno != EINTR) ok = false;
  if (ok && std::rename(staged.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    error = ErrnoText(errno);
    if (on_failure == OnFailure::kRemove) ::unlink(staged.c_str());
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
  StagedFile staged(path);
  const bool ok = staged.Ok() && staged.Write(data, size) && staged.PutInPlace();
  if (!ok) error = staged.Error();
  return ok;
}
