// Creation of DSP objects by module-type id, for the modules the engine
// inserts by itself (adders, voice monitors, patch-parameter setters and
// watchers). Module types are the module registry's: it installs its lookup
// as the creation hook while the library loads, so the engine does not
// depend on it. Names that are no module type (the engine's own helper
// classes) live in the engine's table, filled by RegisterDspFactory.
// Registration happens at start-up; lookups run while a graph is built (not
// on the audio thread).
#pragma once

#include <string>

class ug_base;

using DspFactoryFunc = ug_base* (*)();
// A new DSP object of the module type with that id, or null when there is
// no such type or it has no DSP half.
using DspCreationHook = ug_base* (*)(const std::string& id);

// Installed once while the library loads (by the module registry); null
// removes it.
void SetDspCreationHook(DspCreationHook hook);

// For names that are no module type; a module type of the same name wins.
void RegisterDspFactory(const std::string& name, DspFactoryFunc factory);
// A new object of the named type: the module type's through the hook, else
// the engine table's; null when neither knows the name.
ug_base* CreateDspObjectByName(const std::string& name);
