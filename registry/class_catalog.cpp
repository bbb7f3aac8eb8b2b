// The installed class catalog and the lookups that go through it. Without
// a catalog every lookup answers null (a library built without the tables).
#include "registry/class_catalog.h"

#include "engine/dsp_factory.h"
#include "platform/mfc/object.h"
#include "registry/class_bindings.h"
#include "registry/module_registry.h"
#include "registry/persistent_types.h"

namespace {

// Only the address is kept. The constant initialiser takes effect before any dynamic one runs, so
// a lookup made too early reads null, not garbage.
const class_catalog* g_catalog = nullptr;

}  // namespace

void InstallClassCatalog(const class_catalog& catalog) {
  // Has to come first: the steps below look classes up through this pointer.
  g_catalog = &catalog;
  RegisterSerializableClasses();
  // Called for its side effect, building the registry. Types store their creators when they are
  // built, so a registry built before the catalog was set would keep null ones.
  GetModuleRegistry();
  RegisterPersistentFactories();
  SetDspCreationHook(&CreateDspObjectOfType);
}

DspObjectCreator FindDspClass(std::string_view class_name) {
  return g_catalog != nullptr ? g_catalog->find_dsp_class(class_name) : nullptr;
}

DocObjectCreator FindDocClass(std::string_view class_name) {
  return g_catalog != nullptr ? g_catalog->find_doc_class(class_name) : nullptr;
}

std::span<const serializable_class_entry> SerializableClassTable() {
  if (g_catalog == nullptr) return {};
  return g_catalog->serializable_classes();
}

const CRuntimeClass* FindSerializableClass(const char* name) {
  return g_catalog != nullptr ? g_catalog->find_serializable_class(name) : nullptr;
}

int RegisterSerializableClasses() {
  int count = 0;
  for (const auto& entry : SerializableClassTable()) {
    // An entry whose name yields no class is skipped and left out of the count.
    if (const CRuntimeClass* c = FindSerializableClass(entry.name)) {
      AfxClassInit(c);
      ++count;
    }
  }
  return count;
}
