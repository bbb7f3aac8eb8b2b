// The engine the host drives, seen from two threads: the GUI thread stops
// and restarts it for edits while a host's audio thread keeps processing,
// and a block that meets a GUI-thread message handler is silent. Every
// block the host gets is either the patch's output or silence, never a torn
// one (this folder also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/conversion.h"
#include "engine/queues/dsp_msg_target.h"
#include "engine/queues/msg_queue.h"
#include "platform/win/message_sink.h"
#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"
#include "support/message_capture.h"

namespace {

using mvtest::InProcessEffect;
using mvtest::PassThroughDocument;

constexpr float kLevel = 0.25f;
constexpr int kFrames = 64;

enum class Kind { kPatch, kSilence, kTorn };

Kind Classify(const std::vector<float>& out) {
  const float first = out[0];
  if (first != kLevel && first != 0.0f) return Kind::kTorn;
  for (float s : out)
    if (s != first) return Kind::kTorn;
  return first == kLevel ? Kind::kPatch : Kind::kSilence;
}

std::vector<float> Block(MvVst& e, bool replacing = true, float prefill = 123.0f) {
  std::vector<float> in(kFrames, kLevel), out(kFrames, prefill);
  float* ip = in.data();
  float* op = out.data();
  if (replacing)
    e.processReplacing(&ip, &op, kFrames);
  else
    e.process(&ip, &op, kFrames);
  return out;
}

TEST(ThreadedEngineLife, GuiStopsAndRestartsWhileTheHostProcesses) {
  MessageCapture messages;
  InProcessEffect fx(PassThroughDocument(1));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  MvVstApp& app = e.App();
  fx.Start(44100.0f, kFrames);
  ASSERT_EQ(Classify(Block(e)), Kind::kPatch);

  std::atomic<bool> done{false};
  std::atomic<int> patch{0}, silence{0}, torn{0};
  std::thread audio([&] {
    while (!done.load(std::memory_order_acquire)) {
      switch (Classify(Block(e))) {
        case Kind::kPatch:
          patch.fetch_add(1, std::memory_order_relaxed);
          break;
        case Kind::kSilence:
          silence.fetch_add(1, std::memory_order_relaxed);
          break;
        case Kind::kTorn:
          torn.fetch_add(1, std::memory_order_relaxed);
          break;
      }
    }
  });
  constexpr int kEdits = 40;
  int stopped = 0, restarted = 0;
  for (int i = 0; i < kEdits; ++i) {
    app.StopSoundEngine();
    if (!e.Engine().HasEngine()) ++stopped;
    app.PumpMessages();
    app.StartSoundEngine();
    if (app.IsSoundEngineRunning()) ++restarted;
    // Let the host run the new engine for a few blocks.
    const int seen = patch.load(std::memory_order_relaxed);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (patch.load(std::memory_order_relaxed) < seen + 3 &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(stopped, kEdits);
  EXPECT_EQ(restarted, kEdits);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GE(patch.load(), 3 * kEdits);
  EXPECT_EQ(Classify(Block(e)), Kind::kPatch);
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0];
}

// A GUI message target whose handler runs a host block on another thread
// while it holds the engine.
class BlockingHandler : public dsp_msg_target {
 public:
  void OnMessage(uint32_t, ui_msg_stream*) override {
    std::thread host([this] {
      replaced = Block(*effect);
      added = Block(*effect, false, 1.0f);
    });
    host.join();
    ran = true;
  }
  MvVst* effect = nullptr;
  std::vector<float> replaced, added;
  bool ran = false;
};

TEST(ThreadedEngineLife, ABlockThatMeetsAGuiHandlerIsSilent) {
  InProcessEffect fx(PassThroughDocument(1));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  fx.Start(44100.0f, kFrames);
  ASSERT_EQ(Classify(Block(e)), Kind::kPatch);

  MvAudioMaster& master = *e.Engine().Master();
  BlockingHandler handler;
  handler.effect = &e;
  constexpr uint32_t kHandle = 0x7E57;
  master.RegisterTarget(&handler, kHandle);
  // Messages are carried out at once on this thread, holding the engine.
  master.SetDeferredMode(false);
  uint32_t frame[2] = {kHandle, static_cast<uint32_t>(FourCCToInt("test"))};
  ASSERT_TRUE(master.WriteUiMessage(frame, sizeof frame));
  ASSERT_TRUE(handler.ran);
  // processReplacing outputs silence; process leaves the host's buffer.
  EXPECT_EQ(handler.replaced, std::vector<float>(kFrames, 0.0f));
  EXPECT_EQ(handler.added, std::vector<float>(kFrames, 1.0f));

  // The next block runs the patch again, from where the clock stood.
  const int64_t clock = master.Clock();
  EXPECT_EQ(Classify(Block(e)), Kind::kPatch);
  EXPECT_EQ(master.Clock(), clock + kFrames);
  master.UnregisterTarget(&handler);
}

}  // namespace
