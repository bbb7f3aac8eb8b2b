// Patch-memory document record: any bytes after the first (which picks the
// format version) read as a "CPatchManager" object; a record that loads is
// then switched to another program and written as a host chunk.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/document_version.h"
#include "params/patch_manager.h"
#include "platform/mfc/afx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static constexpr int kVersions[] = {95000, 95310, 95311, 95320, 95321, 95390,
                                      95391, 95400, 95401, 95600, 95601, 95710};
  if (size < 1) return 0;
  RegisterGuiPatchParameterTypes();
  DocumentVersionScope scope(kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])]);
  std::unique_ptr<CPatchManager> manager;
  try {
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CArchive ar(&file, CArchive::load);
    manager.reset(ar.ReadOwned<CPatchManager>(nullptr));
    ar.Close();
  } catch (const CException&) {
    return 0;
  }
  if (manager) {
    manager->SetProgram(static_cast<int>(size % 128));
    (void)manager->ExportChunk(false);
  }
  return 0;
}
