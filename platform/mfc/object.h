// CObject and runtime classes. Every document class derives from CObject and
// carries a CRuntimeClass record (name, size, schema, factory, base class),
// which answers kind-of tests and lets the archive create objects from the
// class names stored in documents.
//
// Serializable classes register themselves by name from static initialisers
// (IMPLEMENT_SERIAL). The registry is a function-local static of this static
// library, so every shared library that links it (the plug-in, an add-on)
// has its own registry: nothing is exported or shared across libraries.
// Registration happens while a library loads; look-ups happen on the GUI
// thread; a mutex keeps both safe anyway.
//
// Note for static libraries: an object file whose only content is
// registrations is linked only when something refers to it; a library that
// relies on such files must be linked whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mfc/types.h"

class CArchive;
class CObject;

// Stored in the schema of a class whose loader reads any stored schema and
// asks for it with CArchive::GetObjectSchema.
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serializable
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  bool IsSerializable() const { return m_wSchema != 0xFFFF && m_pfnCreateObject != nullptr; }
  bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
  // The schema number without the versionable flag.
  UINT GetSchemaNumber() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }

  // The serializable class registered under `name` in this library, or null.
  static const CRuntimeClass* FromName(const char* name);
  static const CRuntimeClass* FromName(const char* name, std::size_t length);
};

// Adds a class to this library's registry; the first registration of a name
// wins. Called by IMPLEMENT_SERIAL's static initialiser.
void AfxClassInit(const CRuntimeClass* pClass);

struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(const CRuntimeClass* pClass) { AfxClassInit(pClass); }
};

class CObject {
 public:
  virtual ~CObject();
  virtual const CRuntimeClass* GetRuntimeClass() const;
  // Reads or stores the object's record, by the archive's direction.
  virtual void Serialize(CArchive& ar);

  bool IsKindOf(const CRuntimeClass* pClass) const;
  bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

  static const CRuntimeClass classCObject;
  static const CRuntimeClass* GetThisClass() { return &classCObject; }

  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

 protected:
  CObject() = default;

 private:
  friend class CArchive;
  // Set while a loading archive tracks this object (it created it and has not
  // finished): the destructor tells the archive, so an object deleted by its
  // owner is never deleted again by the archive's clean-up.
  CArchive* m_pLoadingArchive = nullptr;
  std::uint32_t m_nLoadIndex = 0;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                         \
 public:                                                                    \
  static const CRuntimeClass class##class_name;                             \
  static const CRuntimeClass* GetThisClass() { return &class##class_name; } \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNAMIC(class_name)      \
  static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                    \
  const CRuntimeClass class_name::class##class_name = {                   \
      #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, nullptr, \
      RUNTIME_CLASS(base_class_name)};                                    \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                   \
  CObject* class_name::CreateObject() { return new class_name; }                                 \
  const CRuntimeClass class_name::class##class_name = {                                          \
      #class_name, static_cast<int>(sizeof(class_name)), (wSchema), class_name::CreateObject,    \
      RUNTIME_CLASS(base_class_name)};                                                           \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); } \
  static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));

// Checked downcast: null when the object is not of that kind.
template <class T>
T* DYNAMIC_DOWNCAST_IMPL(CObject* p) {
  return (p != nullptr && p->IsKindOf(T::GetThisClass())) ? static_cast<T*>(p) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) DYNAMIC_DOWNCAST_IMPL<class_name>(object)
