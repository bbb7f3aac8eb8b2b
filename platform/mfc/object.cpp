// Runtime classes and the per-library registry of serializable classes.
#include "platform/mfc/object.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/mfc/archive.h"

namespace {

// Lets code find a class record by its stored name, create an object from it and test what kind it
// is. Static initialisers pass records to AfxClassInit, FromName looks them up under the same
// mutex, and CreateObject calls the factory in the record. Kind tests need no registry: they
// follow the m_pBaseClass pointers from record to record.
struct ClassRegistry {
  std::mutex lock;
  std::unordered_map<std::string_view, const CRuntimeClass*> byName;
};

// Function-local so that registrations from static initialisers of any file
// find it constructed, whatever the order of initialisation.
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};

void AfxClassInit(const CRuntimeClass* pClass) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The key is a view of the record's own name, not a copy, so both record and name must live as
  // long as the registry. emplace leaves an existing entry alone.
  r.byName.emplace(std::string_view(pClass->m_lpszClassName), pClass);
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
  return name ? FromName(name, std::strlen(name)) : nullptr;
}

// The name needs no terminator, so it can be looked up straight from a larger buffer.
const CRuntimeClass* CRuntimeClass::FromName(const char* name, std::size_t length) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byName.find(std::string_view(name, length));
  return it == r.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    // Compares record addresses, not names, and a class counts as derived from itself.
    if (c == base) return true;
  }
  return false;
}

CObject::~CObject() {
  // Derived destructors have already run by now, so only the CObject part of the object is still
  // alive.
  if (m_pLoadingArchive != nullptr) m_pLoadingArchive->OnTrackedObjectDestroyed(this);
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}
