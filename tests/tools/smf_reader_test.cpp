// The Standard MIDI File reader: timing through the tempo map, running
// status, merging of format 1 tracks, and refusal of broken files.
#include "tools/mvhost/smf_reader.h"

#include <gtest/gtest.h>

#include "tools/midi_bytes.h"
#include "tools/mvhost/errors.h"

namespace {

using mvhost::FileError;
using mvhost::readMidiFile;
using namespace mvtest;

// The file opens without a tempo event, so the format's default of 120 bpm holds first: 480 ticks
// last 0.5 s. The deltas put the events at ticks 0, 480, 960 and 1440. Up to tick 960 the time is
// 2 x 0.5 s, and the last 480 ticks at 1,000,000 microseconds per quarter add 1 s, which gives
// 2.0.
TEST(SmfReader, TempoChangesMoveLaterEventsOnly) {
  // 480 ticks per quarter; 120 bpm, then 60 bpm from tick 960.
  Bytes file = concat({header(0, 1, 480), track({{0, {0x90, 60, 100}},
                                                 {480, {0x80, 60, 0}},
                                                 {480, tempo(1'000'000)},
                                                 {0, {0x90, 62, 90}},
                                                 {480, {0x80, 62, 0}}})});
  auto midi = readMidiFile(file);
  // Five track entries give four events, because the tempo change only feeds the tempo map and is
  // not handed out as an event.
  ASSERT_EQ(midi.events.size(), 4u);
  EXPECT_DOUBLE_EQ(midi.events[0].seconds, 0.0);
  EXPECT_DOUBLE_EQ(midi.events[1].seconds, 0.5);
  EXPECT_DOUBLE_EQ(midi.events[2].seconds, 1.0);  // at the change: still placed by the old tempo
  EXPECT_DOUBLE_EQ(midi.events[3].seconds, 2.0);
  EXPECT_EQ(midi.events[2].bytes, (Bytes{0x90, 62, 90}));
  EXPECT_TRUE(midi.notes.empty());
}

TEST(SmfReader, RunningStatusAndShortMessages) {
  Bytes file = concat(
      {header(0, 1, 96), track({{0, {0x90, 60, 100}},
                                {10, {64, 100}},                    // running status
                                {0, {0xFF, 0x01, 0x02, 'h', 'i'}},  // text meta keeps it
                                {0, {67, 100}},
                                {0, {0xC1, 5}},  // program change: one data byte
                                {5, {7}},
                                {0, {0xF0, 0x03, 0x7E, 0x01, 0xF7}},  // complete sysex is passed
                                {0, {0xF7, 0x01, 0x40}}})});          // escape is dropped
  auto midi = readMidiFile(file);
  // Eight track entries give six events: neither the text meta event nor the escape appears in the
  // list.
  ASSERT_EQ(midi.events.size(), 6u);
  // The reader puts the status back in front of the data bytes, so a user of the events never has
  // to track running status.
  EXPECT_EQ(midi.events[1].bytes, (Bytes{0x90, 64, 100}));
  EXPECT_EQ(midi.events[1].tick, 10u);
  EXPECT_EQ(midi.events[2].bytes, (Bytes{0x90, 67, 100}));
  EXPECT_EQ(midi.events[3].bytes, (Bytes{0xC1, 5}));
  EXPECT_EQ(midi.events[4].bytes, (Bytes{0xC1, 7}));
  // The length byte 0x03 belongs to the file format and is left out, while the leading 0xF0 is
  // kept, so the bytes form a complete MIDI message.
  EXPECT_EQ(midi.events[5].bytes, (Bytes{0xF0, 0x7E, 0x01, 0xF7}));
  EXPECT_TRUE(midi.events[5].isSysex());
}

TEST(SmfReader, Format1TracksMergeOnOneTempoMap) {
  // Track 1 holds the tempo map (120 bpm, 240 bpm from tick 96); tracks 2
  // and 3 interleave; an unknown chunk between tracks is skipped.
  Bytes file = concat({header(1, 3, 96), track({{0, tempo(500'000)}, {96, tempo(250'000)}}),
                       chunk("XFIH", {1, 2, 3}), track({{0, {0x90, 60, 1}}, {192, {0x80, 60, 0}}}),
                       track({{96, {0x91, 70, 2}}, {96, {0x81, 70, 0}}})});
  // The header's count of 3 covers the MTrk chunks alone; the XFIH chunk between them does not use
  // up one of the declared tracks.
  auto midi = readMidiFile(file);
  ASSERT_EQ(midi.events.size(), 4u);
  EXPECT_EQ(midi.format, 1);
  EXPECT_EQ(midi.events[0].bytes[0], 0x90);
  EXPECT_DOUBLE_EQ(midi.events[0].seconds, 0.0);
  EXPECT_EQ(midi.events[1].bytes[0], 0x91);
  EXPECT_DOUBLE_EQ(midi.events[1].seconds, 0.5);
  // Tick 192 in both tracks: the earlier track first.
  EXPECT_EQ(midi.events[2].bytes[0], 0x80);
  EXPECT_EQ(midi.events[3].bytes[0], 0x81);
  // 96 ticks at 500,000 microseconds per quarter give 0.5 s and the next 96 at 250,000 give 0.25
  // s. The tempo events stand in the first track but must time the notes of the other two.
  EXPECT_DOUBLE_EQ(midi.events[2].seconds, 0.75);
  EXPECT_DOUBLE_EQ(midi.events[3].seconds, 0.75);
}

TEST(SmfReader, SmpteDivisionIgnoresTempo) {
  // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
  Bytes file = concat({header(0, 1, static_cast<int>((0xE7u << 8) | 40)),
                       track({{0, tempo(1'000'000)}, {1500, {0x90, 60, 100}}})});
  auto midi = readMidiFile(file);
  ASSERT_EQ(midi.events.size(), 1u);
  EXPECT_DOUBLE_EQ(midi.events[0].seconds, 1.5);
}

TEST(SmfReader, AcceptsOdditiesWithANote) {
  Bytes file = concat({header(0, 1, 96), track({{0, {0x90, 60, 100}}}, false), Bytes{0, 0}});
  auto midi = readMidiFile(file);
  EXPECT_EQ(midi.events.size(), 1u);
  // Both oddities leave the note event readable, so the reader reports them in the notes instead
  // of throwing.
  EXPECT_EQ(midi.notes.size(), 2u);  // no end of track, trailing bytes
}

TEST(SmfReader, RefusesBrokenFilesNamingThePart) {
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  Bytes goodTrack = track({{0, {0x90, 60, 100}}});
  Bytes longTrack = goodTrack;
  // Bytes 4 to 7 of a chunk are its big-endian length, so changing the last of them to 0x40
  // declares 64 bytes, the number the message below must name.
  longTrack[7] = 0x40;  // length beyond the file
  // The messages are fragments that must occur in the error text, with the offending number where
  // there is one. In the bad SMPTE case 0xE9 is -23, which is none of the frame rates 24, 25, 29
  // and 30. The long varlen case sets the continuation bit in four bytes, so a fifth would be
  // needed.
  const Case cases[] = {
      {"empty", {}, "no MThd header"},
      {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "no MThd header"},
      {"short header", concat({chunk("MThd", {0, 0, 0, 1}), goodTrack}), "MThd chunk of 4 bytes"},
      {"format 2", concat({header(2, 1, 96), goodTrack}), "format 2 is not supported"},
      {"format 0, two tracks", concat({header(0, 2, 96), goodTrack, goodTrack}),
       "format 0 with 2 tracks"},
      {"zero division", concat({header(0, 1, 0), goodTrack}), "division of 0"},
      {"bad smpte", concat({header(0, 1, static_cast<int>((0xE9u << 8) | 4)), goodTrack}),
       "invalid SMPTE"},
      {"missing track", concat({header(1, 2, 96), goodTrack}),
       "declares 2 tracks, the file holds 1"},
      {"track past end", concat({header(0, 1, 96), longTrack}),
       "'MTrk' of 64 bytes runs past the end"},
      {"no running status", concat({header(0, 1, 96), track({{0, {60, 100}}})}),
       "MTrk chunk 1: data byte without a running status"},
      {"status inside message", concat({header(0, 1, 96), track({{0, {0x90, 60, 0x90}}})}),
       "status byte inside"},
      {"long varlen", concat({header(0, 1, 96), chunk("MTrk", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}),
       "longer than four bytes"},
      {"meta past track", concat({header(0, 1, 96), chunk("MTrk", {0x00, 0xFF, 0x01, 0x20, 'a'})}),
       "truncated meta event data"},
      {"bad tempo length", concat({header(0, 1, 96), track({{0, {0xFF, 0x51, 0x02, 1, 2}}})}),
       "tempo event with length 2"},
      {"system message", concat({header(0, 1, 96), track({{0, {0xF8}}})}), "system message"},
  };
  // Only FileError is caught here; an exception of another type escapes and fails the test, so the
  // type of the refusal is checked as well as its text.
  for (const auto& c : cases) {
    try {
      readMidiFile(c.file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(SmfReader, EveryTruncationIsRefusedCleanly) {
  Bytes file =
      concat({header(1, 2, 96), track({{0, tempo(400'000)}, {10, {0xF0, 0x02, 0x01, 0xF7}}}),
              track({{0, {0x90, 60, 100}}, {300, {60, 0}}, {0, {0xB0, 7, 100}}})});
  // The whole file must load first, otherwise the refusals below could come from some other fault
  // than the cut.
  ASSERT_NO_THROW(readMidiFile(file));
  // The cuts run from the empty file to one missing its last byte, and so fall inside headers,
  // delta times, the tempo event, the sysex and the running-status message. Even the last cut must
  // fail, since the second track's declared length then reaches past the end.
  for (std::size_t n = 0; n < file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(readMidiFile(cut), FileError) << "cut at " << n;
  }
}

}  // namespace
