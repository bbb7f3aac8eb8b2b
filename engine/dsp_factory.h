// Creation of DSP objects by module-type name, for the modules the engine
// inserts by itself (adders). The module registry takes this over; until then
// module types register their factory here. Registration happens at start-up
// or while building (not on the audio thread); lookups are locked.
#pragma once

#include <string>

class ug_base;

using DspFactoryFunc = ug_base* (*)();

void RegisterDspFactory(const std::string& name, DspFactoryFunc factory);
// A new object of the named type, or null when no such type is registered.
ug_base* CreateDspObjectByName(const std::string& name);
