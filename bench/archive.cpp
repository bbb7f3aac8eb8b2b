// Reading a document of 10,000 objects and about 1 MB from memory (goal:
// well under 20 ms). The index map is a flat array, so references resolve
// in constant time however many objects precede them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/mfc/afx.h"
#include "tools/docwriter/archive_writer.h"

namespace {

class BenchNode : public CObject {
  DECLARE_SERIAL(BenchNode)
 public:
  ~BenchNode() override {
    for (POSITION p = children.GetHeadPosition(); p;) delete children.GetNext(p);
  }
  void Serialize(CArchive& ar) override {
    ar >> name >> value >> rect;
    link = ar.ReadRef<BenchNode>();
    children.SerializeOwned(ar, this);
  }
  CString name;
  double value = 0;
  CRect rect;
  BenchNode* link = nullptr;
  CObList children;
};

}  // namespace

IMPLEMENT_SERIAL(BenchNode, CObject, 1)

namespace {

// A root with 100 groups of 99 nodes; every node links back to an earlier
// one and carries a name of about 80 bytes.
std::vector<std::uint8_t> MakeDocument() {
  docwriter::ArchiveWriter w;
  const auto header = [](docwriter::ArchiveWriter& w, int i, std::uint32_t link) {
    w.String("node " + std::to_string(i) + std::string(72, 'n'))
        .Double(i * 0.5)
        .Rect(i, i, i + 10, i + 20);
    if (link)
      w.Ref({link});
    else
      w.Null();
  };
  w.Object("BenchNode", 1, [&](docwriter::ArchiveWriter& w) {
    header(w, 0, 0);
    w.Count(100);
    for (int g = 0; g < 100; ++g) {
      w.Object("BenchNode", 1, [&](docwriter::ArchiveWriter& w) {
        header(w, g, 2);
        w.Count(99);
        for (int n = 0; n < 99; ++n) {
          std::uint32_t back = w.NextIndex() > 10 ? w.NextIndex() - 7 : 2;
          w.Object("BenchNode", 1, [&](docwriter::ArchiveWriter& w) {
            header(w, n, back);
            w.Count(0);
          });
        }
      });
    }
  });
  return w.Take();
}

void BM_ReadDocument(benchmark::State& state) {
  const std::vector<std::uint8_t> doc = MakeDocument();
  for (auto _ : state) {
    CMemFile file(doc.data(), static_cast<UINT>(doc.size()));
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<BenchNode> root(ar.ReadOwned<BenchNode>(nullptr));
    ar.Close();
    benchmark::DoNotOptimize(root.get());
  }
  state.counters["objects"] = 10001;
  state.counters["bytes"] = static_cast<double>(doc.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

}  // namespace
