// Installed font families through fontconfig: see font_families.h.
#include "platform/gfx/font_families.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace gfx {

namespace {

// An empty pattern matches every font, and the object set limits the answer to family names. Faces
// of one family repeat the name, so only its first appearance is kept.
std::vector<std::string> ListFamilies() {
  std::vector<std::string> families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
      // The string belongs to the font set, so it is copied before the set is destroyed.
      std::string name(reinterpret_cast<const char*>(family));
      if (std::find(families.begin(), families.end(), name) == families.end())
        families.push_back(std::move(name));
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return families;
}

}  // namespace

const std::vector<std::string>& InstalledFontFamilies() {
  // Fonts installed later are not noticed while the process runs.
  static const std::vector<std::string> families = ListFamilies();
  return families;
}

}  // namespace gfx
