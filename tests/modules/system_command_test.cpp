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
#include "modules/control/ug_system_command.h"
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

}  // namespace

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
