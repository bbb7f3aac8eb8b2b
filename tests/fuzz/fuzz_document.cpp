// Fuzzes the document model's loaders: a container record stream read as a
// whole tree (records, ownership, linking of wires and container plugs,
// Init). The first byte picks the format version. Any input must end in a
// tree or an archive error, with no leak, overread or double free.
#include <cstddef>
#include <cstdint>

#include "document/container.h"
#include "document/plug.h"
#include "engine/document_version.h"

namespace {
const int kVersions[] = {95710, 95320, 95269, 94961, 94950, 94810, 83, 60, 50, 44, 36, 30, 9, 7};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DocumentVersionScope version(kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])]);
  CMemFile file(data + 1, static_cast<UINT>(size - 1));
  try {
    CArchive ar(&file, CArchive::load);
    auto tree = CContainer::ReadTree(ar);
    // Walk what was read.
    for (CUG* m : tree->Modules())
      for (CPlug2* p : m->Plugs()) (void)p->GetEnumList(), (void)p->IsShownInStructure();
  } catch (const CException&) {
  }
  return 0;
}
