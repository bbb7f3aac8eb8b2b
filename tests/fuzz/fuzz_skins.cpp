// Fuzzes the document's skins block (skins, images with their PNG or raw
// pixels, fonts) through the archive reader. The first byte picks the
// format version from those at which the records change; the rest is the
// block. Any input must end in skins read or an archive error, with no
// leak, crash or overread.
#include <cstddef>
#include <cstdint>

#include "engine/document_version.h"
#include "gui/framework/skins/skin_classes.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/mfc/afx.h"

namespace {
constexpr int kVersions[] = {58, 59, 94960, 94961, 95060, 95061, 95129, 95130, 95162, 95163, 95710};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int registered = RegisterSkinClasses();
  (void)registered;
  if (size < 1) return 0;
  DocumentVersionScope version(kVersions[data[0] % std::size(kVersions)]);
  SkinRegistry registry;
  CMemFile file(data + 1, static_cast<UINT>(size - 1));
  try {
    CArchive ar(&file, CArchive::load);
    registry.SerializeSkins(ar);
    ar.Close();
  } catch (const CException&) {
  }
  long sum = 0;
  for (int i = 0; i < registry.SkinCount(); ++i) {
    const SkinInfo* skin = registry.GetSkinByIndex(i);
    sum += skin->GetFontInfoByIndex(i)->size + skin->FontCount();
    for (int b = 0; b < skin->BitmapCount(); ++b) {
      const CAnimBitmap* image = skin->BitmapAt(b);
      sum += image->GetCellSize().cx + image->GetPixel32(image->Width() - 1, image->Height() - 1) +
             image->GetCoverage(0, 0);
      sum += skin->FindHeldBitmap(image->GetName().view()) != nullptr;
    }
  }
  if (registry.SkinCount() > 0 && registry.FindSkin("default") == nullptr) __builtin_trap();
  (void)sum;
  return 0;
}
