// What a host sees when it first loads the demo synth, each run in a fresh
// bare host process (tests/plugin_cycles; warm page cache): start-up, from
// dlopen through the entry, open, resume and a first block of 512 frames at
// 48 kHz that starts a note (goal: at most 8 ms), and the memory the
// library and its instance add from before dlopen to after the entry call,
// no editor opened (goal: at most 4 MB). Resident memory counts every page
// the load maps in, the libraries' shared clean pages too; the private
// part is what this process alone holds (heap, relocated and written data).
// Each run must sound (the first block carries the note) and unload the
// library again, or the benchmark refuses it. The CPU time of each whole
// bare host process is reported beside the wall time.
//
// And the editor reopened on the demo panel off-screen, until its first
// paint is done (goal: at most 5 ms): the first open builds the drawing
// state, a reopen must not build it again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/window_factory.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "support/inprocess_effect.h"
#include "support/process_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = MV_BINARY_DIR;

struct Run {
  bool ok = false;
  double startup_ns = 0;
  double entry_rss = 0;
  double entry_private = 0;
  double entry_heap = 0;
  double first_block_peak = 0;
  double process_cpu_s = 0;  // the whole bare host's, exec to exit
  int mapped = -1;
  std::string error;
};

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Run StartOnce(const std::string& library) {
  const double cpu_before = ChildrenCpuSeconds();
  const auto r = mvtest::runProcess(
      {kBuild + "/tests/plugin_cycles/plugin_cycles", library, "1", "--startup"});
  Run run;
  run.process_cpu_s = ChildrenCpuSeconds() - cpu_before;
  if (r.exitCode != 0) {
    run.error = "the bare host failed: " + r.err;
    return run;
  }
  std::istringstream lines(r.out);
  std::string word;
  while (lines >> word) {
    if (word == "startup_ns") lines >> run.startup_ns;
    if (word == "entry_rss") lines >> run.entry_rss;
    if (word == "entry_private") lines >> run.entry_private;
    if (word == "entry_heap") lines >> run.entry_heap;
    if (word == "first_block_peak") lines >> run.first_block_peak;
    if (word == "mapped") lines >> run.mapped;
  }
  // -60 dBFS: the note the first block starts is heard.
  if (run.first_block_peak < 1e-3)
    run.error = "the first block did not sound";
  else if (run.mapped != 0)
    run.error = "the library stayed loaded";
  else
    run.ok = run.startup_ns > 0;
  return run;
}

// A copy of the demo plug-in in a folder of its own (its data folder is
// made beside it).
class DemoCopy {
 public:
  DemoCopy() {
    folder_ = fs::temp_directory_path() / ("mv_bench_startup_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    library_ = (folder_ / "demo.so").string();
    fs::copy_file(kBuild + "/mv_vst_demo.so", library_, fs::copy_options::overwrite_existing);
    // Written back: pages of a file still dirty in the page cache count as
    // a mapping process's private memory.
    const int fd = ::open(library_.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  ~DemoCopy() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& Library() const { return library_; }

 private:
  fs::path folder_;
  std::string library_;
};

void BM_StartupToFirstBlock(benchmark::State& state) {
  DemoCopy demo;
  const Run warm = StartOnce(demo.Library());  // fills the page cache
  if (!warm.ok) {
    state.SkipWithError(warm.error.c_str());
    return;
  }
  double rss = 0, private_bytes = 0, heap = 0, cpu = 0;
  for (auto _ : state) {
    const Run run = StartOnce(demo.Library());
    if (!run.ok) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    state.SetIterationTime(run.startup_ns * 1e-9);
    rss += run.entry_rss;
    private_bytes += run.entry_private;
    heap += run.entry_heap;
    cpu += run.process_cpu_s;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["entry_rss_MB"] = rss / n / 1e6;
  state.counters["entry_private_MB"] = private_bytes / n / 1e6;
  state.counters["entry_heap_MB"] = heap / n / 1e6;
  // CPU time of the whole bare host process (exec, start-up, unload, exit):
  // on a loaded machine a steadier figure than the wall time above.
  state.counters["host_process_cpu_ms"] = cpu / n * 1e3;
}
BENCHMARK(BM_StartupToFirstBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

std::vector<uint8_t> DemoDocument() {
  std::ifstream in(kBuild + "/tools/make_demo/demo.doc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void* const kHostWindow = reinterpret_cast<void*>(0x400001);

void BM_ReopenDemoEditorUntilFirstPaint(benchmark::State& state) {
  ui::OffscreenWindow* window = nullptr;
  ui::WindowFactory previous = ui::SetWindowFactory(ui::OffscreenFactory(&window));
  {
    mvtest::InProcessEffect fx(DemoDocument());
    MvVst* e = fx.effect();
    if (e == nullptr || e->getEditor() == nullptr) {
      state.SkipWithError("the demo has no editor");
    } else {
      // The first open builds the drawing state.
      e->dispatcher(effEditOpen, 0, 0, kHostWindow, 0);
      e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
      e->dispatcher(effEditClose, 0, 0, nullptr, 0);
      for (auto _ : state) {
        e->dispatcher(effEditOpen, 0, 0, kHostWindow, 0);
        state.PauseTiming();
        // The open asks for the whole panel to be painted...
        const bool asked = window != nullptr && !window->PendingRects().empty();
        state.ResumeTiming();
        e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        state.PauseTiming();
        // ... and the first idle paints all of it.
        if (!asked || !window->PendingRects().empty())
          state.SkipWithError("the editor did not paint its panel");
        e->dispatcher(effEditClose, 0, 0, nullptr, 0);
        state.ResumeTiming();
      }
    }
  }
  ui::SetWindowFactory(previous);
}
BENCHMARK(BM_ReopenDemoEditorUntilFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
