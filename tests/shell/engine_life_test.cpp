// The engine's life in a plug-in instance: what the DSP side left in the
// DSP-to-GUI queue does not outlive its engine, edits stop and restart the
// engine the host drives (audio and MIDI go on at the host's block size),
// and an engine the host does not drive is waited for, then reported.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "engine/queues/msg_queue.h"
#include "engine/queues/ui_msg_target.h"
#include "registry/module_registry.h"
#include "shell/mv_vst.h"
#include "shell/sound_engine.h"
#include "shell_test_util.h"
#include "support/inprocess_effect.h"

using namespace shelltest;
using mvtest::InProcessEffect;
using mvtest::PassThroughDocument;

namespace {

class CountingTarget : public ui_msg_target {
 public:
  void OnMessage(uint32_t id, ui_msg_stream*) override { ids.push_back(id); }
  std::vector<uint32_t> ids;
};

// Writes one message the way a DSP module does, on a thread of its own.
bool SendFromDsp(CModuvaneAppBase& app, uint32_t handle, uint32_t id, size_t payload = 0) {
  bool sent = false;
  std::thread dsp([&] {
    my_msg_que_output_stream s(app.DspToGuiQueue(), handle, id);
    const std::vector<uint8_t> bytes(payload, 0x5A);
    if (payload > 0) s.Write(bytes.data(), bytes.size());
    sent = s.Send();
  });
  dsp.join();
  return sent;
}

// One block of `frames` through processReplacing: input `level`, the output
// returned (filled with 123 before).
std::vector<float> Block(MvVst& e, int frames, float level, VstEvents* events = nullptr) {
  std::vector<float> in(static_cast<size_t>(frames), level),
      out(static_cast<size_t>(frames), 123.0f);
  float* ip = in.data();
  float* op = out.data();
  if (events != nullptr) e.processEvents(events);
  e.processReplacing(&ip, &op, frames);
  return out;
}

bool AllEqual(const std::vector<float>& v, float x) {
  for (float s : v)
    if (s != x) return false;
  return true;
}

struct NoteList {
  explicit NoteList(uint8_t key) {
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 5;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = static_cast<char>(key);
    note.midiData[2] = 100;
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&note);
  }
  VstMidiEvent note{};
  VstEvents list{};
};

TEST(EngineLife, DspToGuiMessagesLeftAtSuspendAreNotDeliveredAfterResume) {
  InProcessEffect fx(PassThroughDocument(1));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  MvVstApp& app = e.App();
  fx.Start(44100.0f, 64);
  Block(e, 64, 0.25f);
  CountingTarget target;
  lock_free_fifo& queue = *app.DspToGuiQueue();

  ASSERT_TRUE(SendFromDsp(app, target.GetHandle(), 1));
  ASSERT_TRUE(SendFromDsp(app, target.GetHandle(), 2));
  e.suspend();
  e.resume();
  EXPECT_EQ(queue.UsedBytes(), 0);
  app.PumpMessages();
  EXPECT_TRUE(target.ids.empty());

  // The same happens when an edit rebuilds the engine.
  ASSERT_TRUE(SendFromDsp(app, target.GetHandle(), 3));
  app.StopSoundEngine();
  app.StartSoundEngine();
  app.PumpMessages();
  EXPECT_TRUE(target.ids.empty());

  // Afterwards the queue carries messages as usual, the largest included.
  const size_t largest = static_cast<size_t>(queue.MaxMessageBytes() - 8);
  ASSERT_TRUE(SendFromDsp(app, target.GetHandle(), 4, largest));
  app.PumpMessages();
  ASSERT_TRUE(SendFromDsp(app, target.GetHandle(), 5));
  ASSERT_TRUE(SendFromDsp(app, target.GetHandle(), 6));
  app.PumpMessages();
  EXPECT_EQ(target.ids, (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(queue.DroppedMessages(), 0);
}

// A half-written message and a half-read one are both forgotten.
TEST(EngineLife, QueueResetForgetsOpenMessages) {
  lock_free_fifo q(64);
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(q.BeginMessage());
  ASSERT_TRUE(q.WriteBytes(bytes, 10));
  ASSERT_TRUE(q.CommitMessage());
  ASSERT_TRUE(q.BeginRead());
  uint8_t first = 0;
  ASSERT_EQ(q.ReadBytes(&first, 1), 1u);
  ASSERT_TRUE(q.BeginMessage());
  ASSERT_TRUE(q.WriteBytes(bytes, 5));

  q.Reset();
  EXPECT_FALSE(q.IsWriting());
  EXPECT_FALSE(q.IsReading());
  EXPECT_FALSE(q.HasMessage());
  EXPECT_EQ(q.UsedBytes(), 0);
  EXPECT_FALSE(q.CommitMessage());  // the open message is gone

  // The whole ring is free again: the largest message fits.
  std::vector<uint8_t> big(static_cast<size_t>(q.MaxMessageBytes()), 7);
  ASSERT_TRUE(q.BeginMessage());
  ASSERT_TRUE(q.WriteBytes(big.data(), big.size()));
  ASSERT_TRUE(q.CommitMessage());
  ASSERT_TRUE(q.BeginRead());
  std::vector<uint8_t> back(big.size());
  EXPECT_EQ(q.ReadBytes(back.data(), back.size()), big.size());
  q.EndRead();
  EXPECT_EQ(back, big);
}

TEST(EngineLife, EditsStopAndRestartTheEngineTheHostDrives) {
  MessageCapture messages;
  InProcessEffect fx(PassThroughDocument(1, 0, true));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  MvVstApp& app = e.App();
  fx.Start(48000.0f, 96);

  NoteList a(60);
  EXPECT_TRUE(AllEqual(Block(e, 96, 0.5f, &a.list), 0.5f));
  NoteList b(61);
  Block(e, 96, 0.5f, &b.list);
  ASSERT_EQ(fx.sent_midi.size(), 2u);

  // Stopped for an edit: the host's blocks are silent, no engine is left.
  ASSERT_TRUE(app.IsSoundEngineRunning());
  app.StopSoundEngine();
  EXPECT_FALSE(app.IsSoundEngineRunning());
  EXPECT_FALSE(e.Engine().HasEngine());
  EXPECT_TRUE(AllEqual(Block(e, 96, 0.5f), 0.0f));

  // Restarted: at the host's rate and block size, audio and MIDI go on; the
  // new engine's MIDI is read from its own start.
  app.StartSoundEngine();
  ASSERT_TRUE(app.IsSoundEngineRunning());
  EXPECT_EQ(e.Engine().Master()->SampleRate(), 48000.0);
  EXPECT_EQ(e.Engine().Master()->SubBlockSize(), MvAudioMaster::ChooseSubBlockSize(96));
  NoteList c(62);
  EXPECT_TRUE(AllEqual(Block(e, 96, 0.5f, &c.list), 0.5f));
  ASSERT_EQ(fx.sent_midi.size(), 3u);
  EXPECT_EQ(fx.sent_midi[2].delta, 5);
  EXPECT_EQ(fx.sent_midi[2].status, 0x90);
  EXPECT_EQ(fx.sent_midi[2].data1, 62);

  // Toggling goes both ways.
  app.ToggleSoundEngine();
  EXPECT_FALSE(app.IsSoundEngineRunning());
  app.ToggleSoundEngine();
  EXPECT_TRUE(app.IsSoundEngineRunning());
  EXPECT_TRUE(AllEqual(Block(e, 96, 0.5f), 0.5f));

  // A suspended host gets no engine from an edit; its resume builds one.
  e.suspend();
  app.StartSoundEngine();
  EXPECT_FALSE(e.Engine().HasEngine());
  e.resume();
  EXPECT_TRUE(app.IsSoundEngineRunning());
  EXPECT_TRUE(AllEqual(Block(e, 96, 0.5f), 0.5f));
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0];
}

// An idle object that ends the engine's run, as an engine thread of the
// system's own would.
class EngineThreadEnd : public CDocOb {
 public:
  bool OnIdle() override {
    if (master != nullptr && stop) master->SetRunning(false);
    return true;
  }
  MvAudioMaster* master = nullptr;
  bool stop = false;
};

TEST(EngineLife, AnEngineTheHostDoesNotDriveIsWaitedForThenReported) {
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends ? "ends" : "hangs");
    MessageCapture messages;
    CModuvaneAppBase app;
    auto top = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    top->AddChildNotify(DYNAMIC_DOWNCAST(CUG, GetModuleRegistry().CreateDocObject("VCA")));
    SoundEngine engine(&app);
    engine.SetStopWait(5, 1);
    engine.SetEngineContainer(top.get());
    ASSERT_TRUE(engine.CreateEngine());
    engine.Master()->SetRunning(true);  // running on a thread of its own
    EngineThreadEnd end;
    end.master = engine.Master();
    end.stop = ends;
    app.AddIdleObject(&end);

    app.StopSoundEngine();
    EXPECT_TRUE(engine.Master() == nullptr || engine.Master()->IsHalted());
    if (ends) {
      EXPECT_FALSE(engine.HasEngine());
      EXPECT_TRUE(messages.messages.empty());
    } else {
      EXPECT_TRUE(engine.HasEngine());
      EXPECT_EQ(messages.messages,
                (std::vector<std::string>{"Sound Engine not responding. Please Save and Exit"}));
      engine.Master()->SetRunning(false);
    }
    // Without a host that resumed, starting builds nothing.
    app.RemoveIdleObject(&end);
    app.StartSoundEngine();
    EXPECT_FALSE(engine.HasEngine());
    engine.DeleteEngine();
    engine.SetEngineContainer(nullptr);
  }
}

}  // namespace
