// The persistent-parameter factories: the patch-parameter classes that the
// document side (type ids 0, 1, 6) and the DSP side (20, 21, 22) create from
// the type id stored in documents and host chunks. Each id is registered
// with the persistence registry once, at load time, by its binding; an id
// whose parameter class is not built yet has no binding.
#pragma once

#include <span>

struct persistent_type_entry {
  int type_id;
  const char* factory_class;
};

// In the order of registration.
std::span<const persistent_type_entry> PersistentTypeTable();

// Registers the factory of one type id with the persistence registry.
using PersistentFactoryBinding = void (*)();
PersistentFactoryBinding FindPersistentFactoryBinding(int type_id);

// Runs every bound registration, in table order; answers how many ran.
int RegisterPersistentFactories();
