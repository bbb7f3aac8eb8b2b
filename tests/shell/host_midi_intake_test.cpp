// The host MIDI list of one block when the host sends more than it holds:
// whole notes are dropped, the note-offs of notes that got in keep their
// room, and a note-off that finds none ends its channel.
#include "shell/host_midi_intake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t Msg(uint32_t status, uint32_t data1, uint32_t data2 = 0) {
  return status | data1 << 8 | data2 << 16;
}

std::vector<uint32_t> Taken(const HostMidiIntake& in) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < in.Count(); ++i) out.push_back(in.Events()[i].message);
  return out;
}

TEST(HostMidiIntake, NotesAreDroppedWholeAndTheirNoteOffsKeepTheirRoom) {
  HostMidiIntake in;
  in.Reset(4);
  EXPECT_TRUE(in.Take(0, Msg(0x90, 60, 100)));
  EXPECT_TRUE(in.Take(1, Msg(0x91, 61, 100)));
  // Two slots are kept for the note-offs of 60 and 61: a third note does
  // not fit, nor does a controller.
  EXPECT_FALSE(in.Take(2, Msg(0x90, 62, 100)));
  EXPECT_FALSE(in.Take(2, Msg(0xB0, 7, 10)));
  EXPECT_TRUE(in.Take(3, Msg(0x80, 60)));
  EXPECT_FALSE(in.Take(3, Msg(0x80, 62)));    // the other half of the dropped note
  EXPECT_TRUE(in.Take(4, Msg(0x91, 61, 0)));  // note-on with velocity 0
  EXPECT_EQ(Taken(in), (std::vector<uint32_t>{Msg(0x90, 60, 100), Msg(0x91, 61, 100), Msg(0x80, 60),
                                              Msg(0x91, 61, 0)}));
  EXPECT_EQ(in.Dropped().notes, 1);
  EXPECT_EQ(in.Dropped().other, 1);
  EXPECT_EQ(in.TakeChannelsToEnd(), 0);

  // The next block: a note whose note-on was dropped earlier leaves its
  // note-off behind; the list is free again.
  in.Clear();
  EXPECT_TRUE(in.Take(0, Msg(0xB0, 7, 10)));
  EXPECT_EQ(in.Count(), 1u);
}

TEST(HostMidiIntake, ANoteOffWithoutRoomEndsItsChannel) {
  HostMidiIntake in;
  in.Reset(3);
  // Key 60 struck twice: only its last note-off has a kept slot.
  EXPECT_TRUE(in.Take(0, Msg(0x92, 60, 100)));
  EXPECT_TRUE(in.Take(1, Msg(0x92, 60, 100)));
  EXPECT_FALSE(in.Take(5, Msg(0x82, 60)));
  EXPECT_EQ(in.Dropped().note_offs, 1);
  EXPECT_EQ(in.TakeChannelsToEnd(), 1 << 2);
  EXPECT_EQ(in.EndDelta(), 5);
  EXPECT_EQ(in.TakeChannelsToEnd(), 0);
  // The channel's notes are over: its room is free for other messages.
  EXPECT_TRUE(in.Take(6, Msg(0xB0, 7, 10)));
}

}  // namespace
