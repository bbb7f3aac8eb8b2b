// Hosts that call from unexpected threads (this folder also runs under
// ThreadSanitizer): one thread suspends and resumes while another sends
// idle and a third processes with events it frees as soon as processEvents
// returned; several instances made at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"

namespace {

using mvtest::InProcessEffect;
using mvtest::PassThroughDocument;

// Drives in-process effects from several threads the way hosts do, and checks that they keep
// working. In the first test one thread sends notes and processes blocks, another sends idle
// calls, and the main thread switches the effect off and on; atomic counters show it that audio
// moves on. The second test builds four instances behind a common start point and checks each
// one's output after joining. The block size announced to the effect and the buffers passed to it
// both come from this constant.
constexpr int kFrames = 64;

VstIntPtr Dispatch(MvVst& e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
  // Goes through the function pointer in the effect record, as a host would, instead of calling
  // the MvVst method.
  AEffect* a = e.getAeffect();
  return a->dispatcher(a, opcode, index, value, ptr, opt);
}

// A note-on and its note-off in a list on the heap, freed as soon as the
// plug-in's processEvents returned (as hosts may).
void SendNoteAndFree(MvVst& e, uint8_t key) {
  // The size is exactly the fields before the array plus two pointers, so nothing may read a third
  // entry.
  const size_t bytes = offsetof(VstEvents, events) + 2 * sizeof(VstEvent*);
  auto list_bytes = std::make_unique<uint8_t[]>(bytes);
  auto notes = std::make_unique<VstMidiEvent[]>(2);
  auto* list = reinterpret_cast<VstEvents*>(list_bytes.get());
  list->numEvents = 2;
  for (int i = 0; i < 2; ++i) {
    notes[i].type = kVstMidiType;
    notes[i].byteSize = sizeof(VstMidiEvent);
    // The note-on falls on frame 0 and the note-off on frame 10, both inside the 64-frame block
    // that follows.
    notes[i].deltaFrames = i * 10;
    notes[i].midiData[0] = static_cast<char>(i == 0 ? 0x90 : 0x80);
    notes[i].midiData[1] = static_cast<char>(key);
    notes[i].midiData[2] = static_cast<char>(i == 0 ? 100 : 0);
    list->events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
  }
  Dispatch(e, effProcessEvents, 0, 0, list);
}

void Block(MvVst& e) {
  std::vector<float> in(kFrames, 0.25f), out(kFrames);
  float* ip = in.data();
  float* op = out.data();
  e.processReplacing(&ip, &op, kFrames);
}

TEST(ThreadedHost, SuspendResumeIdleAndEventsFromThreeThreads) {
  InProcessEffect fx(PassThroughDocument(1, 0, true));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(e, effSetBlockSize, 0, kFrames);
  Dispatch(e, effMainsChanged, 0, 1);

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0}, idles{0};
  std::thread audio([&] {
    // The key wraps from 127 to 0, staying within the range of a MIDI data byte.
    for (uint8_t key = 0; !done.load(std::memory_order_acquire);
         key = static_cast<uint8_t>((key + 1) % 128)) {
      SendNoteAndFree(e, key);
      Block(e);
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::thread idle([&] {
    while (!done.load(std::memory_order_acquire)) {
      Dispatch(e, effIdle);
      Dispatch(e, effEditIdle);
      idles.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < 40; ++i) {
    Dispatch(e, effMainsChanged, 0, 0);
    Dispatch(e, effMainsChanged, 0, 1);
    // The first block counted after this reading may have begun before the resume, so the wait is
    // for two: from 10 it runs until 12, and the last of those began after the effect was switched
    // back on.
    const int seen = blocks.load(std::memory_order_relaxed);
    while (blocks.load(std::memory_order_relaxed) < seen + 2) std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  audio.join();
  idle.join();
  EXPECT_GT(idles.load(), 0);
  EXPECT_TRUE(e.Engine().HasEngine());
  // The notes went through to the host.
  EXPECT_FALSE(fx.sent_midi.empty());
}

TEST(ThreadedHost, InstancesCreatedAtTheSameTimeAllWork) {
  constexpr int kInstances = 4;
  const std::vector<uint8_t> document = PassThroughDocument(1);
  // The vectors get their full size before the threads start, and each thread touches only its own
  // slot, so no lock is needed. The effects outlive the threads and are checked after the joins.
  std::vector<std::unique_ptr<InProcessEffect>> effects(kInstances);
  // The input is 0.25, so -1 marks an instance that never produced a block.
  std::vector<float> first_sample(kInstances, -1.0f);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i) {
    threads.emplace_back([&, i] {
      // Each thread counts itself in and spins until all four have, which makes the constructions
      // below overlap.
      ready.fetch_add(1);
      while (ready.load() < kInstances) std::this_thread::yield();
      effects[static_cast<size_t>(i)] = std::make_unique<InProcessEffect>(document);
      MvVst* e = effects[static_cast<size_t>(i)]->effect();
      if (e == nullptr) return;
      // Every instance gets its own sample rate, from 44100 for the first to 44400 for the fourth.
      effects[static_cast<size_t>(i)]->Start(44100.0f + 100.0f * static_cast<float>(i), kFrames);
      std::vector<float> in(kFrames, 0.25f), out(kFrames);
      float* ip = in.data();
      float* op = out.data();
      e->processReplacing(&ip, &op, kFrames);
      first_sample[static_cast<size_t>(i)] = out[0];
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kInstances; ++i) {
    ASSERT_NE(effects[static_cast<size_t>(i)]->effect(), nullptr) << i;
    EXPECT_FLOAT_EQ(first_sample[static_cast<size_t>(i)], 0.25f) << i;
  }
}

}  // namespace
