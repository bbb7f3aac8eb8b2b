// "OS Command": one start per rising trigger edge, queued by the audio
// thread and started from the GUI side in the plug-in's folder; a command
// that cannot start is ignored without a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "module_test_util.h"
#include "modules/control/utility/ug_system_command.h"
#include "platform/win/module_path.h"
#include "platform/win/process_start.h"

using namespace mvtest;

namespace {

int CountLines(const std::filesystem::path& p) {
  std::ifstream f(p);
  int n = 0;
  for (std::string line; std::getline(f, line);) ++n;
  return n;
}

// A rising saw, -0.5 .. 0.5 (-5 V .. 5 V), streaming.
class ug_test_saw : public ug_base {
 public:
  explicit ug_test_saw(double hz = 110.0) : step_(hz / 44100.0) {}
  ug_base* Create() override { return new ug_test_saw(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_test_saw::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      out_[offset + i] = static_cast<float>(phase_ - 0.5);
      phase_ += step_;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
  }

 private:
  double step_;
  double phase_ = 0.0;
  float* out_ = nullptr;
};

// A script in a fresh folder that appends one line to a log per start.
struct RecordingScript {
  RecordingScript() {
    std::filesystem::create_directories(dir);
    std::ofstream s(script);
    s << "#!/bin/sh\npwd >> \"" << log.string() << "\"\n";
    s.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  ~RecordingScript() { std::filesystem::remove_all(dir); }
  int WaitForLines(int n) const {
    for (int i = 0; i < 1000 && CountLines(log) < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return CountLines(log);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mv_os_command_" + std::to_string(getpid()));
  const std::filesystem::path script = dir / "record.sh";
  const std::filesystem::path log = dir / "log.txt";
};

}  // namespace

TEST(SystemCommand, AStreamingTriggerStartsTheCommandAtEveryRisingEdge) {
  // A 110 Hz saw for 2 s: 220 rising edges through 3.33 V, whatever the
  // order in which the trigger and the command text announce their states.
  for (bool text_first : {false, true}) {
    RecordingScript rec;
    GraphHarness h(512);
    auto* m = h.Add<ug_system_command>();
    if (text_first) h.SetInput(m, 1, rec.script.string().c_str());
    auto* saw = h.Add<ug_test_saw>(110.0);
    h.Connect(saw, 0, m, 0);
    if (!text_first) h.SetInput(m, 1, rec.script.string().c_str());
    h.Start();
    for (int block = 0; block < 2 * 44100 / 441; ++block) {
      h.Run(441, 441);
      m->OnGuiRefresh();  // the GUI pump between blocks
    }
    EXPECT_EQ(m->DroppedRequests(), 0) << text_first;
    EXPECT_EQ(rec.WaitForLines(220), 220) << text_first;
  }
  EXPECT_EQ(UnreapedChildren(), 0);
}

TEST(SystemCommand, EachRisingEdgeStartsTheCommandOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mv_os_command_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "record.sh";
  const std::filesystem::path log = dir / "log.txt";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\npwd >> \"" << log.string() << "\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  GraphHarness h(64);
  auto* m = h.Add<ug_system_command>();
  // High at the first sample, then a hover between the thresholds (no
  // edge), then two more rising edges within one block.
  auto* trig = h.Add<ug_test_steps>();
  trig->initial_steps = {{0, 0.5f},   {100, 0.0f}, {200, 0.25f}, {300, 0.1f},
                         {310, 0.4f}, {320, 0.0f}, {330, 0.5f}};
  h.Connect(trig, 0, m, 0);
  h.SetInput(m, 1, script.string().c_str());
  h.Start();
  h.Run(512, 512);
  // Nothing started on the audio thread.
  EXPECT_EQ(CountLines(log), 0);
  m->OnGuiRefresh();
  for (int i = 0; i < 500 && CountLines(log) < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(CountLines(log), 3);
  // In the folder of the code's own file.
  std::ifstream f(log);
  std::string first;
  std::getline(f, first);
  EXPECT_EQ(first + "/", ModuleFolder(GetOwnModulePath()));
  EXPECT_FALSE(h.IsAwake(m));
  std::filesystem::remove_all(dir);
}

TEST(SystemCommand, ACommandThatCannotStartIsIgnored) {
  for (const char* command : {"/nonexistent/command --flag", "", "   "}) {
    GraphHarness h(64);
    auto* m = h.Add<ug_system_command>();
    h.SetInput(m, 0, "5");
    h.SetInput(m, 1, command);
    h.Start();
    h.Run(256, 64);
    m->OnGuiRefresh();
    m->OnGuiRefresh();  // nothing queued twice
    EXPECT_EQ(m->DroppedRequests(), 0);
  }
  EXPECT_EQ(UnreapedChildren(), 0);
}
