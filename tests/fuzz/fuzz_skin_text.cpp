// Fuzzes the text files of a skin folder: the same bytes read as a side-car
// file (image geometry) and as a "global.txt" font file. Nothing may crash,
// and the derived sizes stay computable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/framework/skins/skin_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CAnimBitmap image(CString("fuzz"), 0);
  image.ApplySideCarText(text);
  const CSize cell = image.GetCellSize();
  if (cell.cx == 0x5EED && cell.cy == 0x5EED) __builtin_trap();  // keeps the reads
  SkinInfo skin(nullptr, CString("fuzz"), 0);
  skin.ReadFontFile(text, {"DejaVu Sans", "Arial"});
  for (int i = 0; i < skin.FontCount(); ++i) {
    if (skin.FontAt(i)->category.str().size() > size) __builtin_trap();
  }
  return 0;
}
