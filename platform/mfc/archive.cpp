// CArchive (see archive.h).
//
// Object tags: 0 null; 0xFFFF a new class (16-bit schema, 16-bit name
// length, name) and a new object of it; 0x7FFF a 32-bit tag follows. A tag
// with its top bit set (bit 15, or bit 31 in the long form) is a new object
// of the class at that index; any other tag is an object already read.
// Classes and objects share one index counter starting at 1; a new object
// takes its index before its record is read.
//
// String lengths: one byte; 0xFF then 16 bits; 0xFFFF there then 32 bits.
// The 16-bit value 0xFFFE marks UTF-16: the length in units then follows in
// the same form. Counts: 16 bits; 0xFFFF then 32 bits.
#include "platform/mfc/archive.h"

#include <cstring>
#include <new>

#include "platform/mfc/text_encoding.h"

namespace {

// Loads or stores a graph of objects through one buffer over a CFile. When loading, ReadObject
// turns tags into objects listed in m_map and calls their Serialize, which comes back here for
// fields and nested objects. When storing, WriteObject numbers classes and objects from
// m_storeNext, and bytes reach the file when the buffer is full or on Flush or Close. Loaded
// objects must be claimed before Close; Abort, or destruction without a successful Close, passes
// unclaimed ones to DiscardLoad.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000u;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr std::size_t kMaxClassName = 64;

// Counts one level of Serialize for as long as it lives. Because the destructor lowers the count,
// m_depth stays right when an exception unwinds through nested records.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize)
    : m_pFile(pFile),
      m_loading((nMode & load) != 0),
      m_noFlushOnDelete((nMode & bNoFlushOnDelete) != 0) {
  m_buffer.resize(static_cast<std::size_t>(nBufSize < 128 ? 128 : nBufSize));
  if (m_loading) {
    // Equal pointers mean an empty buffer, so the first read goes to the file.
    m_cur = m_end = m_buffer.data();
    ULONGLONG length = m_pFile->GetLength();
    ULONGLONG pos = m_pFile->GetPosition();
    // Counted from the current position, so an archive may begin partway through a file; a
    // position past the end leaves 0 bytes.
    m_fileLeft = length > pos ? length - pos : 0;
    m_map.reserve(64);
    m_map.push_back(Entry{});  // index 0: the null reference
  } else {
    // When storing, m_end marks the end of the free room; when loading, it marks the end of the
    // valid bytes.
    m_cur = m_buffer.data();
    m_end = m_buffer.data() + m_buffer.size();
  }
}

CArchive::~CArchive() {
  if (m_loading) {
    if (!m_closed) DiscardLoad();
    StopTracking();
    return;
  }
  if (!m_closed && !m_noFlushOnDelete) {
    try {
      Flush();
    } catch (const CException&) {
      // A destructor cannot report it; Close() is the way to see the error.
    }
  }
}

void CArchive::RequireLoading() const {
  if (!m_loading) AfxThrowArchiveException(CArchiveException::writeOnly);
}

void CArchive::RequireStoring() const {
  if (m_loading) AfxThrowArchiveException(CArchiveException::readOnly);
}

void CArchive::Close() {
  if (m_closed) return;
  if (!m_loading) {
    Flush();
    m_closed = true;
    return;
  }
  for (std::size_t i = 1; i < m_map.size(); ++i) {
    const Entry& e = m_map[i];
    if (e.kind == kObject && e.obj != nullptr && !e.taken) {
      // Throwing here leaves m_closed false, so a later Abort or the destructor still runs
      // DiscardLoad.
      AfxThrowArchiveException(
          CArchiveException::genericException,
          std::string("an object of class ") + e.cls->m_lpszClassName + " is owned by nothing");
    }
  }
  StopTracking();
  m_closed = true;
}

// When storing, bytes still in the buffer are dropped, but those an earlier flush wrote stay in
// the file.
void CArchive::Abort() {
  if (m_closed) return;
  if (m_loading) {
    DiscardLoad();
    StopTracking();
  }
  m_closed = true;
}

void CArchive::Flush() {
  if (m_loading) return;
  auto n = static_cast<UINT>(m_cur - m_buffer.data());
  if (n > 0) {
    // The buffer is emptied before the write, so if Write throws, the Flush in the destructor does
    // not send the same bytes again.
    m_cur = m_buffer.data();
    m_pFile->Write(m_buffer.data(), n);
  }
  m_pFile->Flush();
}

UINT CArchive::FillBuffer() {
  if (m_fileLeft == 0) return 0;
  UINT want = static_cast<UINT>(std::min<ULONGLONG>(m_buffer.size(), m_fileLeft));
  UINT got = m_pFile->Read(m_buffer.data(), want);
  // A short read means the file ended before its stated length; zeroing the rest stops further
  // attempts and keeps GetBytesLeft from promising bytes that are not there.
  m_fileLeft = got < want ? 0 : m_fileLeft - got;
  m_cur = m_buffer.data();
  m_end = m_cur + got;
  return got;
}

UINT CArchive::Read(void* buffer, UINT count) {
  RequireLoading();
  auto* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    auto avail = static_cast<UINT>(m_end - m_cur);
    if (avail == 0) {
      // Large reads go straight to the file.
      if (count - done >= m_buffer.size() && m_fileLeft > 0) {
        // The buffer is empty at this point, so bypassing it keeps the bytes in order. The request
        // is capped at m_fileLeft, as in FillBuffer.
        UINT want = static_cast<UINT>(std::min<ULONGLONG>(count - done, m_fileLeft));
        UINT got = m_pFile->Read(out + done, want);
        m_fileLeft = got < want ? 0 : m_fileLeft - got;
        done += got;
        if (got < want) break;
        continue;
      }
      if (FillBuffer() == 0) break;
      continue;
    }
    UINT n = std::min(avail, count - done);
    std::memcpy(out + done, m_cur, n);
    m_cur += n;
    done += n;
  }
  return done;
}

void CArchive::EnsureRead(void* buffer, UINT count) {
  if (Read(buffer, count) != count) AfxThrowArchiveException(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
  RequireStoring();
  const auto* in = static_cast<const BYTE*>(buffer);
  while (count > 0) {
    auto room = static_cast<UINT>(m_end - m_cur);
    if (room == 0) {
      Flush();
      continue;
    }
    UINT n = std::min(room, count);
    std::memcpy(m_cur, in, n);
    m_cur += n;
    in += n;
    count -= n;
  }
}

ULONGLONG CArchive::GetBytesLeft() const {
  if (!m_loading) return 0;
  // Unread buffer bytes plus those still in the file: 10 in the buffer and 100 behind them give
  // 110.
  return static_cast<ULONGLONG>(m_end - m_cur) + m_fileLeft;
}

void CArchive::CheckBytesLeft(ULONGLONG bytes) const {
  RequireLoading();
  if (bytes > GetBytesLeft()) AfxThrowArchiveException(CArchiveException::endOfFile);
}

CArchive& CArchive::operator>>(bool& v) {
  BYTE b;
  ReadValue(b);
  v = b != 0;
  return *this;
}

DWORD CArchive::ReadCount() {
  RequireLoading();
  WORD w;
  ReadValue(w);
  if (w != 0xFFFF) return w;
  DWORD d;
  ReadValue(d);
  // Later library versions use 0xFFFFFFFF to announce a 64-bit count.
  if (d == 0xFFFFFFFFu) {
    AfxThrowArchiveException(CArchiveException::genericException, "64-bit count");
  }
  return d;
}

void CArchive::WriteCount(DWORD count) {
  // 65534 takes two bytes. 65535 equals the marker, so it takes six: the marker, then the count as
  // a DWORD.
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
  } else {
    *this << static_cast<WORD>(0xFFFF) << count;
  }
}

// Follows the escapes until a real length appears. The bytes FF FE FF 03 read as the 0xFF escape,
// the word 0xFFFE, which sets `wide`, and then 3, the length in units. The result is not yet
// checked against the bytes left; ReadCString does that.
ULONGLONG CArchive::ReadStringLength(bool& wide) {
  wide = false;
  BYTE b;
  ReadValue(b);
  if (b < 0xFF) return b;
  WORD w;
  ReadValue(w);
  if (w == 0xFFFE) {
    wide = true;
    ReadValue(b);
    if (b < 0xFF) return b;
    ReadValue(w);
  }
  if (w < 0xFFFF) return w;
  DWORD d;
  ReadValue(d);
  if (d == 0xFFFFFFFFu) {
    AfxThrowArchiveException(CArchiveException::genericException, "64-bit string length");
  }
  return d;
}

CString CArchive::ReadCString() {
  RequireLoading();
  bool wide;
  ULONGLONG length = ReadStringLength(wide);
  if (length == 0) return CString();
  ULONGLONG bytes = wide ? length * 2 : length;
  // Checked before the strings below are allocated, so a damaged length fails here instead of
  // asking for a huge block.
  CheckBytesLeft(bytes);
  if (bytes > 0x7FFFFFFFu) {
    AfxThrowArchiveException(CArchiveException::genericException, "string too long");
  }
  try {
    if (wide) {
      std::u16string units(static_cast<std::size_t>(length), u'\0');
      EnsureRead(units.data(), static_cast<UINT>(bytes));
      return CString(mfc_text::Utf16ToUtf8(units.data(), units.size()));
    }
    std::string raw(static_cast<std::size_t>(length), '\0');
    EnsureRead(raw.data(), static_cast<UINT>(bytes));
    return CString(mfc_text::Cp1252ToUtf8(raw));
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

void CArchive::WriteStringLength(ULONGLONG length) {
  // 254 fits one byte and 255 takes three. 65534 already needs the seven-byte form, because 0xFFFE
  // in the 16-bit place would be read as the UTF-16 marker.
  if (length < 0xFF) {
    *this << static_cast<BYTE>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
  }
}

void CArchive::WriteCString(const CString& s) {
  RequireStoring();
  std::string ansi;
  if (mfc_text::Utf8ToCp1252(s.view(), ansi)) {
    WriteStringLength(ansi.size());
    Write(ansi.data(), static_cast<UINT>(ansi.size()));
    return;
  }
  std::u16string units = mfc_text::Utf8ToUtf16(s.view());
  *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
  // The length counts UTF-16 units, not bytes: three units are announced as 3 and followed by 6
  // bytes. A character outside the basic plane counts as two.
  WriteStringLength(units.size());
  Write(units.data(), static_cast<UINT>(units.size() * 2));
}

void CArchive::ThrowBadIndex(const char* what) const {
  AfxThrowArchiveException(CArchiveException::badIndex, what);
}

const CRuntimeClass* CArchive::ReadNewClass(UINT& schema) {
  WORD storedSchema;
  WORD nameLength;
  ReadValue(storedSchema);
  ReadValue(nameLength);
  // Keeps the name within the fixed buffer below. The name carries no terminator, so its length
  // goes along with it everywhere.
  if (nameLength >= kMaxClassName) {
    AfxThrowArchiveException(CArchiveException::badClass, "class name too long");
  }
  char name[kMaxClassName];
  EnsureRead(name, nameLength);
  std::string shown(name, nameLength);
  const CRuntimeClass* cls = CRuntimeClass::FromName(name, nameLength);
  if (cls == nullptr || !cls->IsSerializable()) {
    AfxThrowArchiveException(CArchiveException::badClass, "unknown class " + shown);
  }
  // A versionable class accepts whatever schema was stored, and its record can ask for it through
  // GetObjectSchema. Other classes must match exactly, since their record has one layout.
  if (cls->IsVersionable()) {
    // Older writers set the top bit on a versionable schema; it is not part
    // of the number.
    schema = storedSchema & 0x7FFFu;
  } else if (storedSchema != cls->GetSchemaNumber()) {
    AfxThrowArchiveException(CArchiveException::badSchema,
                             shown + " schema " + std::to_string(storedSchema));
  } else {
    schema = storedSchema;
  }
  Entry e;
  e.cls = cls;
  e.schema = schema;
  e.kind = kClass;
  // The class takes its index ahead of its first object: in a new archive the first class is 1 and
  // its object 2.
  m_map.push_back(e);
  return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRequested) {
  RequireLoading();
  WORD wTag;
  ReadValue(wTag);
  DWORD obTag;
  if (wTag == kBigObjectTag) {
    ReadValue(obTag);
  } else {
    // Moves bit 15 up to bit 31 so that short and long tags are tested alike: 0x8003 becomes
    // 0x80000003, a new object of the class at index 3, while 0x0005 stays 5.
    obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);
  }

  const CRuntimeClass* cls;
  UINT schema;
  // Must be tested first, because 0xFFFF also has the top bit set and would otherwise be taken for
  // a class index.
  if (wTag == kNewClassTag) {
    cls = ReadNewClass(schema);
  } else if (obTag & kBigClassTag) {
    DWORD index = obTag & ~kBigClassTag;
    // Classes and objects share the map, so an index in range may still name an object; the kind
    // has to be checked too.
    if (index == 0 || index >= m_map.size() || m_map[index].kind != kClass) {
      ThrowBadIndex("no class at the index of a new object");
    }
    cls = m_map[index].cls;
    schema = m_map[index].schema;
  } else {
    if (obTag == kNullTag) return nullptr;
    if (obTag >= m_map.size() || m_map[obTag].kind != kObject) {
      ThrowBadIndex("reference to no object");
    }
    CObject* pOb = m_map[obTag].obj;
    // The entry outlives its object, so a reference to one that was read and then deleted is
    // caught here.
    if (pOb == nullptr) ThrowBadIndex("reference to a deleted object");
    if (pClassRequested != nullptr && !pOb->IsKindOf(pClassRequested)) {
      AfxThrowArchiveException(CArchiveException::badClass,
                               std::string(pOb->GetRuntimeClass()->m_lpszClassName) + " where " +
                                   pClassRequested->m_lpszClassName + " is expected");
    }
    return pOb;
  }

  // Checked before anything is created. ReadRef and ReadOwned static_cast the result to the
  // requested type and depend on this test.
  if (pClassRequested != nullptr && !cls->IsDerivedFrom(pClassRequested)) {
    AfxThrowArchiveException(CArchiveException::badClass,
                             std::string(cls->m_lpszClassName) + " where " +
                                 pClassRequested->m_lpszClassName + " is expected");
  }
  if (m_map.size() >= 0x7FFFFFFEu) ThrowBadIndex("too many objects");
  if (m_depth >= kMaxNesting) {
    AfxThrowArchiveException(CArchiveException::genericException, "objects nested too deeply");
  }
  CObject* pOb = nullptr;
  try {
    // The map grows before the object exists, so running out of memory here cannot leave an object
    // that no entry tracks.
    m_map.emplace_back();
    pOb = cls->CreateObject();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  if (pOb == nullptr) {
    AfxThrowArchiveException(CArchiveException::badClass, cls->m_lpszClassName);
  }
  // The index is the object's before its record is read, so the record can
  // refer to the object itself.
  auto index = static_cast<std::uint32_t>(m_map.size() - 1);
  // This reference is good only until Serialize runs, since nested reads can grow m_map and move
  // its entries.
  Entry& e = m_map[index];
  e.cls = cls;
  e.obj = pOb;
  e.kind = kObject;
  // The back link must be set before Serialize: if the record throws, DiscardLoad finds the
  // object, and its destructor can report to this archive.
  pOb->m_pLoadingArchive = this;
  pOb->m_nLoadIndex = index;
  ++m_tracked;

  // Nested objects overwrite this value, so a record must call GetObjectSchema before it reads any
  // object of its own.
  m_nObjectSchema = schema;
  DepthGuard guard(m_depth);
  pOb->Serialize(*this);
  return pOb;
}

DWORD CArchive::TransferCount(std::size_t count) {
  if (m_loading) return ReadCount();
  // 0xFFFFFFFF is refused because ReadCount would reject it on the way back.
  if (count >= 0xFFFFFFFFu) {
    AfxThrowArchiveException(CArchiveException::genericException, "count too large");
  }
  WriteCount(static_cast<DWORD>(count));
  return static_cast<DWORD>(count);
}

void CArchive::WriteIndexTag(std::uint32_t index, bool newObject) {
  // The short form ends at 32766, because 32767 is the long-form marker, and as a new object's tag
  // it would become 0xFFFF, the new-class tag. A new object of class 5 is written as 0x8005, and a
  // reference to object 5 as 0x0005.
  if (index < kBigObjectTag) {
    *this << static_cast<WORD>(index | (newObject ? kClassTag : 0));
  } else {
    *this << kBigObjectTag << static_cast<DWORD>(index | (newObject ? kBigClassTag : 0));
  }
}

std::uint32_t CArchive::WriteNewClassTagOnly(std::string_view className, UINT schema) {
  RequireStoring();
  if (className.size() > 0xFFFF) {
    AfxThrowArchiveException(CArchiveException::badClass, "class name too long");
  }
  // Indexes must stay below bit 31, which the long tag uses to mark a new object.
  if (m_storeNext >= 0x7FFFFFFEu) ThrowBadIndex("too many objects");
  *this << kNewClassTag << static_cast<WORD>(schema) << static_cast<WORD>(className.size());
  Write(className.data(), static_cast<UINT>(className.size()));
  return m_storeNext++;
}

// For two objects of one class in a new archive, the first call writes the new-class form, giving
// the class index 1 and the object 2; the second writes 0x8001 and answers 3.
std::uint32_t CArchive::WriteNewObjectTag(std::string_view className, UINT schema) {
  RequireStoring();
  auto it = m_storeClasses.find(std::string(className));
  if (it == m_storeClasses.end()) {
    std::uint32_t classIndex = WriteNewClassTagOnly(className, schema);
    m_storeClasses.emplace(std::string(className), classIndex);
  } else {
    WriteIndexTag(it->second, true);
  }
  if (m_storeNext >= 0x7FFFFFFEu) ThrowBadIndex("too many objects");
  return m_storeNext++;
}

void CArchive::WriteObjectIndex(std::uint32_t index) {
  RequireStoring();
  // Checks the range only. Classes draw from the same counter, so the caller must pass an index
  // that WriteNewObjectTag answered, not a class's.
  if (index == 0 || index >= m_storeNext) ThrowBadIndex("reference to an object not stored");
  WriteIndexTag(index, false);
}

void CArchive::WriteObject(const CObject* pOb) {
  RequireStoring();
  if (pOb == nullptr) {
    *this << kNullTag;
    return;
  }
  if (auto it = m_storeObjects.find(pOb); it != m_storeObjects.end()) {
    WriteIndexTag(it->second, false);
    return;
  }
  const CRuntimeClass* cls = pOb->GetRuntimeClass();
  if (!cls->IsSerializable()) {
    AfxThrowArchiveException(CArchiveException::badClass,
                             std::string(cls->m_lpszClassName) + " is not serializable");
  }
  if (m_depth >= kMaxNesting) {
    AfxThrowArchiveException(CArchiveException::genericException, "objects nested too deeply");
  }
  // The class library writes the schema's low 16 bits (the versionable
  // flag lies above them).
  std::uint32_t index = WriteNewObjectTag(cls->m_lpszClassName, cls->GetSchemaNumber() & 0xFFFFu);
  // Recorded before Serialize, so a cycle back to this object writes its index instead of
  // recursing. The key is the address: stored objects must stay alive until storing ends, or a new
  // object at a reused address would pass for the old one.
  m_storeObjects.emplace(pOb, index);
  DepthGuard guard(m_depth);
  // Serialize is not const because it also loads; in this direction it is called to write.
  const_cast<CObject*>(pOb)->Serialize(*this);
}

UINT CArchive::GetObjectSchema() {
  UINT schema = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return schema;
}

void CArchive::ClaimObject(CObject* obj, CObject* owner) {
  // Null references, and objects this archive does not track, are ignored, so ReadOwned can pass
  // on whatever ReadObject returned.
  if (obj == nullptr || obj->m_pLoadingArchive != this) return;
  Entry& e = m_map[obj->m_nLoadIndex];
  if (e.taken) ThrowBadIndex("object owned twice");
  if (owner != nullptr && owner->m_pLoadingArchive == this) {
    // The owner must not be the object itself or lie below it.
    for (std::uint32_t i = owner->m_nLoadIndex; i != 0; i = m_map[i].owner) {
      // Walks from the new owner up to the root, whose owner is 0. If object 2 owns object 3,
      // claiming 2 for 3 visits 3, then 2, and throws. The walk ends because earlier claims passed
      // the same test.
      if (i == obj->m_nLoadIndex) ThrowBadIndex("object owns itself");
    }
    e.owner = owner->m_nLoadIndex;
  }
  e.taken = true;
}

void CArchive::OnTrackedObjectDestroyed(CObject* pOb) {
  Entry& e = m_map[pOb->m_nLoadIndex];
  // The entry stays in the map with a null object, so the indexes of later entries do not shift.
  e.obj = nullptr;
  pOb->m_pLoadingArchive = nullptr;
  --m_tracked;
}

void CArchive::DiscardLoad() {
  // Objects nobody took are deleted; their destructors delete what they
  // own. An object whose owner is gone but which is still alive was not
  // freed by it and is deleted too. Repeat until nothing changes.
  bool changed = true;
  while (changed && m_tracked > 0) {
    changed = false;
    for (std::size_t i = 1; i < m_map.size(); ++i) {
      Entry& e = m_map[i];
      if (e.kind != kObject || e.obj == nullptr) continue;
      bool ownerAlive = e.owner != 0 && m_map[e.owner].obj != nullptr;
      // Claimed with no tracked owner means the caller holds it; it is left alone, and so is what
      // it owns while it lives.
      bool keptByCaller = e.taken && e.owner == 0;
      if (ownerAlive || keptByCaller) continue;
      // This may also destroy objects it owns, clearing their entries during the same pass. The
      // map is not resized, so the loop stays valid.
      delete e.obj;  // the destructor clears the entry
      changed = true;
    }
  }
}

void CArchive::StopTracking() {
  for (std::size_t i = 1; i < m_map.size() && m_tracked > 0; ++i) {
    Entry& e = m_map[i];
    if (e.kind == kObject && e.obj != nullptr) {
      // Cuts the back link so that an object destroyed after the load does not call into an
      // archive that may be gone.
      e.obj->m_pLoadingArchive = nullptr;
      e.obj = nullptr;
      --m_tracked;
    }
  }
  // With the map empty, a second call, such as the destructor's after Close, finds nothing to do.
  m_map.clear();
  m_map.shrink_to_fit();
}
