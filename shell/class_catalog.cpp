// Installs the class tables into the registry among the library's static
// initialisers, on the loading thread, before any instance exists. This
// file is linked whole into every program and library that runs documents
// (see cmake/MvBuild.cmake): nothing refers to it by name.
#include "shell/class_catalog.h"

namespace {

constexpr class_catalog kCatalog = {
    &class_tables::FindDspClass,
    &class_tables::FindDocClass,
    &class_tables::SerializableClassTable,
    &class_tables::FindSerializableClass,
};

const bool g_installed_at_load = [] {
  InstallClassCatalog(kCatalog);
  return true;
}();

}  // namespace
