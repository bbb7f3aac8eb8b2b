// The module classes built so far, by class name: the creators that the
// built-in module table binds to its rows, looked up in the installed class
// catalog (registry/class_catalog.h). A name that is not listed has no
// creator yet; without a catalog no name has one.
#pragma once

#include <string_view>

#include "registry/module_info.h"

DspObjectCreator FindDspClass(std::string_view class_name);
DocObjectCreator FindDocClass(std::string_view class_name);
