// The plug-in library loaded and unloaded by a bare host that links nothing
// of its own (tests/plugin_cycles), as hosts scan and reload plug-ins: the
// heap stays flat over many cycles, and a command a patch started that is
// still running when the library unloads is not left a zombie of the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shell_test_util.h"
#include "support/process_runner.h"
#include "tools/docwriter/typed_modules.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = MV_BINARY_DIR;

// "heap <cycle> <bytes>" lines and the "zombies <n>" line of a run.
struct CycleReport {
  std::vector<long long> heap;
  int zombies = -1;
};

CycleReport Parse(const std::string& out) {
  CycleReport r;
  std::istringstream lines(out);
  std::string word;
  while (lines >> word) {
    if (word == "heap") {
      long long cycle = 0, bytes = 0;
      lines >> cycle >> bytes;
      r.heap.push_back(bytes);
    } else if (word == "zombies") {
      lines >> r.zombies;
    }
  }
  return r;
}

mvtest::ProcessResult Cycles(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kBuild + "/tests/plugin_cycles/plugin_cycles"};
  argv.insert(argv.end(), args.begin(), args.end());
  return mvtest::runProcess(argv);
}

// The demo patch (its panel with skins and fonts, its voices), loaded and
// unloaded 400 times without opening the editor: what one cycle leaves
// behind must not add up. The tolerance is far below the 13 KB per cycle
// that drawing state built at instantiation once cost.
TEST(PluginUnload, FourHundredLoadsAndUnloadsKeepTheHeapFlat) {
  shelltest::TempDir dir;
  const std::string library = dir / "demo.so";
  fs::copy_file(kBuild + "/mv_vst_demo.so", library);
  const auto r = Cycles({library, "400"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const CycleReport report = Parse(r.out);
  ASSERT_EQ(report.heap.size(), 2u) << r.out;
  constexpr long long kToleranceBytes = 512 * 1024;
  EXPECT_LT(report.heap[1] - report.heap[0], kToleranceBytes)
      << "heap after 40 cycles: " << report.heap[0] << ", after 400: " << report.heap[1];
}

// An "OS Command" triggered by the host's input runs a command that
// outlives the instance and the library: it is reaped when it ends.
TEST(PluginUnload, ACommandStillRunningAtUnloadIsReapedWhenItEnds) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int in = t.AddIOPlug(synth, "Audio In", 0, 5);
  const int in_inner = t.AddIOPlug(io, "Audio In", 1, 5);
  t.Pair(in, in_inner);
  const auto command = docwriter::AddTypedModule(t, synth, "OS Command", "Run",
                                                 {{1, "sh -c \"sleep 0.5; : > ran\""}});
  t.AddWire(synth, in_inner, command[0]);
  shelltest::TempDir dir;
  const std::string library = dir / "command.so";
  fs::copy_file(kBuild + "/mv_vst.so", library);
  shelltest::WriteFile(dir / "command.dat",
                       docwriter::WriteDocument(t, root, docwriter::DocHeader{}, 95710));
  const auto r = Cycles({library, "1", "--blocks", "8", "--children"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "ran")) << "the command did not run";
  EXPECT_EQ(Parse(r.out).zombies, 0) << r.out << r.err;
}

}  // namespace
