// GUI messages through the audio master: where and when handlers run.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/queues/msg_queue.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Records its messages and whether the engine was held while they ran.
class Target : public dsp_msg_target {
 public:
  explicit Target(MvAudioMaster& m) : master_(m) {}
  ~Target() override { master_.UnregisterTarget(this); }
  void OnMessage(uint32_t id, ui_msg_stream* s) override {
    got.push_back({id, s->ReadInt32(), master_.OwnsEngine(), master_.Clock()});
    if (on_message) on_message();
  }
  struct Got {
    uint32_t id;
    int32_t value;
    bool held;
    int64_t clock;
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
  std::function<void()> on_message;

 private:
  MvAudioMaster& master_;
};

bool Send(MvAudioMaster& m, uint32_t handle, int32_t value) {
  my_msg_que_output_stream s(&m.UiQueue(), handle, kMsgInit);
  s << value;
  return s.Send();
}

class NotifiedModule : public ug_base {
 public:
  ug_base* Create() override { return new NotifiedModule(); }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void OnNotify(int code, int value) override { got.push_back({SampleClock(), code, value}); }
  struct Got {
    int64_t time;
    int code, value;
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
};

}  // namespace

TEST(UiQueue, ImmediateOutsideDeferredModeElseAtTheNextBlock) {
  GraphHarness h(128);
  MvAudioMaster& m = h.Master();
  Target t(m);
  m.RegisterTarget(&t, 42);
  // Engine stopped: at once, on the writer's thread, holding the engine.
  ASSERT_TRUE(Send(m, 42, 1));
  ASSERT_TRUE(Send(m, 7, 99));  // nobody under 7: skipped whole
  ASSERT_TRUE(Send(m, 42, 2));
  EXPECT_EQ(t.got, (std::vector<Target::Got>{{kMsgInit, 1, true, 0}, {kMsgInit, 2, true, 0}}));

  h.Start();
  h.Run(100, 100);
  m.SetDeferredMode(true);
  ASSERT_TRUE(Send(m, 42, 3));
  ASSERT_TRUE(Send(m, 42, 4));
  EXPECT_EQ(t.got.size(), 2u);  // waiting for the block
  h.Run(50, 50);
  EXPECT_EQ(t.got.back(), (Target::Got{kMsgInit, 4, true, 100}));
  EXPECT_EQ(t.got.size(), 4u);
  EXPECT_FALSE(m.UiQueue().HasMessage());

  // A handler running on the GUI thread holds the engine: a process call that
  // meets it gives up its block instead of waiting.
  m.SetDeferredMode(false);
  bool processed = true;
  t.on_message = [&] { processed = m.Process(32); };
  ASSERT_TRUE(Send(m, 42, 5));
  EXPECT_FALSE(processed);
  EXPECT_EQ(m.Clock(), 150);
  t.on_message = nullptr;
  EXPECT_TRUE(m.Process(32));
  EXPECT_EQ(m.Clock(), 182);
}

TEST(UiQueue, FullQueueLeavesDeferredModeAndRunsTheOldestMessage) {
  GraphHarness h(128);
  MvAudioMaster& m = h.Master();
  Target t(m);
  m.RegisterTarget(&t, 42);
  h.Start();
  m.SetDeferredMode(true);
  m.UiQueue().SetWriterWait(2, 1);
  int sent = 0;
  // 12-byte messages in frames of 16: the queue takes 255 of them.
  while (t.got.empty()) ASSERT_TRUE(Send(m, 42, sent++));
  // The 256th waited, overflowed (deferred mode left, the oldest message run
  // here), went in, and outside deferred mode its commit ran all of them.
  EXPECT_EQ(sent, 256);
  EXPECT_FALSE(m.IsDeferredMode());
  ASSERT_EQ(t.got.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.got[i], (Target::Got{kMsgInit, i, true, 0}));
  EXPECT_EQ(m.UiQueue().DroppedMessages(), 0);
}

TEST(UiQueue, NotificationsTravelAsNotiToTheModulesHandle) {
  GraphHarness h(128);
  MvAudioMaster& m = h.Master();
  auto* mod = h.Add<NotifiedModule>();
  m.RegisterTarget(mod, 9);
  mod->SendNotify(5, 6);  // stopped: OnNotify at once
  EXPECT_EQ(mod->got, (std::vector<NotifiedModule::Got>{{0, 5, 6}}));
  h.Start();
  h.Run(300, 100);
  m.SetDeferredMode(true);
  mod->SendNotify(7, 8);
  {
    // The frame: handle 9, "noti", clock, sender, the handle again (pointer
    // width), code, value.
    lock_free_fifo& q = m.UiQueue();
    ASSERT_TRUE(q.BeginRead());
    EXPECT_EQ(q.UnreadInMessage(), 4u + 4 + 4 + 4 + 8 + 4 + 4);
    my_msg_que_input_stream s(&q);
    EXPECT_EQ(s.ReadUInt32(), 9u);
    EXPECT_EQ(s.ReadUInt32(), kMsgNotify);
    s.ReadInt32();
    s.ReadInt32();
    EXPECT_EQ(s.ReadInt64(), 9);
    EXPECT_EQ(s.ReadInt32(), 7);
    EXPECT_EQ(s.ReadInt32(), 8);
    q.EndRead();
  }
  mod->SendNotify(7, 8);
  h.Run(100, 100);  // carried out at the block start, at the master's clock
  EXPECT_EQ(mod->got.back(), (NotifiedModule::Got{300, 7, 8}));
  EXPECT_EQ(mod->got.size(), 2u);
  EXPECT_EQ(m.DroppedNotifies(), 0);
}
