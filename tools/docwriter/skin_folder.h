// A skin folder on disk (images with their side-car files and the fonts of
// its "global.txt") as a skin record for the docwriter, so that test and
// demo documents carry the skin the project ships (data/skins/default).
// Images and fonts are read by the plug-in's own skin classes, so the
// record holds what the plug-in would load from the folder.
#pragma once

#include <string>
#include <vector>

#include "tools/docwriter/skin_records.h"

namespace docwriter {

// The folder of the default skin in the source tree.
std::string DefaultSkinFolder();

// The named skin with every "<name>.png" of the folder (in name order) and
// the fonts of its "global.txt"; std::runtime_error when an image does not
// load.
SkinRecord ReadSkinFolder(const std::string& folder, const std::string& skin_name);

}  // namespace docwriter
