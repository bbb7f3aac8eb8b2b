// Undo snapshots: the bytes one checkpoint holds for the demo and for a
// document of 1,000 modules, the time of one undo (goal under 20 ms for
// 1,000 modules), and the memory the list holds over 10,000 edits (bounded
// by the list's 20 checkpoints).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/command_mgr.h"
#include "shell/moduvane_app.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/typed_modules.h"

namespace {

std::vector<uint8_t> DemoDocument() {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plug-in container of 1,000 "VCA" modules in chains of ten, each with
// every plug its type describes.
std::vector<uint8_t> ThousandModules() {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  int previous_out = -1;
  for (int i = 0; i < 1000; ++i) {
    const std::vector<int> plugs =
        docwriter::AddTypedModule(t, synth, "VCA", "Amp " + std::to_string(i));
    if (i % 10 != 0 && previous_out >= 0) t.AddWire(synth, previous_out, plugs[0]);
    previous_out = plugs[2];  // pin 0 is the signal in, pin 2 the output
  }
  return docwriter::WriteDocument(t, root, {}, 95710);
}

class BenchApp : public CModuvaneAppBase {
 public:
  explicit BenchApp(const std::vector<uint8_t>& bytes) : document(this) {
    loaded = document.LoadFromMemory(bytes);
  }
  void LoadEmbeddedModules(std::vector<std::unique_ptr<imbedded_file>>) override {}
  CModuvaneDocBase* GetDocument() override { return &document; }
  CModuvaneDocBase document;
  bool loaded = false;
};

void CheckpointAndUndo(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  BenchApp app(bytes);
  if (!app.loaded) {
    state.SkipWithError("the document did not load");
    return;
  }
  CommandMgr& undo = app.GetCommandMgr();
  undo.Reset();
  undo.NewCheckpoint(CString("Edit"));
  for (auto _ : state) {
    undo.Undo();
    state.PauseTiming();
    undo.Redo();
    state.ResumeTiming();
  }
  state.counters["bytes_per_checkpoint"] = static_cast<double>(undo.GetCheckpoint(0)->GetSize());
}

void BM_UndoDemo(benchmark::State& state) { CheckpointAndUndo(state, DemoDocument()); }
BENCHMARK(BM_UndoDemo)->Unit(benchmark::kMillisecond);

void BM_UndoThousandModules(benchmark::State& state) {
  CheckpointAndUndo(state, ThousandModules());
}
BENCHMARK(BM_UndoThousandModules)->Unit(benchmark::kMillisecond);

// 10,000 edits of the demo: the list holds at most its bound of snapshots.
void BM_TenThousandCheckpoints(benchmark::State& state) {
  BenchApp app(DemoDocument());
  if (!app.loaded) {
    state.SkipWithError("the document did not load");
    return;
  }
  CommandMgr& undo = app.GetCommandMgr();
  size_t held = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) undo.NewCheckpoint(CString("Edit"));
    held = 0;
    for (int i = 0; i < undo.GetCheckpointCount(); ++i) held += undo.GetCheckpoint(i)->GetSize();
  }
  state.counters["checkpoints_held"] = undo.GetCheckpointCount();
  state.counters["bytes_held"] = static_cast<double>(held);
}
BENCHMARK(BM_TenThousandCheckpoints)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
