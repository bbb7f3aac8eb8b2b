// Embedded files: the archive record and writing a copy into a folder.
#include "document/imbedded_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/conversion.h"
#include "platform/io/paths.h"
#include "platform/io/replace_file.h"
#include "platform/win/message_sink.h"

// Carries whole files from a document archive to a folder on disk. StageToFolder works out the
// target from the stored name, answers at once when a usable copy is there, and otherwise has
// WriteTemporary put the bytes in a locked temporary file beside it. PutStagedFileInPlace then
// moves that file to the target; WriteToFolder runs both steps in one call. Locks on the folder
// and on the temporary files let RemoveStaleStagedCopies tell abandoned copies from those still in
// use.
IMPLEMENT_SERIAL(imbedded_file, CObject, 1)

void imbedded_file::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << CString(name_) << static_cast<int32_t>(data_.size());
    ar.Write(data_.data(), static_cast<UINT>(data_.size()));
    return;
  }
  name_ = ar.ReadCString().str();
  int32_t length = 0;
  ar >> length;
  if (length < 0)
    AfxThrowArchiveException(CArchiveException::genericException,
                             "embedded file " + name_ + " has a negative length");
  ar.CheckBytesLeft(static_cast<ULONGLONG>(length));
  data_.resize(static_cast<size_t>(length));
  if (length > 0) ar.EnsureRead(data_.data(), static_cast<UINT>(length));
}

EmbeddedFileKind imbedded_file::Kind() const {
  std::string name = name_;
  for (char& c : name)
    if (c == '\\') c = '/';
  const std::string ext = GetFileExtension(name);
  if (ext == "mid" || ext == "wav" || ext == "sf2") return EmbeddedFileKind::kMemoryData;
  if (ext == "mvp" || ext == "mvm" || ext == "dll" || ext == "so")
    return EmbeddedFileKind::kModuleLibrary;
  return EmbeddedFileKind::kData;
}

std::string imbedded_file::SafeFileName() const {
  const size_t cut = name_.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name_ : name_.substr(cut + 1);
  if (base.empty() || base == "." || base == "..") return {};
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and get
  // refused as control characters.
  for (unsigned char c : base)
    if (c < 0x20 || c == 0x7F) return {};
  return base;
}

int64_t FileModificationTimeNs(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

namespace {

// Whether the regular file at `path` holds exactly `data`.
bool SameContents(const std::string& path, const std::vector<uint8_t>& data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool same = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) == data.size()) {
    same = true;
    uint8_t buffer[16384];
    size_t done = 0;
    while (same && done < data.size()) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // The file can change during the reading. A read of 0 means it shrank; more bytes than
      // remain, say 12 where 10 are left, means it grew, and comparing them would run past the end
      // of data.
      if (n <= 0 || static_cast<size_t>(n) > data.size() - done) {
        same = false;
        break;
      }
      same = std::memcmp(buffer, data.data() + done, static_cast<size_t>(n)) == 0;
      done += static_cast<size_t>(n);
    }
    // The file must end where the data does.
    if (same && ::read(fd, buffer, 1) != 0) same = false;
  }
  ::close(fd);
  return same;
}

// Staged copies are named "<name><kStagedSuffix>" and six characters that
// mkostemp chooses.
constexpr char kStagedSuffix[] = ".staged-";
// The sweep recognises copies by exact name length, so a different count here would make it pass
// over them.
constexpr size_t kStagedRandomChars = 6;

// Holds a lock on a folder while staged copies in it are made (shared) or
// swept (exclusive), so a sweep never meets a copy between its creation
// and its own lock.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int how)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, how) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Writes `data` to a new temporary file beside `path`, locked; empty (and
// nothing left behind) on failure, with the reason in `error`.
StagedCopy WriteTemporary(const std::string& path, const std::vector<uint8_t>& data,
                          std::string& error) {
  // Declared outside the block because the file outlives the folder lock. That lock covers only
  // creating and locking the file; from then on the file's own lock guards it, and a long write
  // does not hold up a sweep.
  std::optional<StagedFile> file;
  {
    FolderLock folder(FolderOf(path), LOCK_SH);
    file.emplace(path, kStagedSuffix);
    if (!file->Ok()) {
      error = file->Error();
      return {};
    }
    while (::flock(file->Fd(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  if (!file->Write(data.data(), data.size())) {
    error = file->Error();
    return {};
  }
  // Takes the path and descriptor before Release; the lock lives on with the descriptor until the
  // StagedCopy closes it.
  StagedCopy staged(file->Path(), file->Fd());
  file->Release();
  return staged;
}

}  // namespace

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  other.path_.clear();
}

StagedCopy& StagedCopy::operator=(StagedCopy&& other) noexcept {
  if (this != &other) {
    Unlock();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the descriptor drops the flock. The -1 makes a second call, such as the destructor's, do
// nothing.
void StagedCopy::Unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int RemoveStaleStagedCopies(const std::string& folder, const std::string& file_name) {
  const std::string prefix = file_name + kStagedSuffix;
  FolderLock lock(folder, LOCK_EX);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // For "a.wav" the prefix "a.wav.staged-" has 13 characters, so only names of 19 characters
    // that begin with it are taken.
    if (name.size() != prefix.size() + kStagedRandomChars || name.compare(0, prefix.size(), prefix))
      continue;
    const std::string path = CombinePath(folder, name);
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name, which the regular-file test
    // then passes over. LOCK_NB does the same for a copy that is still held: the lock attempt
    // fails at once and the copy stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    // Unlocked: its loader is gone.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

std::string imbedded_file::StageToFolder(const std::string& folder, int64_t library_time_ns,
                                         StagedCopy& staged) const {
  staged = StagedCopy();
  const std::string base = SafeFileName();
  if (base.empty()) {
    ShowUserMessage("Embedded file not written: the name '" + ShortenForMessage(name_) +
                    "' is not a file name.");
    return {};
  }
  const std::string path = CombinePath(folder, base);
  struct stat existing {};
  // lstat looks at a symbolic link itself, so a link or a folder at the target counts as absent
  // and a copy is staged.
  const bool present = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (present) {
    if (Kind() == EmbeddedFileKind::kModuleLibrary) {
      // Code is loaded from this copy: a time stamp proves nothing about it.
      if (SameContents(path, data_)) return path;
    } else {
      const int64_t copy_time =
          static_cast<int64_t>(existing.st_mtim.tv_sec) * 1000000000 + existing.st_mtim.tv_nsec;
      // Equal times count as up to date. With a library time of -1, the answer
      // FileModificationTimeNs gives on failure, a copy dated from 1970 on passes.
      if (copy_time >= library_time_ns) return path;
    }
  }
  std::string error;
  staged = WriteTemporary(path, data_, error);
  if (staged.empty()) {
    ShowUserMessage("Embedded file '" + ShortenForMessage(base) + "' not written to " + folder +
                    " (" + error + ").");
    return {};
  }
  return path;
}

bool PutStagedFileInPlace(const std::string& staged, const std::string& path) {
  std::string error;
  if (PutFileInPlace(staged, path, error)) return true;
  ShowUserMessage("Embedded file not written to " + ShortenForMessage(path, 300) + " (" + error +
                  ").");
  return false;
}

std::string imbedded_file::WriteToFolder(const std::string& folder, int64_t library_time_ns) const {
  StagedCopy staged;
  const std::string path = StageToFolder(folder, library_time_ns, staged);
  // An empty path means failure; a path with nothing staged means the copy there is good enough.
  // Only otherwise is there a file to rename, and staged keeps its lock until this method returns.
  if (path.empty() || staged.empty()) return path;
  return PutStagedFileInPlace(staged.Path(), path) ? path : std::string();
}
