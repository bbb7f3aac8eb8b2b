// CArchive: the class library's archive over a CFile, little-endian.
//
// Loading reads primitives, strings in every length form (8-bit
// Windows-1252 and UTF-16, both turned into UTF-8), counts, and object
// references with the shared class/object index map. Storing writes
// primitives, counts and strings (the host chunk is written this way);
// objects are never stored, and document records refuse a storing archive
// (RequireLoading).
//
// Ownership while loading. Every object the archive creates is tracked
// until the load ends. An object that will delete another in its destructor
// takes it with ReadOwned (or ClaimObject) at the moment it stores the
// pointer; the caller takes the objects it keeps with ClaimObject(obj,
// nullptr) (or ReadOwned<T>(nullptr)). Close() ends a successful load; an
// object that nobody took is then a format error. If the load fails (an
// exception, Abort(), or destruction without Close()), the archive deletes
// every object that nobody took; owners delete what they took. Each object
// is thus freed exactly once. An object deleted by its reader during the
// load (read and dropped) tells the archive through CObject's destructor.
// Destructors must not touch objects that they do not own: after a failed
// load the order of deletion between unrelated objects is not defined.
//
// All errors raise CArchiveException (or CFileException from the file, or
// CMemoryException). No count or length is trusted beyond the bytes left.
// One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/object.h"
#include "platform/mfc/types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archives are read in host byte order");

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };
  // Deepest nesting of object records; deeper input is refused rather
  // than allowed to exhaust the stack.
  static constexpr int kMaxNesting = 1000;

  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return m_loading; }
  bool IsStoring() const { return !m_loading; }
  CFile* GetFile() const { return m_pFile; }
  // Throws CArchiveException(writeOnly) on a storing archive.
  void RequireLoading() const;

  // Loading: ends a successful load (see above). Storing: flushes.
  void Close();
  // Ends without flushing; a load in progress is treated as failed.
  void Abort();
  void Flush();

  // Raw bytes. Read returns how many bytes there were; EnsureRead raises
  // endOfFile when fewer than `count` are left.
  UINT Read(void* buffer, UINT count);
  void EnsureRead(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  // Bytes not yet read (loading).
  ULONGLONG GetBytesLeft() const;
  // Raises endOfFile unless at least `bytes` are left.
  void CheckBytesLeft(ULONGLONG bytes) const;

  // Counts of lists and arrays: 16-bit, or 0xFFFF and 32-bit.
  DWORD ReadCount();
  void WriteCount(DWORD count);

  // Strings (see the length forms in the .cpp).
  CString ReadCString();
  // 8-bit form when every character has a Windows-1252 byte, else UTF-16.
  void WriteCString(const CString& s);

  // Object references. ReadObject returns a reference the caller does not
  // own (null for the null tag); with pClassRequested the object must be of
  // that kind.
  CObject* ReadObject(const CRuntimeClass* pClassRequested);
  // Objects are never written; raises CArchiveException.
  void WriteObject(const CObject* pOb);
  // The stored schema of the object being read; answered once, then
  // (UINT)-1 as the class library does.
  UINT GetObjectSchema();

  // Hands `obj` (created by this load) to `owner`, which will delete it; a
  // null or untracked owner means the caller takes it. An object can be
  // taken once; taking it twice or in a cycle is a format error.
  void ClaimObject(CObject* obj, CObject* owner);

  template <class T>
  T* ReadRef() {
    return static_cast<T*>(ReadObject(T::GetThisClass()));
  }
  template <class T>
  T* ReadOwned(CObject* owner) {
    T* p = static_cast<T*>(ReadObject(T::GetThisClass()));
    ClaimObject(p, owner);
    return p;
  }

  // Primitives, in the widths the records use.
  CArchive& operator>>(BYTE& v) { return ReadValue(v); }
  CArchive& operator>>(char& v) { return ReadValue(v); }
  CArchive& operator>>(signed char& v) { return ReadValue(v); }
  CArchive& operator>>(WORD& v) { return ReadValue(v); }
  CArchive& operator>>(short& v) { return ReadValue(v); }
  CArchive& operator>>(DWORD& v) { return ReadValue(v); }
  CArchive& operator>>(int& v) { return ReadValue(v); }
  CArchive& operator>>(LONGLONG& v) { return ReadValue(v); }
  CArchive& operator>>(ULONGLONG& v) { return ReadValue(v); }
  CArchive& operator>>(float& v) { return ReadValue(v); }
  CArchive& operator>>(double& v) { return ReadValue(v); }
  // One byte; non-zero is true.
  CArchive& operator>>(bool& v);
  CArchive& operator>>(CPoint& v) { return *this >> v.x >> v.y; }
  CArchive& operator>>(CSize& v) { return *this >> v.cx >> v.cy; }
  CArchive& operator>>(CRect& v) { return *this >> v.left >> v.top >> v.right >> v.bottom; }
  CArchive& operator>>(CString& v) {
    v = ReadCString();
    return *this;
  }

  CArchive& operator<<(BYTE v) { return WriteValue(v); }
  CArchive& operator<<(char v) { return WriteValue(v); }
  CArchive& operator<<(signed char v) { return WriteValue(v); }
  CArchive& operator<<(WORD v) { return WriteValue(v); }
  CArchive& operator<<(short v) { return WriteValue(v); }
  CArchive& operator<<(DWORD v) { return WriteValue(v); }
  CArchive& operator<<(int v) { return WriteValue(v); }
  CArchive& operator<<(LONGLONG v) { return WriteValue(v); }
  CArchive& operator<<(ULONGLONG v) { return WriteValue(v); }
  CArchive& operator<<(float v) { return WriteValue(v); }
  CArchive& operator<<(double v) { return WriteValue(v); }
  CArchive& operator<<(bool v) { return WriteValue(static_cast<BYTE>(v ? 1 : 0)); }
  CArchive& operator<<(const CPoint& v) { return *this << v.x << v.y; }
  CArchive& operator<<(const CSize& v) { return *this << v.cx << v.cy; }
  CArchive& operator<<(const CRect& v) { return *this << v.left << v.top << v.right << v.bottom; }
  CArchive& operator<<(const CString& v) {
    WriteCString(v);
    return *this;
  }
  CArchive& operator<<(const char* v) {
    WriteCString(CString(v));
    return *this;
  }

  // Called by CObject's destructor for an object this archive tracks.
  void OnTrackedObjectDestroyed(CObject* pOb);

 private:
  struct Entry {
    const CRuntimeClass* cls = nullptr;  // the class, or the object's class
    CObject* obj = nullptr;              // null for classes and destroyed objects
    UINT schema = 0;                     // stored schema (class entries)
    std::uint32_t owner = 0;             // index of the owning object, 0 none
    std::uint8_t kind = 0;               // kNull, kClass, kObject
    bool taken = false;                  // claimed by an owner or by the caller
  };
  enum : std::uint8_t { kNull, kClass, kObject };

  template <class T>
  CArchive& ReadValue(T& v) {
    if (m_loading && static_cast<std::size_t>(m_end - m_cur) >= sizeof(T)) {
      __builtin_memcpy(&v, m_cur, sizeof(T));
      m_cur += sizeof(T);
    } else {
      EnsureRead(&v, sizeof(T));
    }
    return *this;
  }
  template <class T>
  CArchive& WriteValue(const T& v) {
    Write(&v, sizeof(T));
    return *this;
  }

  void RequireStoring() const;
  UINT FillBuffer();
  ULONGLONG ReadStringLength(bool& wide);
  void WriteStringLength(ULONGLONG length);
  const CRuntimeClass* ReadNewClass(UINT& schema);
  void ThrowBadIndex(const char* what) const;
  // Deletes every tracked object that nobody took, then stops tracking.
  void DiscardLoad();
  void StopTracking();

  CFile* m_pFile;
  bool m_loading;
  bool m_noFlushOnDelete;
  bool m_closed = false;
  std::vector<BYTE> m_buffer;
  BYTE* m_cur = nullptr;
  BYTE* m_end = nullptr;
  ULONGLONG m_fileLeft = 0;  // loading: bytes in the file not yet buffered

  std::vector<Entry> m_map;
  std::size_t m_tracked = 0;  // objects created and still alive
  UINT m_nObjectSchema = static_cast<UINT>(-1);
  int m_depth = 0;
};

// MFC-style typed extraction of a reference the caller does not own.
template <class T>
requires std::is_base_of_v<CObject, T> CArchive& operator>>(CArchive& ar, T*& p) {
  p = static_cast<T*>(ar.ReadObject(T::GetThisClass()));
  return ar;
}
