// The module classes built so far, by class name: the creators that the
// built-in module table binds to its rows. A module family that gets built
// adds its class here; a name that is not listed has no creator yet.
#pragma once

#include <string_view>

#include "registry/module_info.h"

DspObjectCreator FindDspClass(std::string_view class_name);
DocObjectCreator FindDocClass(std::string_view class_name);
