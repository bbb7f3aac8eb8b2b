// The queues between real threads (also run under ThreadSanitizer): nothing
// lost, reordered or torn, and GUI messages never run beside Process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/queues/msg_queue.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Size and bytes of message n, computable by both sides.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}
size_t PayloadSize(uint32_t n) { return Mix(n) % 300; }
uint8_t PayloadByte(uint32_t n, size_t k) { return static_cast<uint8_t>(Mix(n * 977u + k)); }

bool TrySend(lock_free_fifo& q, uint32_t n) {
  my_msg_que_output_stream s(&q, n, kMsgSdk);
  const size_t size = PayloadSize(n);
  uint8_t buf[300];
  for (size_t k = 0; k < size; ++k) buf[k] = PayloadByte(n, k);
  s.Write(buf, size);
  return s.Send();
}

// Reads one message if there is one; checks it is number `expected`.
bool TryReceive(lock_free_fifo& q, uint32_t expected, bool& ok) {
  if (!q.BeginRead()) return false;
  my_msg_que_input_stream s(&q);
  const uint32_t n = s.ReadUInt32();
  const uint32_t id = s.ReadUInt32();
  std::vector<uint8_t> payload(s.Remaining());
  s.Read(payload.data(), payload.size());
  q.EndRead();
  bool good = n == expected && id == kMsgSdk && payload.size() == PayloadSize(n);
  for (size_t k = 0; good && k < payload.size(); ++k) good = payload[k] == PayloadByte(n, k);
  if (!good) ok = false;
  return true;
}

}  // namespace

TEST(ThreadedQueue, TwoThreadsExchangeMessagesOfRandomSizes) {
  constexpr uint32_t kMessages = 100000;
  lock_free_fifo gui_to_dsp(ui_to_dsp_que::kSize);
  lock_free_fifo dsp_to_gui(kDspToGuiQueueSize);
  std::atomic<bool> ok_a{true}, ok_b{true};

  // Each side writes one queue and reads the other; a message that does not
  // fit is dropped whole by the queue and sent again by the test.
  auto side = [](lock_free_fifo& out, lock_free_fifo& in, std::atomic<bool>& ok_flag) {
    uint32_t sent = 0, received = 0;
    bool ok = true;
    while ((sent < kMessages || received < kMessages) && ok) {
      if (sent < kMessages && TrySend(out, sent)) ++sent;
      if (received < kMessages && TryReceive(in, received, ok)) ++received;
      if (sent == kMessages && received < kMessages) std::this_thread::yield();
    }
    ok_flag = ok;
  };
  std::thread a(side, std::ref(gui_to_dsp), std::ref(dsp_to_gui), std::ref(ok_a));
  std::thread b(side, std::ref(dsp_to_gui), std::ref(gui_to_dsp), std::ref(ok_b));
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
  EXPECT_FALSE(gui_to_dsp.HasMessage());
  EXPECT_FALSE(dsp_to_gui.HasMessage());
}

namespace {

// Engine state that Process and GUI handlers both touch without atomics: a
// broken handshake shows up as a data race.
struct Shared {
  int64_t touches = 0;
};

class ug_toucher : public ug_base {
 public:
  explicit ug_toucher(Shared* s) : shared_(s) {}
  ug_base* Create() override { return new ug_toucher(shared_); }
  int Open() override {
    SetProcessRoutine(&ug_toucher::Touch);
    return ug_base::Open();
  }
  void Touch(int, int) { ++shared_->touches; }

 private:
  Shared* shared_;
};

class ReplyingTarget : public dsp_msg_target {
 public:
  ReplyingTarget(MvAudioMaster& m, Shared* s) : master_(m), shared_(s) {}
  ~ReplyingTarget() override { master_.UnregisterTarget(this); }
  void OnMessage(uint32_t, ui_msg_stream* s) override {
    const int32_t n = s->ReadInt32();
    if (!master_.OwnsEngine() || n != next) order_ok = false;
    ++next;
    ++shared_->touches;
    my_msg_que_output_stream reply(master_.GuiQueue(), 1, kMsgPatchParamChange);
    reply << n;
    reply.Send();  // a full DSP-to-GUI queue drops it; never waits
    received.store(next, std::memory_order_release);
  }
  int32_t next = 0;
  bool order_ok = true;
  std::atomic<int32_t> received{0};

 private:
  MvAudioMaster& master_;
  Shared* shared_;
};

}  // namespace

TEST(ThreadedEngine, GuiMessagesRunOnlyWhereTheEngineIsHeld) {
  constexpr int32_t kMessages = 20000;
  Shared shared;
  GraphHarness h(64);
  MvAudioMaster& m = h.Master();
  h.Add<ug_toucher>(&shared);
  ReplyingTarget target(m, &shared);
  m.RegisterTarget(&target, 77);
  h.Start();
  m.SetDeferredMode(true);

  std::atomic<bool> stop{false};
  std::atomic<int64_t> skipped{0};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_acquire)) {
      if (!m.Process(64)) skipped.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  int32_t replies_seen = 0;
  int32_t last_reply = -1;
  bool replies_ordered = true;
  auto read_replies = [&] {
    lock_free_fifo& q = h.gui_queue;
    while (q.BeginRead()) {
      my_msg_que_input_stream s(&q);
      s.ReadUInt32();
      s.ReadUInt32();
      const int32_t n = s.ReadInt32();
      q.EndRead();
      if (n <= last_reply) replies_ordered = false;
      last_reply = n;
      ++replies_seen;
    }
  };
  for (int32_t n = 0; n < kMessages; ++n) {
    // Half of the time outside deferred mode: handlers then run here when
    // the audio thread is between blocks.
    if (n % 2000 == 0) m.SetDeferredMode((n / 2000) % 2 == 0);
    my_msg_que_output_stream s(&m.UiQueue(), 77, kMsgInit);
    s << n;
    ASSERT_TRUE(s.Send());
    read_replies();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (target.received.load(std::memory_order_acquire) < kMessages &&
         std::chrono::steady_clock::now() < deadline) {
    read_replies();
    std::this_thread::yield();
  }
  stop.store(true, std::memory_order_release);
  audio.join();
  read_replies();

  EXPECT_EQ(target.received.load(), kMessages);
  EXPECT_TRUE(target.order_ok);
  EXPECT_TRUE(replies_ordered);
  EXPECT_EQ(replies_seen + h.gui_queue.DroppedMessages(), kMessages);
  EXPECT_EQ(m.UiQueue().DroppedMessages(), 0);
  EXPECT_GE(shared.touches, kMessages);
}
