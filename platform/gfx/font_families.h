// The font families installed on the system, as fontconfig names them (one
// entry per family, in fontconfig's order), for matching font names that
// documents and skin files give. Listed once per process, on first use.
//
// GUI thread.
#pragma once

#include <string>
#include <vector>

namespace gfx {

const std::vector<std::string>& InstalledFontFamilies();

}  // namespace gfx
