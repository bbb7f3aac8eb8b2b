// Fuzzes whole documents through the plug-in's loader from memory: the
// header at the version it states (embedded files, texts, flags, the skins
// block through a reader that takes a count and that many texts), then the
// top container. Any input must end in a document or a refusal, with no
// leak, overread or double free, and the format version back at 95710.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/document_version.h"
#include "shell/moduvane_app.h"
#include "shell/moduvane_doc.h"
#include "tests/fuzz/quiet_sink.h"

namespace {

// Keeps embedded files in memory only: nothing is written to disk.
class FuzzApp : public CModuvaneAppBase {
 public:
  void LoadEmbeddedModules(std::vector<std::unique_ptr<imbedded_file>> files) override {
    for (auto& f : files) (void)f->SafeFileName(), (void)f->Kind();
  }
};

void ReadSkins(CArchive& ar) {
  int32_t count = 0;
  ar >> count;
  for (int32_t i = 0; i < count; ++i) (void)ar.ReadCString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSink sink;
  static const bool installed = [] {
    SetMessageSink(&sink);
    SetDocumentSkinsReader(&ReadSkins);
    return true;
  }();
  (void)installed;
  FuzzApp app;
  CModuvaneDocBase doc(&app);
  if (doc.LoadFromMemory(std::span<const uint8_t>(data, size))) {
    (void)doc.GetPluginContainer();
  }
  if (GetDocumentVersion() != kCurrentDocumentVersion) std::abort();
  return 0;
}
