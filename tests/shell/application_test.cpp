// The application object of an instance: the GUI pump's order (refresh
// list, DSP-to-GUI queue, idle objects), the idle list, engine texts shown
// oldest first, a halted engine deleted, the lookup tables and sample rate
// handed to a new scheduler.
#include <gtest/gtest.h>

#include <thread>

#include "document/ug.h"
#include "engine/queues/msg_queue.h"
#include "engine/queues/ui_msg_target.h"
#include "shell/moduvane_app.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

std::vector<std::string>* g_log = nullptr;

void Log(const std::string& s) {
  if (g_log) g_log->push_back(s);
}

class LoggingModule : public CUG {
 public:
  void Refresh() override { Log("refresh"); }
};

class LoggingTarget : public ui_msg_target {
 public:
  void OnMessage(uint32_t id, ui_msg_stream*) override { Log("message " + std::to_string(id)); }
};

class IdleObject : public CDocOb {
 public:
  explicit IdleObject(std::string name, int answers_true = 1000)
      : name_(std::move(name)), left_(answers_true) {}
  bool OnIdle() override {
    Log("idle " + name_);
    return left_-- > 0;
  }

 private:
  std::string name_;
  int left_;
};

class EngineDouble : public SoundEngineControl {
 public:
  bool IsSoundEngineRunning() override { return running; }
  void StartSoundEngine() override { ++starts; }
  void StopSoundEngine() override { ++stops; }
  bool HasHaltedEngine() override { return halted; }
  void DeleteEngine() override {
    Log("delete engine");
    halted = false;
  }
  bool running = false, halted = false;
  int starts = 0, stops = 0;
};

class Application : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &log; }
  void TearDown() override { g_log = nullptr; }
  std::vector<std::string> log;
  CModuvaneAppBase app;
};

void SendMessage(CModuvaneAppBase& app, uint32_t handle, uint32_t id) {
  my_msg_que_output_stream s(app.DspToGuiQueue(), handle, id);
  ASSERT_TRUE(s.Send());
}

TEST_F(Application, PumpRunsRefreshThenMessagesThenIdle) {
  LoggingModule module;
  module.SetRefreshSink(&app);
  LoggingTarget target;
  IdleObject idle("a");
  app.AddIdleObject(&idle);
  log.clear();

  // Queued in the reverse order of the pump's.
  SendMessage(app, target.GetHandle(), 7);
  SendMessage(app, target.GetHandle(), 8);
  module.RequestRefresh();
  module.RequestRefresh();  // one refresh for both requests
  app.PumpMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"refresh", "message 7", "message 8", "idle a"}));

  log.clear();
  module.RequestRefresh();  // asked again after its refresh
  app.PumpMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"refresh", "idle a"}));
}

TEST_F(Application, IdleList) {
  IdleObject refuses("refuses", 0);
  app.AddIdleObject(&refuses);  // answers false at once: never listed
  EXPECT_EQ(app.IdleObjectCount(), 0u);

  IdleObject twice("twice");
  app.AddIdleObject(&twice);
  app.AddIdleObject(&twice);
  IdleObject tired("tired", 2);  // true when added and at the first pump
  app.AddIdleObject(&tired);
  log.clear();
  app.PumpMessages();
  app.PumpMessages();
  app.PumpMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"idle twice", "idle tired", "idle twice", "idle tired",
                                           "idle twice"}));
  EXPECT_EQ(app.IdleObjectCount(), 1u);
  app.RemoveIdleObject(&twice);
  EXPECT_EQ(app.IdleObjectCount(), 0u);
}

TEST_F(Application, EngineTextsOldestFirstThenAHaltedEngineIsDeleted) {
  EngineDouble engine;
  app.SetEngineControl(&engine);
  MessageCapture messages;
  std::thread audio([&] {
    app.ShowEngineMessage("Osc : first");
    app.ShowEngineMessage("Osc : second");
  });
  audio.join();
  EXPECT_TRUE(messages.messages.empty());  // nothing shown on the audio thread
  engine.halted = true;
  app.PumpMessages();
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"Osc : first", "Osc : second"}));
  EXPECT_EQ(log, (std::vector<std::string>{"delete engine"}));
  app.PumpMessages();
  EXPECT_EQ(messages.messages.size(), 2u);
}

TEST_F(Application, EngineControlIsForwarded) {
  EXPECT_FALSE(app.IsSoundEngineRunning());
  app.StartSoundEngine();  // no engine builder: nothing happens
  EngineDouble engine;
  app.SetEngineControl(&engine);
  engine.running = true;
  EXPECT_TRUE(app.IsSoundEngineRunning());
  app.StartSoundEngine();
  app.StopSoundEngine();
  EXPECT_EQ(engine.starts, 1);
  EXPECT_EQ(engine.stops, 1);
}

// The instance owns its module folder watcher and leaves it idle: no
// thread scans anything for a plug-in.
TEST_F(Application, OwnsAnIdleModuleFolderWatcher) {
  EXPECT_FALSE(app.GetFileWatcher().IsRunning());
  app.PumpMessages();
  EXPECT_FALSE(app.GetFileWatcher().IsRunning());
}

TEST_F(Application, SchedulerGetsTheTablesTheRateAndTheQueue) {
  app.SetSampleRate(48000.0f);
  MvAudioMaster master(&app);
  app.PrepareScheduler(master);
  EXPECT_EQ(&master.LookupTables(), &app.LookupTables());
  EXPECT_EQ(master.SampleRate(), 48000.0);
  EXPECT_EQ(app.DspToGuiQueue()->Size(), 10000);
}

TEST_F(Application, ClearedRefreshListRefreshesNothing) {
  LoggingModule module;
  module.SetRefreshSink(&app);
  module.RequestRefresh();
  app.ClearRefreshQueue();
  EXPECT_FALSE(module.IsRefreshPending());
  app.PumpMessages();
  EXPECT_TRUE(log.empty());
}

}  // namespace
