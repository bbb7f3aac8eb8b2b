// CFile (a file on disk through POSIX calls) and CMemFile (a block of
// memory: either a caller's buffer read in place, or a buffer the file owns
// and grows as it is written). Reads never go past the end: they return the
// bytes there are. One thread per object.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/mfc/exceptions.h"
#include "platform/mfc/types.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens or throws CFileException.
  CFile(const char* path, UINT openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Answers false and fills `error` (when given) if the file cannot be opened.
  virtual bool Open(const char* path, UINT openFlags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush() {}
  virtual void Close();
  virtual void Abort();

  const std::string& GetFilePath() const { return m_path; }
  std::string GetFileName() const;
  bool IsOpen() const { return m_fd >= 0; }

 protected:
  int m_fd = -1;
  std::string m_path;
};

class CMemFile : public CFile {
 public:
  // An empty file that grows in steps of `growBytes` as it is written.
  explicit CMemFile(UINT growBytes = 1024);
  // A file over the caller's buffer, which must outlive it. With
  // growBytes == 0 the file cannot grow past `size`; it is read in place.
  CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
  CMemFile(const BYTE* buffer, UINT size);  // read-only view
  ~CMemFile() override;

  bool Open(const char*, UINT, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetLength() const override { return m_size; }
  ULONGLONG GetPosition() const override { return m_pos; }
  void SetLength(ULONGLONG length) override;
  void Close() override;
  void Abort() override { Close(); }

  // Points the file at another caller buffer (read in place, not grown).
  void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
  // Hands the written bytes to the caller and empties the file.
  std::vector<BYTE> Detach();
  const BYTE* GetBufferStart() const { return m_data; }

 private:
  void Reserve(std::size_t size);

  std::vector<BYTE> m_owned;  // used when the file owns its buffer
  BYTE* m_data = nullptr;
  const BYTE* m_readOnly = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
  std::size_t m_pos = 0;
  UINT m_growBytes = 1024;
  bool m_ownsBuffer = true;
};
