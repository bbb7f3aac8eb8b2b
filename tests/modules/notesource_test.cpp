// Note source: how MIDI becomes notes, bends and programs in the voices.
#include <gtest/gtest.h>

#include <algorithm>

#include "modules/control/midi/ug_notesource.h"
#include "support/graph_harness.h"
#include "support/voice_test_modules.h"

using namespace mvtest;

namespace {
// The log marks a note-on with '+' and a note-off with '-'.
int CountKind(const VoiceTestLog& log, char kind) {
  return static_cast<int>(std::count_if(log.notes.begin(), log.notes.end(),
                                        [kind](const NoteRecord& r) { return r.kind == kind; }));
}
}  // namespace

// Seven messages could be taken for a release, yet two note-offs are expected: note 60 at once at
// 20, and note 62 only when the pedal lifts at 500.
TEST(NoteSource, VelocityZeroIsANoteOffAlsoUnderTheSustainPedal) {
  PolySynth s(4);
  s.Send(10, NoteOnMsg(60, 90));
  s.Send(20, NoteOnMsg(60, 0));  // off at once
  s.Send(30, ControllerMsg(64, 100));
  s.Send(40, NoteOnMsg(62, 90));
  s.Send(50, NoteOnMsg(62, 0));        // held by the pedal
  s.Send(60, NoteOffMsg(62));          // already pedal-held: nothing more
  s.Send(70, ControllerMsg(69, 100));  // hold 2 presses the same sustain
  // Controller 69 is never lifted, but lifting 64 is enough to release the note, because both
  // controllers drive one shared pedal state.
  s.Send(500, ControllerMsg(64, 10));  // pedal up: released now
  s.Send(600, ControllerMsg(64, 0));   // already up: nothing
  s.h.Run(700, 64);
  std::vector<NoteRecord> offs;
  for (const NoteRecord& r : s.log.notes)
    if (r.kind == '-') offs.push_back(r);
  // Asserted, since the checks below index both entries.
  ASSERT_EQ(offs.size(), 2u);
  EXPECT_EQ(offs[0].time, 20);
  EXPECT_EQ(offs[0].note, 60);
  EXPECT_EQ(offs[1].time, 500);
  EXPECT_EQ(offs[1].note, 62);
}

TEST(NoteSource, DataEntrySetsTheBendRangeOnlyForRpnZero) {
  struct Case {
    std::vector<std::pair<int, int>> controllers;
    float range;
  };
  // Controllers 101 and 100 select an RPN, 99 and 98 an NRPN, and 6 and 38 enter the coarse and
  // fine value. Fine steps are 1/128 of a semitone: 12 with 64 gives 12 + 64 / 128 = 12.5. An
  // untouched channel has a range of 2.
  const Case cases[] = {
      {{}, 2.0f},
      {{{6, 12}}, 12.0f},  // no RPN message yet: RPN 0
      {{{6, 12}, {38, 64}}, 12.5f},
      {{{101, 0}, {100, 0}, {6, 3}}, 3.0f},
      {{{99, 0}, {6, 7}}, 2.0f},                      // after an NRPN: nothing
      {{{98, 1}, {101, 0}, {100, 0}, {6, 7}}, 7.0f},  // RPN selected again
      {{{101, 0}, {100, 1}, {6, 7}}, 2.0f},           // RPN 1 is not the bend range
  };
  for (const Case& c : cases) {
    // A new synth for each case, because the selected parameter and the range persist between
    // messages.
    PolySynth s(2);
    int64_t t = 10;
    // Each controller gets its own sample, which keeps the order of selection and data entry
    // unambiguous.
    for (auto [cc, v] : c.controllers) s.Send(t++, ControllerMsg(cc, v, 3));
    s.h.Run(128, 64);
    EXPECT_FLOAT_EQ(s.ns->ChannelTable()[3].bend_range, c.range) << c.controllers.size();
    // Everything was sent on channel index 3, so channel 0 must still have the default.
    EXPECT_FLOAT_EQ(s.ns->ChannelTable()[0].bend_range, 2.0f);
  }
}

// Channel ten is index 9. Only the pair of that channel and bank 0 is changed to 128: bank 0 on
// channel 0 and bank 5 on channel index 9 are recorded as sent.
TEST(NoteSource, BankSelectZeroOnChannelTenIs128) {
  PolySynth s(2);
  s.Send(10, ControllerMsg(0, 0, 9));
  s.Send(11, ControllerMsg(0, 0, 0));
  s.Send(12, ControllerMsg(0, 5, 9));
  s.h.Run(64, 64);
  const std::vector<std::pair<int, int>> expected = {{9, 128}, {0, 0}, {9, 5}};
  EXPECT_EQ(s.ns->banks, expected);
}

TEST(NoteSource, PitchBendReachesOnlyVoicesPlayingOnItsChannel) {
  PolySynth s(3);
  s.Send(10, NoteOnMsg(60, 100, 1));  // voice 0 on channel 2 (index 1)
  s.Send(20, NoteOnMsg(64, 100, 0));  // voice 2 on channel 1
  s.Send(100, Midi(0xE1, 0, 96));     // 96 * 128 - 8192 = 4096
  s.h.Run(256, 64);
  // The bend is scaled by 8192, so 4096 becomes 0.5. The single entry names voice 0; voice 2, on
  // the other channel, and the idle voice 1 must get nothing.
  const std::vector<std::pair<int, float>> expected = {{0, 0.5f}};
  EXPECT_EQ(s.log.bends, expected);
  EXPECT_FLOAT_EQ(s.ns->ChannelTable()[1].pitch_bend, 0.5f);
  EXPECT_FLOAT_EQ(s.ns->ChannelTable()[0].pitch_bend, 0.0f);
}

TEST(NoteSource, ProgramChangeReachesEveryCopy) {
  PolySynth s(3);
  s.Send(10, Midi(0xC0, 5, 0));
  s.h.Run(64, 64);
  std::vector<int> voices = s.log.programs;
  // Sorted because the order in which the voices are told is not part of the rule. No note is sent
  // first, so idle voices are reached too.
  std::sort(voices.begin(), voices.end());
  EXPECT_EQ(voices, (std::vector<int>{0, 1, 2}));
}

TEST(NoteSource, VoiceCopiesIgnoreMidi) {
  PolySynth s(2);
  auto* copy = static_cast<ug_notesource*>(s.InVoice(s.ns, 1));
  ASSERT_NE(copy, s.ns);
  EXPECT_FALSE(copy->IsMaster());
  EXPECT_EQ(copy->ChannelTable(), s.ns->ChannelTable());  // the master's table
  EXPECT_EQ(copy->SortOrder(), s.ns->SortOrder() - 1);    // runs after the master
  const int before = copy->EventCount();
  // Handed straight to the copy, past any wire. An unchanged event count shows that nothing was
  // queued, and the run below that nothing sounds later.
  copy->ReceiveMidi(10, NoteOnMsg(60, 100), nullptr);
  EXPECT_EQ(copy->EventCount(), before);
  s.h.Run(64, 64);
  EXPECT_TRUE(s.log.notes.empty());
}

TEST(NoteSource, ChannelSettingFiltersMidi) {
  GraphHarness h;
  VoiceTestLog log;
  ug_container* c = h.AddContainer(2);
  auto* midi = h.Add<ug_test_midi_source>();
  auto* ns = h.AddTo<ug_test_notesource>(c, &log);
  h.Connect(midi, 0, ns, 0);
  // Plug values count channels from 0, so 4 lets through the message sent on index 4 and drops the
  // one on index 0. It is set before Start.
  ns->GetPlug(1)->SetTextValue("4");  // the fifth MIDI channel
  h.Start();
  midi->Send(10, NoteOnMsg(60, 100, 0));
  midi->Send(20, NoteOnMsg(62, 100, 4));
  h.Run(64, 64);
  ASSERT_EQ(log.notes.size(), 1u);
  EXPECT_EQ(log.notes[0].note, 62);
  EXPECT_EQ(log.notes[0].channel, 4);
}

TEST(NoteSource, DataBytesFromOutsideAreSevenBit) {
  // Bytes with the top bit set (a broken stream) must not reach a note,
  // velocity or controller table as numbers above 127.
  PolySynth s(2);
  // Only the low seven bits count: 200 - 128 = 72 and 255 - 128 = 127, the values expected at the
  // end.
  s.Send(10, Midi(0x90, 0xC8, 0xFF));  // note 200, velocity 255
  s.Send(20, Midi(0xB0, 0xC0, 0x7F));  // controller 192
  s.Send(30, Midi(0x80, 0xC8, 0x00));
  s.h.Run(64, 64);
  for (const NoteRecord& r : s.log.notes) {
    EXPECT_GE(r.note, 0);
    EXPECT_LE(r.note, 127);
    EXPECT_LE(r.velocity, 127);
  }
  // The damaged note-on must still sound once, masked and not discarded.
  EXPECT_EQ(CountKind(s.log, '+'), 1);
  EXPECT_EQ(s.log.notes[0].note, 72);
  EXPECT_EQ(s.log.notes[0].velocity, 127);
}

// Other tests reach these plugs by number, 0 for MIDI In and 1 for Channel, so their order
// matters. In the enum list "All" is -1 and the entries after it count on from 0, which makes the
// entry "5" the value 4.
TEST(NoteSource, DescribesItsPlugsAndFlags) {
  ug_notesource ns;
  InterfaceObjectArray list;
  ns.DescribePlugs(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].GetName(), "MIDI In");
  EXPECT_EQ(list[0].GetDataType(), DT_MIDI);
  EXPECT_EQ(list[1].GetName(), "Channel");
  EXPECT_EQ(list[1].GetDefault(), "-1");
  EXPECT_EQ(list[1].GetEnumList(), "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
  EXPECT_EQ(list[1].GetHelpText(), "MIDI Channel");
  // Comparing the masked flags with the mask itself requires all three bits, not just one of them.
  EXPECT_EQ(ns.Flags() & 0x2024u, 0x2024u);
  EXPECT_TRUE(ns.ClonesVoices());
}
