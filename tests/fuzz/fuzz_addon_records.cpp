// Fuzzes the add-on module records of documents (CPlugin and CPlugin2: the
// module record, the add-on's id, the panel rectangle) inside a container
// tree. The first byte picks the format version. A record naming an add-on
// that is not registered loads as the placeholder; its message goes to a
// sink that drops it, so the run is not slowed by a line per input. Any
// input must end in a tree or an archive error, with no leak or overread.
#include <cstddef>
#include <cstdint>

#include "document/container.h"
#include "document/modules/plugin_module.h"
#include "document/plug.h"
#include "engine/document_version.h"
#include "tests/fuzz/quiet_sink.h"

namespace {
const int kVersions[] = {95710, 95320, 94961, 83, 60};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSink quiet;
  SetMessageSink(&quiet);
  if (size < 1) return 0;
  DocumentVersionScope version(kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])]);
  CMemFile file(data + 1, static_cast<UINT>(size - 1));
  try {
    CArchive ar(&file, CArchive::load);
    auto tree = CContainer::ReadTree(ar);
    for (CUG* m : tree->Modules()) {
      (void)m->IsDisabled();
      if (auto* addon = dynamic_cast<CPlugin*>(m)) (void)addon->GetModuleId().str().size();
      (void)m->GetRect(kPanelView);
      for (CPlug2* p : m->Plugs()) (void)p->GetEnumList(), (void)p->GetName();
    }
  } catch (const CException&) {
  }
  return 0;
}
