// CArchive: the class library's archive over a CFile, little-endian.
//
// Loading reads primitives, strings in every length form (8-bit
// Windows-1252 and UTF-16, both turned into UTF-8), counts, and object
// references with the shared class/object index map. Storing writes the same
// forms: primitives, counts, strings (8-bit when every character has a
// Windows-1252 byte, else UTF-16) and object references, numbering classes
// and objects with one counter as the reader does (a new class as its name
// and schema, a new object as its class's index, an object stored before as
// its own index). A record is one Serialize for both directions: the
// Transfer helpers read or write a field by the archive's direction, so a
// field's place and width are written down once.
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
#include <string_view>
#include <unordered_map>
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
  // Stores a reference: the null tag, the index of an object stored before,
  // or a new object (its class tag, then its record through Serialize). The
  // object takes its index before its record, so the record can refer to
  // it.
  void WriteObject(const CObject* pOb);
  // Storing by class name, for writers without the class's object: the tag
  // of a new object of `className` (the new-class form with `schema` the
  // first time, its class index after); answers the object's index, which
  // WriteObjectIndex can refer to. Its record is the caller's to write.
  std::uint32_t WriteNewObjectTag(std::string_view className, UINT schema);
  // A reference to the object stored with `index` (short or long tag).
  void WriteObjectIndex(std::uint32_t index);
  // A new-class tag that no object follows (damaged archives in tests);
  // takes an index like a class but is not used for later objects.
  std::uint32_t WriteNewClassTagOnly(std::string_view className, UINT schema);
  // The index the next stored class or object takes.
  std::uint32_t GetNextStoreIndex() const { return m_storeNext; }
  // The stored schema of the object being read; answered once, then
  // (UINT)-1 as the class library does.
  UINT GetObjectSchema();

  // Hands `obj` (created by this load) to `owner`, which will delete it; a
  // null or untracked owner means the caller takes it. An object can be
  // taken once; taking it twice or in a cycle is a format error.
  void ClaimObject(CObject* obj, CObject* owner);

  // One record for both directions. Transfer loads into `v` or stores it;
  // TransferAs stores `v` as an S (a flag as a 16-bit value, an int as a
  // word) and loads it back through S.
  template <class T>
  CArchive& Transfer(T& v) {
    if (m_loading)
      *this >> v;
    else
      *this << static_cast<const T&>(v);
    return *this;
  }
  template <class S, class T>
  CArchive& TransferAs(T& v) {
    if (m_loading) {
      S s{};
      *this >> s;
      v = static_cast<T>(s);
    } else {
      *this << static_cast<S>(v);
    }
    return *this;
  }
  // A count: stores `count` and answers it, or answers the count read.
  DWORD TransferCount(std::size_t count);
  // A reference the record does not own: stores `p`, or answers the object
  // read (of class T).
  template <class T>
  T* TransferRef(T* p) {
    if (m_loading) return ReadRef<T>();
    WriteObject(p);
    return p;
  }

  // A list of owned objects: a count, then one reference per element.
  // Loading appends the objects read (of class T, null references
  // skipped), each handed to `owner`.
  template <class T>
  void TransferOwned(std::vector<T*>& list, CObject* owner) {
    const DWORD count = TransferCount(list.size());
    if (!m_loading) {
      for (T* p : list) WriteObject(p);
      return;
    }
    CheckBytesLeft(static_cast<ULONGLONG>(count) * 2);  // a tag each at least
    list.reserve(list.size() + count);
    for (DWORD i = 0; i < count; ++i) {
      T* p = ReadOwned<T>(owner);
      if (p != nullptr) list.push_back(p);
    }
  }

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
  void WriteIndexTag(std::uint32_t index, bool newObject);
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

  // Storing: the index of every class (by name) and object stored so far.
  std::unordered_map<std::string, std::uint32_t> m_storeClasses;
  std::unordered_map<const CObject*, std::uint32_t> m_storeObjects;
  std::uint32_t m_storeNext = 1;
};

// MFC-style typed extraction of a reference the caller does not own.
template <class T>
requires std::is_base_of_v<CObject, T> CArchive& operator>>(CArchive& ar, T*& p) {
  p = static_cast<T*>(ar.ReadObject(T::GetThisClass()));
  return ar;
}
