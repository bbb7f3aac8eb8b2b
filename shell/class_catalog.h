// The tables that name every class: the creators bound to the built-in
// module rows (class_bindings.cpp) and the serializable document classes
// (serializable_classes.cpp). They sit at the top of the layering and reach
// the registry through its class catalog hook (class_catalog.cpp installs
// them while the library loads). A class that gets built adds its row here.
#pragma once

#include <span>
#include <string_view>

#include "registry/class_catalog.h"

namespace class_tables {

DspObjectCreator FindDspClass(std::string_view class_name);
DocObjectCreator FindDocClass(std::string_view class_name);
std::span<const serializable_class_entry> SerializableClassTable();
const CRuntimeClass* FindSerializableClass(const char* name);

}  // namespace class_tables
