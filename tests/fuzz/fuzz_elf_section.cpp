// Feeds arbitrary bytes to the ELF section reader as a library image, and
// checks that restoring undoes scrambling on them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/win/embedded_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  win::SectionResult document = win::ReadElfSection(image, win::kEmbeddedSectionName);
  if (document.found()) {
    if (document.bytes.size() > size) std::abort();
    win::RestoreDocument(document.bytes);
  } else if (document.status == win::SectionStatus::kError && document.error.empty()) {
    std::abort();
  }
  win::ReadElfSection(image, ".shstrtab");

  std::vector<std::uint8_t> bytes(data, data + size);
  win::ScrambleDocument(bytes);
  win::RestoreDocument(bytes);
  if (!std::equal(bytes.begin(), bytes.end(), data)) std::abort();
  return 0;
}
