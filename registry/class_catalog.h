// The hook through which the registry reaches the tables that name every
// class. Those tables include the headers of every layer, so they live at
// the top (shell/class_bindings.cpp, shell/serializable_classes.cpp) and
// install themselves here among the library's static initialisers, the way
// the registry installs its creation hook in the engine. Installing them
// also runs this library's load-time registration, so nothing is bound
// before the tables are there. Loading thread only.
#pragma once

#include <span>
#include <string_view>

#include "registry/module_info.h"
#include "registry/serializable_classes.h"

struct class_catalog {
  DspObjectCreator (*find_dsp_class)(std::string_view class_name);
  DocObjectCreator (*find_doc_class)(std::string_view class_name);
  std::span<const serializable_class_entry> (*serializable_classes)();
  const CRuntimeClass* (*find_serializable_class)(const char* name);
};

// Keeps the catalog (it must outlive the library), then registers the
// serializable classes, the built-in module types and the persistent types
// and installs the engine's creation hook.
void InstallClassCatalog(const class_catalog& catalog);
