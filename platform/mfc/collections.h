// The class library's collections, thin over the standard library: CList
// and CArray templates, the object list and array, the string and integer
// arrays, and the maps. Positions (POSITION) are opaque handles to list
// nodes or map entries, valid until that element is removed.
//
// Serialize reads the archive forms: a count (ReadCount), then one object
// reference, string or raw element per entry, with every count checked
// against the bytes left. Object lists and arrays hold references they do
// not own; SerializeOwned hands each element read to an owner (see
// CArchive). Storing writes the same forms: the count, then the elements
// (an object collection's elements as object references). One thread per
// object.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/mfc/types.h"

struct __POSITION {};
using POSITION = __POSITION*;

// A doubly linked list with stable nodes, as the class library's CList.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
 public:
  explicit CList(int /*blockSize*/ = 10) {}
  ~CList() { RemoveAll(); }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  int GetCount() const { return m_count; }
  int GetSize() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }

  TYPE& GetHead() { return m_head->data; }
  const TYPE& GetHead() const { return m_head->data; }
  TYPE& GetTail() { return m_tail->data; }
  const TYPE& GetTail() const { return m_tail->data; }

  POSITION AddHead(ARG_TYPE v) { return InsertBefore(GetHeadPosition(), v); }
  POSITION AddTail(ARG_TYPE v) { return InsertAfter(GetTailPosition(), v); }
  TYPE RemoveHead() {
    TYPE v = m_head->data;
    RemoveAt(ToPos(m_head));
    return v;
  }
  TYPE RemoveTail() {
    TYPE v = m_tail->data;
    RemoveAt(ToPos(m_tail));
    return v;
  }
  void RemoveAll() {
    while (m_head) {
      Node* next = m_head->next;
      delete m_head;
      m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
  }

  POSITION GetHeadPosition() const { return ToPos(m_head); }
  POSITION GetTailPosition() const { return ToPos(m_tail); }
  TYPE& GetNext(POSITION& pos) {
    Node* n = ToNode(pos);
    pos = ToPos(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = ToNode(pos);
    pos = ToPos(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = ToNode(pos);
    pos = ToPos(n->prev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& pos) const {
    Node* n = ToNode(pos);
    pos = ToPos(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return ToNode(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return ToNode(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE v) { ToNode(pos)->data = v; }

  POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
    Node* at = ToNode(pos);
    Node* n = new Node{v, at ? at->prev : m_tail, at};
    if (at == nullptr) {
      // Before nothing: at the tail of an empty list.
      n->prev = nullptr;
      m_head = m_tail = n;
    } else {
      if (at->prev)
        at->prev->next = n;
      else
        m_head = n;
      at->prev = n;
    }
    ++m_count;
    return ToPos(n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
    Node* at = ToNode(pos);
    if (at == nullptr) return InsertBefore(GetHeadPosition(), v);
    Node* n = new Node{v, at, at->next};
    if (at->next)
      at->next->prev = n;
    else
      m_tail = n;
    at->next = n;
    ++m_count;
    return ToPos(n);
  }
  void RemoveAt(POSITION pos) {
    Node* n = ToNode(pos);
    if (n->prev)
      n->prev->next = n->next;
    else
      m_head = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      m_tail = n->prev;
    delete n;
    --m_count;
  }

  POSITION Find(ARG_TYPE v, POSITION startAfter = nullptr) const {
    Node* n = startAfter ? ToNode(startAfter)->next : m_head;
    for (; n; n = n->next) {
      if (n->data == v) return ToPos(n);
    }
    return nullptr;
  }
  POSITION FindIndex(int index) const {
    if (index < 0 || index >= m_count) return nullptr;
    Node* n = m_head;
    while (index-- > 0) n = n->next;
    return ToPos(n);
  }

 private:
  struct Node {
    TYPE data;
    Node* prev;
    Node* next;
  };
  static POSITION ToPos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* ToNode(POSITION p) { return reinterpret_cast<Node*>(p); }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  int m_count = 0;
};

// A growable array, as the class library's CArray. Elements are kept in
// slots so that CArray<bool> is a real array of bools.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  CArray() = default;
  CArray(const CArray&) = default;
  CArray& operator=(const CArray&) = default;

  int GetSize() const { return static_cast<int>(m_data.size()); }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_data.empty(); }
  void SetSize(int size, int /*growBy*/ = -1) { m_data.resize(size > 0 ? size : 0); }
  void RemoveAll() { m_data.clear(); }

  const TYPE& GetAt(int i) const { return m_data.at(static_cast<std::size_t>(i)).v; }
  TYPE& GetAt(int i) { return m_data.at(static_cast<std::size_t>(i)).v; }
  void SetAt(int i, ARG_TYPE v) { m_data.at(static_cast<std::size_t>(i)).v = v; }
  TYPE& ElementAt(int i) { return GetAt(i); }
  const TYPE& operator[](int i) const { return GetAt(i); }
  TYPE& operator[](int i) { return GetAt(i); }
  TYPE* GetData() { return m_data.empty() ? nullptr : &m_data[0].v; }
  const TYPE* GetData() const { return m_data.empty() ? nullptr : &m_data[0].v; }

  void SetAtGrow(int i, ARG_TYPE v) {
    if (i >= GetSize()) SetSize(i + 1);
    SetAt(i, v);
  }
  int Add(ARG_TYPE v) {
    m_data.push_back(Slot{v});
    return GetSize() - 1;
  }
  int Append(const CArray& other) {
    int first = GetSize();
    m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
    return first;
  }
  void Copy(const CArray& other) { m_data = other.m_data; }
  void InsertAt(int i, ARG_TYPE v, int count = 1) {
    if (i > GetSize()) SetSize(i);
    m_data.insert(m_data.begin() + i, static_cast<std::size_t>(count), Slot{v});
  }
  void RemoveAt(int i, int count = 1) {
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }

  // Count, then the elements: raw bytes for plain types, strings for CString.
  void Serialize(CArchive& ar);

 private:
  struct Slot {
    TYPE v;
  };
  static_assert(sizeof(Slot) == sizeof(TYPE), "slots must pack like the elements");
  std::vector<Slot> m_data;
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(m_data.size()));
    for (const Slot& s : m_data) {
      if constexpr (std::is_same_v<TYPE, CString>) {
        ar << s.v;
      } else {
        static_assert(std::is_trivially_copyable_v<TYPE>, "no archive form for this element");
        ar.Write(&s.v, sizeof(TYPE));
      }
    }
    return;
  }
  DWORD count = ar.ReadCount();
  if constexpr (std::is_same_v<TYPE, CString>) {
    ar.CheckBytesLeft(count);  // at least one length byte each
    m_data.clear();
    m_data.resize(count);
    for (Slot& s : m_data) ar >> s.v;
  } else {
    static_assert(std::is_trivially_copyable_v<TYPE>, "no archive form for this element");
    ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * sizeof(TYPE));
    m_data.clear();
    m_data.resize(count);
    if (count > 0) ar.EnsureRead(m_data.data(), static_cast<UINT>(count * sizeof(TYPE)));
  }
}

class CObList : public CObject, public CList<CObject*, CObject*> {
  DECLARE_DYNAMIC(CObList)
 public:
  CObList() = default;
  explicit CObList(int blockSize) : CList(blockSize) {}
  // Appends the references read; the list does not own them.
  void Serialize(CArchive& ar) override;
  // Appends the objects read, each handed to `owner`; with `elementClass`
  // every element must be of that kind.
  void SerializeOwned(CArchive& ar, CObject* owner, const CRuntimeClass* elementClass = nullptr);
};

class CPtrList : public CObject, public CList<void*, void*> {
 public:
  CPtrList() = default;
  explicit CPtrList(int blockSize) : CList(blockSize) {}
};

class CObArray : public CObject, public CArray<CObject*, CObject*> {
  DECLARE_DYNAMIC(CObArray)
 public:
  void Serialize(CArchive& ar) override;
  void SerializeOwned(CArchive& ar, CObject* owner, const CRuntimeClass* elementClass = nullptr);
};

class CStringArray : public CObject, public CArray<CString, const CString&> {
  DECLARE_DYNAMIC(CStringArray)
 public:
  void Serialize(CArchive& ar) override { CArray::Serialize(ar); }
};

class CWordArray : public CObject, public CArray<WORD, WORD> {
  DECLARE_DYNAMIC(CWordArray)
 public:
  void Serialize(CArchive& ar) override { CArray::Serialize(ar); }
};

class CDWordArray : public CObject, public CArray<DWORD, DWORD> {
  DECLARE_DYNAMIC(CDWordArray)
 public:
  void Serialize(CArchive& ar) override { CArray::Serialize(ar); }
};

class CByteArray : public CObject, public CArray<BYTE, BYTE> {
  DECLARE_DYNAMIC(CByteArray)
 public:
  void Serialize(CArchive& ar) override { CArray::Serialize(ar); }
};

class CUIntArray : public CObject, public CArray<UINT, UINT> {};
class CPtrArray : public CObject, public CArray<void*, void*> {};

// An ordered map with the class library's interface. A POSITION names an
// entry; GetNextAssoc moves to the next one in key order.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
 public:
  CMap() = default;
  explicit CMap(int /*blockSize*/) {}

  int GetCount() const { return static_cast<int>(m_map.size()); }
  int GetSize() const { return GetCount(); }
  bool IsEmpty() const { return m_map.empty(); }

  bool Lookup(ARG_KEY key, VALUE& value) const {
    auto it = m_map.find(KEY(key));
    if (it == m_map.end()) return false;
    value = it->second;
    return true;
  }
  VALUE& operator[](ARG_KEY key) { return m_map[KEY(key)]; }
  void SetAt(ARG_KEY key, ARG_VALUE value) { m_map[KEY(key)] = value; }
  bool RemoveKey(ARG_KEY key) { return m_map.erase(KEY(key)) > 0; }
  void RemoveAll() { m_map.clear(); }

  POSITION GetStartPosition() const { return ToPos(m_map.begin()); }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    const auto* entry = reinterpret_cast<const std::pair<const KEY, VALUE>*>(pos);
    key = entry->first;
    value = entry->second;
    pos = ToPos(std::next(m_map.find(entry->first)));
  }

 private:
  POSITION ToPos(typename std::map<KEY, VALUE>::const_iterator it) const {
    if (it == m_map.end()) return nullptr;
    return reinterpret_cast<POSITION>(const_cast<std::pair<const KEY, VALUE>*>(&*it));
  }
  std::map<KEY, VALUE> m_map;
};

class CMapStringToPtr : public CObject, public CMap<CString, const char*, void*, void*> {};
class CMapStringToOb : public CObject, public CMap<CString, const char*, CObject*, CObject*> {};
class CMapStringToString : public CObject,
                           public CMap<CString, const char*, CString, const char*> {};
class CMapWordToPtr : public CObject, public CMap<WORD, WORD, void*, void*> {};
class CMapPtrToPtr : public CObject, public CMap<void*, void*, void*, void*> {};
