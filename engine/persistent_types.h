// The persistent-type registry: the process-wide table of factories by
// which the patch memory's document reader (type ids 0, 1, 6) and the DSP
// patch memory (20, 21, 22) make patch parameters from a stored type id.
//
// Filled while the library loads (before any instance exists); afterwards
// only read, by both threads.
#pragma once

#include <map>
#include <memory>
#include <typeinfo>

class PersistanceRegister_base {
 public:
  virtual ~PersistanceRegister_base() = default;
  // A new default-constructed object, as a pointer to Kind().
  virtual void* Create() const = 0;
  // The base class the object is handed out as.
  virtual const std::type_info& Kind() const = 0;
};

// Creates a T, handed out as a Base.
template <class T, class Base>
class PersistanceRegister : public PersistanceRegister_base {
 public:
  void* Create() const override { return static_cast<Base*>(new T); }
  const std::type_info& Kind() const override { return typeid(Base); }
};

std::map<int, std::unique_ptr<PersistanceRegister_base>>& GetPersistanceRegistry();
// Keeps the first factory of an id; false when the id was taken.
bool RegisterPersistentType(int id, std::unique_ptr<PersistanceRegister_base> factory);
void ClearPersistanceRegistry();

template <class T, class Base>
bool RegisterPersistentType(int id) {
  return RegisterPersistentType(id, std::make_unique<PersistanceRegister<T, Base>>());
}

// A new object of the id's type, or null when no factory has the id or
// its objects are not a Base.
template <class Base>
Base* CreatePersistentObject(int id) {
  auto& registry = GetPersistanceRegistry();
  auto it = registry.find(id);
  if (it == registry.end() || it->second->Kind() != typeid(Base)) return nullptr;
  return static_cast<Base*>(it->second->Create());
}
