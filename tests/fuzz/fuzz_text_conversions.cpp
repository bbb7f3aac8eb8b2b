// Texts from documents and chunks (enum lists, paths, value texts) through
// the shared conversions: no crash, no overread, results within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "platform/io/paths.h"

// Runs one whole input through the enum-list, path and number conversions. Discarded results only
// exercise the calls; the normalised value, the split path and the widened length are checked and
// abort when out of bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const int32_t lo = EnumListMin(text);
  const int32_t hi = EnumListMax(text);
  // The first byte gives x from 0 to 1.275 (255 / 200), so values past 1 are tried too.
  const float x = size ? static_cast<float>(data[0]) / 200.0f : 0.5f;
  const int32_t v = EnumValueFromNormalised(text, x);
  const float n = EnumValueToNormalised(text, v);
  // Negating the range test makes NaN abort as well.
  if (!(n >= 0.0f && n <= 1.0f)) std::abort();
  (void)EnumValueToText(text, v);
  (void)EnumListsEqual(text, text.substr(size / 2));
  (void)lo;
  (void)hi;

  std::string title, folder, ext;
  SplitPath(text, title, folder, ext);
  if (title.size() + folder.size() > size) std::abort();
  (void)CombinePath(folder, text);

  char16_t wide[16];
  if (StringToWide(text, wide, 16) > 15) std::abort();
  (void)StringToDouble(text);
  (void)StringToInt(text, 10);
  (void)FourCCToInt(text);
  return 0;
}
