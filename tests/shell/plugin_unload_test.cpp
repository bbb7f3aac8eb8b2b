// The plug-in library loaded and unloaded by a bare host that links nothing
// of its own (tests/plugin_cycles), as hosts scan and reload plug-ins: the
// heap stays flat over many cycles, and a command a patch started that is
// still running when the library unloads is not left a zombie of the host;
// a host that plays the demo without its editor maps no drawing library.
#include <gtest/gtest.h>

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

// The "zombies <n>" line of a run; -1 without one.
int Zombies(const std::string& out) {
  std::istringstream lines(out);
  std::string word;
  int zombies = -1;
  while (lines >> word)
    if (word == "zombies") lines >> zombies;
  return zombies;
}

mvtest::ProcessResult Cycles(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kBuild + "/tests/plugin_cycles/plugin_cycles"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The bare host is not ours: what the unloaded library's dependencies
  // leave behind at exit is not this test's concern.
  return mvtest::runProcess(argv, {"ASAN_OPTIONS=detect_leaks=0"});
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
  EXPECT_EQ(Zombies(r.out), 0) << r.out << r.err;
}

// The drawing libraries and FFTW are loaded on first use: loading the demo,
// making its instance and playing a note maps none of them.
TEST(PluginUnload, PlayingWithoutTheEditorLoadsNoDrawingLibrary) {
  const auto r = Cycles({kBuild + "/mv_vst_demo.so", "1", "--startup"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string word, loaded;
  while (lines >> word)
    if (word == "loaded") lines >> loaded;
  EXPECT_EQ(loaded, "-") << r.out;
}

}  // namespace
