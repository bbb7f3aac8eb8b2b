/*
 * Keeps one process-wide table of factories, built on first use; the first registration of an id
 * wins until the table is cleared.
 */
#include "engine/persistent_types.h"

std::map<int, std::unique_ptr<PersistanceRegister_base>>& GetPersistanceRegistry() {
  static std::map<int, std::unique_ptr<PersistanceRegister_base>> registry;
  return registry;
}

bool RegisterPersistentType(int id, std::unique_ptr<PersistanceRegister_base> factory) {
  return GetPersistanceRegistry().emplace(id, std::move(factory)).second;
}

void ClearPersistanceRegistry() { GetPersistanceRegistry().clear(); }
