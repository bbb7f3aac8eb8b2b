// GUI/DSP message costs: one message through a queue and back (frame,
// stream, target lookup), and a steady two-way flow of 10,000 messages a
// second between two threads, reported as the share of a core it takes.
#include <benchmark/benchmark.h>

#include <time.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "engine/audio_master.h"
#include "engine/queues/dsp_msg_target.h"
#include "engine/queues/msg_queue.h"

namespace {

class Echo : public dsp_msg_target {
 public:
  explicit Echo(lock_free_fifo* reply) : reply_(reply) {}
  void OnMessage(uint32_t id, ui_msg_stream* s) override {
    const int32_t v = s->ReadInt32();
    my_msg_que_output_stream out(reply_, Handle(), id);
    out << v;
    out.Send();
  }

 private:
  lock_free_fifo* reply_;
};

class Host : public EngineHost {
 public:
  void ShowEngineMessage(const std::string&) override {}
  lock_free_fifo* DspToGuiQueue() override { return &gui; }
  lock_free_fifo gui{kDspToGuiQueueSize};
};

int32_t ReadReply(lock_free_fifo& q) {
  int32_t v = -1;
  if (q.BeginRead()) {
    my_msg_que_input_stream s(&q);
    s.ReadUInt32();
    s.ReadUInt32();
    v = s.ReadInt32();
    q.EndRead();
  }
  return v;
}

}  // namespace

// GUI writes, the audio thread's drain runs the target, which answers into
// the DSP-to-GUI queue; the GUI reads the answer. One thread, deferred mode.
static void BM_RoundTripThroughMaster(benchmark::State& state) {
  Host host;
  MvAudioMaster master(&host);
  Echo echo(&host.gui);
  master.RegisterTarget(&echo, 5);
  master.SetRunning(true);
  master.SetDeferredMode(true);
  int32_t n = 0;
  for (auto _ : state) {
    my_msg_que_output_stream s(&master.UiQueue(), 5, kMsgPatchParamChange);
    s << n;
    s.Send();
    master.DrainUiQueue();
    benchmark::DoNotOptimize(ReadReply(host.gui));
    ++n;
  }
  master.UnregisterTarget(&echo);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripThroughMaster);

// Raw ring: write and read one message of the given payload size.
static void BM_RingWriteRead(benchmark::State& state) {
  lock_free_fifo q(ui_to_dsp_que::kSize);
  const auto size = static_cast<size_t>(state.range(0));
  unsigned char payload[256] = {};
  unsigned char out[256];
  for (auto _ : state) {
    my_msg_que_output_stream s(&q, 1, kMsgSdk);
    s.Write(payload, size);
    s.Send();
    q.BeginRead();
    q.ReadBytes(out, sizeof out);
    q.EndRead();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size + 8));
}
BENCHMARK(BM_RingWriteRead)->Arg(4)->Arg(64)->Arg(256);

// 10,000 messages a second each way for half a second between two threads
// that wake every 10 ms (as the audio thread and the GUI pump do anyway).
// "cpu_share" is the thread CPU time spent writing and reading the messages
// per wall second, both threads together; the goal is below 0.01 of a core.
namespace {
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

static void BM_TwoWayFlow10kPerSecond(benchmark::State& state) {
  constexpr int kPerSecond = 10000;
  constexpr int kBatch = 100;  // messages per 10 ms tick
  for (auto _ : state) {
    lock_free_fifo a(ui_to_dsp_que::kSize), b(kDspToGuiQueueSize);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> work_ns{0};
    auto worker = [&](lock_free_fifo& out, lock_free_fifo& in) {
      int32_t n = 0;
      auto next = std::chrono::steady_clock::now();
      while (!stop.load(std::memory_order_acquire)) {
        const double c0 = ThreadCpuSeconds();
        for (int i = 0; i < kBatch; ++i) {
          my_msg_que_output_stream s(&out, 1, kMsgPatchParamChange);
          s << n++;
          s.Send();
        }
        while (ReadReply(in) >= 0) {
        }
        work_ns.fetch_add(static_cast<int64_t>((ThreadCpuSeconds() - c0) * 1e9));
        next += std::chrono::milliseconds(1000 * kBatch / kPerSecond);
        std::this_thread::sleep_until(next);
      }
    };
    const auto t0 = std::chrono::steady_clock::now();
    std::thread t1(worker, std::ref(a), std::ref(b));
    std::thread t2(worker, std::ref(b), std::ref(a));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    t1.join();
    t2.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["cpu_share"] = static_cast<double>(work_ns.load()) * 1e-9 / wall;
  }
}
BENCHMARK(BM_TwoWayFlow10kPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);
