// The plug-in's block routine never allocates, also while the patch sends
// MIDI to the host: host notes pass through the plug-in container to its
// MIDI output every block. Its own executable, since it replaces the
// program's operator new to count.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "shell/mv_vst.h"
#include "support/allocation_counter.h"
#include "support/host_note_block.h"
#include "support/inprocess_effect.h"

namespace {

constexpr int kBlock = 512;
constexpr int kNotes = 32;  // note-ons a block, each with its note-off

TEST(BlockRoutine, SendsMidiToTheHostWithoutAllocating) {
  mvtest::InProcessEffect fx(mvtest::PassThroughDocument(2, 0, true));
  MvVst* e = fx.effect();
  ASSERT_NE(e, nullptr);
  fx.Start(48000.0f, kBlock);
  mvtest::HostNoteBlock notes(kNotes, kBlock);
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  for (int i = 0; i < 4; ++i) {  // event pools warmed up
    e->processEvents(notes.get());
    e->processReplacing(outs, outs, kBlock);
  }
  constexpr int kBlocks = 200;
  // The host's own record of what it got is kept out of the count.
  fx.sent_midi.reserve(fx.sent_midi.size() + 2 * kNotes * kBlocks);
  const size_t sent_before = fx.sent_midi.size();
  const int64_t before = AllocationCount();
  for (int i = 0; i < kBlocks; ++i) {
    e->processEvents(notes.get());
    e->processReplacing(outs, outs, kBlock);
  }
  const int64_t allocations = AllocationCount() - before;
  // The counter sees the program's allocations (a call the compiler may not
  // leave out).
  void* probe = ::operator new(16);
  const bool counted = AllocationCount() > before;
  ::operator delete(probe);
  EXPECT_TRUE(counted);
  EXPECT_EQ(fx.sent_midi.size() - sent_before, static_cast<size_t>(2 * kNotes * kBlocks));
  EXPECT_EQ(allocations, 0);
}

}  // namespace
