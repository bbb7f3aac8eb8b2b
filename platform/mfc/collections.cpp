// Archive forms of the object collections (see collections.h).
#include "platform/mfc/collections.h"

// Reads and writes object collections as a count followed by one object reference per element. The
// plain and owned forms share the storing path and differ on loading, where the owned form claims
// each object for an owner before adding it. Lists append what they read, while arrays replace
// their contents.
IMPLEMENT_DYNAMIC(CObList, CObject)
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CWordArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CByteArray, CObject)

namespace {

// Every element takes at least its 16-bit tag.
DWORD ReadObjectCount(CArchive& ar) {
  ar.RequireLoading();
  DWORD count = ar.ReadCount();
  // Widened before doubling because a 32-bit product would wrap: a count of 0x80000000 would need
  // 0 bytes and pass.
  ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * 2);
  return count;
}

}  // namespace

void CObList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(GetCount()));
    for (POSITION p = GetHeadPosition(); p;) ar.WriteObject(GetNext(p));
    return;
  }
  for (DWORD n = ReadObjectCount(ar); n > 0; --n) AddTail(ar.ReadObject(nullptr));
}

void CObList::SerializeOwned(CArchive& ar, CObject* owner, const CRuntimeClass* elementClass) {
  if (ar.IsStoring()) {
    Serialize(ar);
    return;
  }
  for (DWORD n = ReadObjectCount(ar); n > 0; --n) {
    CObject* p = ar.ReadObject(elementClass);
    ar.ClaimObject(p, owner);
    try {
      // Adding can throw when memory runs out; p is then in no list, so it is deleted here.
      AddTail(p);
    } catch (...) {
      delete p;
      throw;
    }
  }
}

void CObArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(GetSize()));
    for (int i = 0; i < GetSize(); ++i) ar.WriteObject(GetAt(i));
    return;
  }
  DWORD count = ReadObjectCount(ar);
  // Clearing waits for the count, so an exception there keeps the old elements.
  RemoveAll();
  for (DWORD i = 0; i < count; ++i) Add(ar.ReadObject(nullptr));
}

void CObArray::SerializeOwned(CArchive& ar, CObject* owner, const CRuntimeClass* elementClass) {
  if (ar.IsStoring()) {
    Serialize(ar);
    return;
  }
  DWORD count = ReadObjectCount(ar);
  RemoveAll();
  for (DWORD i = 0; i < count; ++i) {
    CObject* p = ar.ReadObject(elementClass);
    ar.ClaimObject(p, owner);
    try {
      Add(p);
    } catch (...) {
      delete p;
      throw;
    }
  }
}
