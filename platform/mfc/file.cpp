// CFile over POSIX descriptors and CMemFile over memory (see file.h).
#include "platform/mfc/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Gives disk files and memory blocks the same read, write, seek and length interface, with
// failures thrown as CFileException or CMemoryException. CFile passes each call to a POSIX
// descriptor and maps errno to a cause code here; m_fd is -1 while nothing is open. CMemFile works
// on a position, a size and a capacity over one of three sources: its own vector, a caller's
// writable buffer, or a read-only view. Writes and length changes go through Reserve, which grows
// the owned vector only.
int CauseFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return CFileException::badPath;
    case EMFILE:
    case ENFILE:
      return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return CFileException::accessDenied;
    case EISDIR:
      return CFileException::invalidFile;
    case ENOSPC:
      return CFileException::diskFull;
    case EIO:
      return CFileException::hardIO;
    default:
      return CFileException::genericException;
  }
}

}  // namespace

CFile::CFile(const char* path, UINT openFlags) {
  // A virtual call made in a constructor runs this class's own Open, never an override.
  CFileException error;
  if (!Open(path, openFlags, &error)) throw error;
}

CFile::~CFile() {
  // Ignores the result of close, since a destructor must not throw; call Close first to learn of a
  // late write error.
  if (m_fd >= 0) ::close(m_fd);
}

bool CFile::Open(const char* path, UINT openFlags, CFileException* error) {
  // Closing the earlier file can throw, even though Open reports its own failures through the
  // return value.
  if (m_fd >= 0) Close();
  int flags = O_CLOEXEC;
  // Only the low two bits choose the access mode, and the value 3 falls to read-only. The share
  // and text flags have no effect here.
  switch (openFlags & 3) {
    case modeWrite:
      flags |= O_WRONLY;
      break;
    case modeReadWrite:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
  }
  if (openFlags & modeCreate) {
    flags |= O_CREAT;
    // modeCreate alone empties an existing file; together with modeNoTruncate it creates a missing
    // file but keeps the contents of one that exists.
    if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
  }
  int fd = ::open(path, flags, 0644);
  if (fd >= 0) {
    struct stat st;
    // POSIX lets a directory be opened for reading, so it is turned away here and reported as
    // invalidFile.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      // Set after close, which may itself change errno.
      errno = EISDIR;
    }
  }
  if (fd < 0) {
    if (error) *error = CFileException(CauseFromErrno(errno), errno, path ? path : "");
    return false;
  }
  m_fd = fd;
  // Stored only on success, so a failed Open leaves the earlier path in place.
  m_path = path;
  return true;
}

// Loops because read may deliver less than asked or be interrupted by a signal. A result below
// count therefore means the end of the file was reached.
UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, 0, m_path);
  auto* out = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::read(m_fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) AfxThrowFileException(CauseFromErrno(errno), errno, m_path);
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

// Continues after partial writes until all bytes are out. When it throws, the bytes written before
// the failure stay in the file.
void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, 0, m_path);
  const auto* in = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(m_fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) AfxThrowFileException(CauseFromErrno(errno), errno, m_path);
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
  off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (pos < 0) AfxThrowFileException(CFileException::badSeek, errno, m_path);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
  struct stat st;
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
    AfxThrowFileException(CFileException::invalidFile, errno, m_path);
  }
  return static_cast<ULONGLONG>(st.st_size);
}

ULONGLONG CFile::GetPosition() const {
  off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
  if (pos < 0) AfxThrowFileException(CFileException::badSeek, errno, m_path);
  return static_cast<ULONGLONG>(pos);
}

void CFile::SetLength(ULONGLONG length) {
  if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
    AfxThrowFileException(CauseFromErrno(errno), errno, m_path);
  }
}

void CFile::Close() {
  if (m_fd >= 0) {
    int fd = m_fd;
    // Cleared before the close so that, if close fails and this throws, the destructor does not
    // close the same descriptor number again.
    m_fd = -1;
    if (::close(fd) != 0) AfxThrowFileException(CauseFromErrno(errno), errno, m_path);
  }
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// Gives "a.dat" for "/tmp/a.dat" and the whole path when it has no slash. The path outlives Close,
// so this still works on a closed file.
std::string CFile::GetFileName() const {
  auto slash = m_path.find_last_of('/');
  return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes == 0 ? 1024 : growBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) { Attach(buffer, size, growBytes); }

// m_data stays null for a read-only view, so GetBufferStart answers null; reads go through
// m_readOnly instead.
CMemFile::CMemFile(const BYTE* buffer, UINT size)
    : m_readOnly(buffer), m_size(size), m_capacity(size), m_growBytes(0), m_ownsBuffer(false) {}

CMemFile::~CMemFile() = default;

bool CMemFile::Open(const char*, UINT, CFileException* error) {
  if (error) *error = CFileException(CFileException::genericException);
  return false;
}

// The whole buffer counts as contents at once, so size and capacity start equal and writing begins
// over the existing bytes. The caller keeps ownership.
void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes) {
  m_owned.clear();
  m_data = buffer;
  m_readOnly = nullptr;
  m_size = size;
  m_capacity = size;
  m_pos = 0;
  m_growBytes = growBytes;
  m_ownsBuffer = false;
}

std::vector<BYTE> CMemFile::Detach() {
  std::vector<BYTE> out;
  const BYTE* src = m_readOnly ? m_readOnly : m_data;
  if (m_ownsBuffer) {
    // Drops the spare capacity so the caller receives exactly the m_size bytes of contents; the
    // swap then hands them over without copying.
    m_owned.resize(m_size);
    out.swap(m_owned);
  } else if (src != nullptr) {
    // A buffer the file does not own cannot be given away, so its bytes are copied.
    out.assign(src, src + m_size);
  }
  m_owned.clear();
  m_data = nullptr;
  m_readOnly = nullptr;
  m_size = m_capacity = m_pos = 0;
  // From here on the object is an empty file that owns its storage, even if it was attached to a
  // caller's buffer before.
  m_ownsBuffer = true;
  if (m_growBytes == 0) m_growBytes = 1024;
  return out;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  // Covers a position past the end too, which would make the subtraction below wrap around.
  if (m_pos >= m_size || count == 0) return 0;
  std::size_t n = std::min<std::size_t>(count, m_size - m_pos);
  const BYTE* src = m_readOnly ? m_readOnly : m_data;
  std::memcpy(buffer, src + m_pos, n);
  m_pos += n;
  return static_cast<UINT>(n);
}

void CMemFile::Reserve(std::size_t size) {
  if (size <= m_capacity) return;
  // Storage that belongs to a caller is never reallocated, whatever growBytes was given.
  if (!m_ownsBuffer || m_readOnly != nullptr) {
    AfxThrowFileException(CFileException::diskFull, 0, "memory file");
  }
  std::size_t grow = m_growBytes == 0 ? 1024 : m_growBytes;
  // Growing by at least half keeps many small writes cheap, and the next line rounds up to a
  // multiple of grow. With capacity 1024, grow 1024 and a needed size of 1100, want is 1536 and
  // then 2048.
  std::size_t want = std::max(size, m_capacity + m_capacity / 2);
  want = (want + grow - 1) / grow * grow;
  try {
    m_owned.resize(want);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  // The resize may have moved the storage, so m_data must be taken again; pointers got earlier
  // from GetBufferStart may be stale.
  m_data = m_owned.data();
  m_capacity = want;
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  if (m_readOnly != nullptr) AfxThrowFileException(CFileException::accessDenied, 0, "memory file");
  Reserve(m_pos + count);
  // Bytes past m_size may be left over from before a shrink, so the gap is cleared. With size 4
  // and position 10, offsets 4 to 9 become zero.
  if (m_pos > m_size) std::memset(m_data + m_size, 0, m_pos - m_size);
  std::memcpy(m_data + m_pos, buffer, count);
  m_pos += count;
  m_size = std::max(m_size, m_pos);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == current ? static_cast<LONGLONG>(m_pos)
                                  : (from == end ? static_cast<LONGLONG>(m_size) : 0);
  LONGLONG target = base + offset;
  if (offset > std::numeric_limits<LONGLONG>::max() / 2 || target < 0) {
    AfxThrowFileException(CFileException::badSeek, 0, "memory file");
  }
  // Seeking past the end is allowed; the gap is filled with zeros when written.
  if (static_cast<ULONGLONG>(target) > m_size) {
    // A read-only view stops at its size and a caller's buffer at its capacity, while an owned
    // buffer may be passed because Reserve can grow it later.
    if (m_readOnly != nullptr || (!m_ownsBuffer && static_cast<std::size_t>(target) > m_capacity)) {
      AfxThrowFileException(CFileException::badSeek, 0, "memory file");
    }
  }
  m_pos = static_cast<std::size_t>(target);
  return m_pos;
}

void CMemFile::SetLength(ULONGLONG length) {
  if (m_readOnly != nullptr) AfxThrowFileException(CFileException::accessDenied, 0, "memory file");
  Reserve(static_cast<std::size_t>(length));
  if (length > m_size) std::memset(m_data + m_size, 0, static_cast<std::size_t>(length) - m_size);
  m_size = static_cast<std::size_t>(length);
  // Shrinking pulls the position back to the new end, while growing leaves it where it was.
  m_pos = std::min(m_pos, m_size);
}

// Lets go of a caller's buffer without freeing it and leaves an empty file that can be written
// again.
void CMemFile::Close() {
  m_owned.clear();
  m_owned.shrink_to_fit();
  m_data = nullptr;
  m_readOnly = nullptr;
  m_size = m_capacity = m_pos = 0;
  m_ownsBuffer = true;
  if (m_growBytes == 0) m_growBytes = 1024;
}
