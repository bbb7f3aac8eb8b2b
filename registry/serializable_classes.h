// The serializable document classes: the names and schema numbers that
// document archives store, in the order they are registered at load time.
// A versionable class accepts any stored schema and reads the one found; any
// other class is refused by the archive when the stored schema differs.
// Classes are registered with the archive's class list as they get built.
// The table itself lives in the installed class catalog
// (registry/class_catalog.h); without one it is empty.
#pragma once

#include <span>

struct CRuntimeClass;

struct serializable_class_entry {
  const char* name;
  unsigned schema;
  bool versionable;
  const char* base;
};

std::span<const serializable_class_entry> SerializableClassTable();

// The runtime class built for a table name, or null while none is.
const CRuntimeClass* FindSerializableClass(const char* name);

// Adds every built class to the archive's class list, in table order;
// answers how many were added.
int RegisterSerializableClasses();
