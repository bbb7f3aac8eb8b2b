// Registration of the skin classes with the archive's class list.
#include "gui/framework/skins/skin_classes.h"

#include <iterator>

#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_info.h"

// Passes the skin classes' runtime records to AfxClassInit, so that an archive can create objects
// from stored class names; this must happen before such objects are loaded.
int RegisterSkinClasses() {
  const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CAnimBitmap), RUNTIME_CLASS(CSkinBitmap),
                                          RUNTIME_CLASS(SkinInfo), RUNTIME_CLASS(SkinFontInfo)};
  for (const CRuntimeClass* c : classes) AfxClassInit(c);
  // The array's length, here 4, so it follows a class added above.
  return static_cast<int>(std::size(classes));
}
