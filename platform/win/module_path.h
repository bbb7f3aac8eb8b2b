// The file of the shared library (or program) this code is linked into,
// found with dladdr on an address inside it. Paths use '/'.
#pragma once

#include <string>

// Full path of the library that holds this code; empty when the system
// cannot tell.
std::string GetOwnModulePath();

// The path up to and including its last '/' (empty when there is none).
std::string ModuleFolder(const std::string& path);

// The file name after the last '/', less its extension: the text from the
// last '.' on is dropped unless a '/' follows that dot. "x/synth.old.so"
// gives "synth.old".
std::string ModuleBaseName(const std::string& path);
