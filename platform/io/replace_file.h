// Writing a file whole or not at all: the bytes go to a new file beside the
// target (a unique name, O_CLOEXEC), are flushed to the disk, and the new
// file is renamed over the target. On any failure the new file is removed
// and the target is left as it was. Blocking file calls: never on the audio
// thread.
#pragma once

#include <cstddef>
#include <string>

// A new file beside its target, removed again when the object goes unless
// it was put in place or released.
class StagedFile {
 public:
  // Creates `target` + `infix` + six random characters with `mode`.
  explicit StagedFile(std::string target, const std::string& infix = ".", unsigned mode = 0644);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool Ok() const { return !path_.empty(); }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Why the last step failed (the system's text).
  const std::string& Error() const { return error_; }

  // Writes all of `data` at the current position.
  bool Write(const void* data, std::size_t size);
  // Closes the file (others may then write it by its path).
  bool Close();
  // Closes, flushes and renames the file over the target.
  bool PutInPlace();
  // Leaves the file and its descriptor to the caller.
  void Release();

 private:
  std::string target_;
  std::string path_;
  std::string error_;
  int fd_ = -1;
};

// What happens to the staged file when it cannot be put in place.
enum class OnFailure { kRemove, kKeep };

// Flushes the file at `staged` to the disk and renames it to `target`; on
// failure answers false with the reason in `error` and removes the staged
// file, or keeps it (a recording that cannot be made again).
bool PutFileInPlace(const std::string& staged, const std::string& target, std::string& error,
                    OnFailure on_failure = OnFailure::kRemove);

// Writes `size` bytes to `path` through a staged file beside it.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string& error);
