// The MIDI event ring between a producer and a consumer, and the channel
// filter of MIDI inputs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/queues/midi_event_ring.h"

namespace {

// Shifts bind tighter than |, so the status is in the low byte, then the key, then the velocity:
// key 60 gives 0x643C90.
midi_event Note(int64_t time, int32_t key) { return {time, 0, 0x90 | key << 8 | 100 << 16}; }

}  // namespace

TEST(MidiEventRing, EmptyRingReadsAsZeroEvents) {
  midi_event_fifo ring;
  EXPECT_EQ(ring.GetCapacity(), 400);
  // The reader keeps its own position and passes it in; Pop advances it only when there is an
  // event to take.
  int32_t pos = 0;
  EXPECT_EQ(ring.Peek(pos), midi_event{});
  EXPECT_EQ(ring.Pop(pos), midi_event{});
  EXPECT_EQ(pos, 0);
}

TEST(MidiEventRing, DeliversEventsInOrderAcrossTheWrap) {
  midi_event_fifo ring;
  // One slot always stays free, so that equal indices mean empty: four slots hold three events.
  // The write index ends the rounds at 3, 2 and 1.
  ring.SetCapacity(4);
  int32_t pos = 0;
  std::vector<int32_t> keys;
  // Three rounds of three events: the write index wraps twice.
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(ring.Push(Note(round * 10 + k, 60 + k)));
    EXPECT_EQ(ring.Peek(pos).time_stamp, round * 10);  // peek does not consume
    while (pos != ring.GetWriteIndex()) keys.push_back((ring.Pop(pos).message >> 8) & 0x7F);
    // Pop also publishes the reader's position, which is what frees slots for Push.
    EXPECT_EQ(ring.GetReadIndex(), pos);
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{60, 61, 62, 60, 61, 62, 60, 61, 62}));
}

TEST(MidiEventRing, FullRingDropsTheNewestAndKeepsTheUnread) {
  midi_event_fifo ring;
  ring.SetCapacity(4);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(ring.Push(Note(k, 60 + k)));
  EXPECT_FALSE(ring.Push(Note(3, 63)));
  EXPECT_EQ(ring.GetDroppedCount(), 1);

  int32_t pos = 0;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ring.Pop(pos).time_stamp, k);
  // The refused fourth event was never stored, so the ring is empty after three reads.
  EXPECT_EQ(ring.Pop(pos), midi_event{});
  EXPECT_TRUE(ring.Push(Note(4, 64)));  // room again after reading
}

TEST(MidiEventRing, LeavesEventsOfALaterBlockUnread) {
  // The shell takes events of the current block only (times below 512).
  midi_event_fifo ring;
  ring.Push(Note(10, 60));
  ring.Push(Note(600, 61));
  int32_t pos = 0;
  std::vector<int64_t> taken;
  // The index is tested first because Peek on an empty ring returns a default event instead of
  // failing.
  while (pos != ring.GetWriteIndex() && ring.Peek(pos).time_stamp < 512)
    taken.push_back(ring.Pop(pos).time_stamp);
  EXPECT_EQ(taken, std::vector<int64_t>{10});
  EXPECT_EQ(ring.Peek(pos).time_stamp, 600);
}

TEST(MidiEventRing, SetCapacityEmptiesTheRingAndForeignPositionsReadNothing) {
  midi_event_fifo ring;
  for (int k = 0; k < 10; ++k) ring.Push(Note(k, 60));
  ring.SetCapacity(4);
  EXPECT_EQ(ring.GetWriteIndex(), 0);
  int32_t pos = 0;
  EXPECT_EQ(ring.Peek(pos), midi_event{});

  ring.Push(Note(1, 60));
  // Position 7 lies outside the four slots: the read yields a default event and leaves the
  // position untouched.
  int32_t bad = 7;
  EXPECT_EQ(ring.Pop(bad), midi_event{});
  EXPECT_EQ(bad, 7);
  EXPECT_EQ(ring.Peek(-1), midi_event{});

  ring.SetCapacity(0);  // held at one slot: always empty, never out of bounds
  EXPECT_EQ(ring.GetCapacity(), 1);
  // The slot kept free is the only one, so nothing can be stored.
  EXPECT_FALSE(ring.Push(Note(1, 60)));
}

TEST(MidiChannelFilter, PassesItsChannelAndSystemMessages) {
  // The channel is the low four bits of the status, and -1 accepts every channel. From 0xF0 up
  // those bits are no channel, so 0xF2 passes filter 15.
  struct Case {
    int16_t filter;
    int32_t status;
    bool passes;
  } cases[] = {
      {2, 0x92, true},  {2, 0x93, false}, {2, 0xF8, true},  {2, 0xB2, true},  {-1, 0x9F, true},
      {-1, 0xF0, true}, {0, 0x80, true},  {0, 0x81, false}, {15, 0xEF, true}, {15, 0xF2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MidiChannelFilterPasses(c.filter, c.status | 0x40 << 8 | 0x7F << 16), c.passes)
        << "filter " << c.filter << " status " << std::hex << c.status;
  }
}
