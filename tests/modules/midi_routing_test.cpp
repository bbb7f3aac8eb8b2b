// MIDI routing modules in whole graphs: the bytes and sample times that come
// out, at several host block sizes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "modules/control/midi/ug_midi_device.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

using Messages = std::vector<MidiRecord>;

// Records what reaches a MIDI device's "MIDI In" through its channel filter.
class ug_midi_recorder : public ug_midi_device {
 public:
  // This class sits in the unnamed namespace and is a different type from the module of the same
  // name that writes files. Create has to return this type for a created copy to record as well.
  ug_base* Create() override { return new ug_midi_recorder(); }
  void OnMidiData(int64_t time, uint32_t message) override { got.push_back({time, message}); }
  Messages got;
};

// Stands in for a MIDI output port and keeps what it is handed in order of arrival, so a test can
// compare order, time and bytes in one go.
class RecordingDevice : public MidiOutDevice {
 public:
  void SendMidi(int64_t time, uint32_t message) override { got.push_back({time, message}); }
  Messages got;
};

// One filter setup with its input and the messages expected to come through, in order. Plugs not
// listed in settings keep their defaults.
struct FilterCase {
  const char* what;
  std::vector<std::pair<int, const char*>> settings;  // plug, value
  std::vector<uint32_t> in;
  std::vector<uint32_t> out;
};

// Builds a new graph for each call, so no state carries over between cases or block sizes. Message
// i goes out at sample 10 + 37 * i; the caller relies on that formula to check times. Nine
// messages end at 10 + 37 * 8 = 306, well inside the 1024 samples run.
Messages RunFilter(const FilterCase& c, int block) {
  GraphHarness h(512);
  auto* src = h.Add<ug_test_midi_source>();
  auto* filter = h.Add<ug_midi_filter>();
  h.Connect(src, 0, filter, 0);
  for (auto [plug, value] : c.settings) h.SetInput(filter, plug, value);
  auto* probe = h.Probe(filter, 1);
  h.Start();
  for (size_t i = 0; i < c.in.size(); ++i) src->Send(static_cast<int64_t>(10 + 37 * i), c.in[i]);
  h.Run(1024, block);
  return probe->midi;
}

}  // namespace

TEST(MidiFilter, PassesExactlyWhatItsSettingsSay) {
  // These count on from 2, up to kVelHi at 7, and must match the filter's plug order. Plugs 0 and
  // 1 are the MIDI input and output that RunFilter wires.
  enum { kChanLo = 2, kChanHi, kNoteLo, kNoteHi, kVelLo, kVelHi };
  // Covers both channels 1 and 2 (status ending in 0 and 1) and one system message. The filter's
  // channel plugs count from 1, so "2" below keeps the statuses ending in 1.
  const std::vector<uint32_t> mixed = {0x403C90, 0x403C80, 0x0107B0, 0x05C0,  0x4000E0,
                                       0xF8,     0x403C91, 0x003C91, 0x7F00A1};
  const FilterCase cases[] = {
      {"defaults pass everything", {}, mixed, mixed},
      {"channel 2 only; system messages still pass",
       {{kChanLo, "2"}, {kChanHi, "2"}},
       mixed,
       {0xF8, 0x403C91, 0x003C91, 0x7F00A1}},
      {"a note-on of velocity 0 ends its note like a note-off: neither is held to the velocity "
       "window, so a note let through is never left hanging",
       {{kVelLo, "1"}},
       {0x643C90, 0x003C90, 0x003D90, 0x013C90, 0x003C80, 0x7F3C80},
       {0x643C90, 0x003C90, 0x003D90, 0x013C90, 0x003C80, 0x7F3C80}},
      {"a velocity-0 note-on still keeps to the note window",
       {{kVelLo, "1"}, {kNoteLo, "61"}},
       {0x003C90, 0x003D90},
       {0x003D90}},
      {"note window applies to note-on and note-off, not to controllers",
       {{kNoteLo, "60"}, {kNoteHi, "61"}},
       {0x403B90, 0x403C90, 0x403D90, 0x403E90, 0x003B80, 0x003D80, 0x403BB0},
       {0x403C90, 0x403D90, 0x003D80, 0x403BB0}},
      {"a low bound above the high one drops that kind",
       {{kVelLo, "100"}, {kVelHi, "10"}},
       {0x403C90, 0x403C80, 0x2040E0},
       {0x403C80, 0x2040E0}},
  };
  for (const FilterCase& c : cases) {
    // A block of 7 is shorter than the 37-sample spacing, so no two messages share a block; 1024
    // takes the whole run at once.
    for (int block : {1024, 100, 7}) {
      const Messages got = RunFilter(c, block);
      std::vector<uint32_t> bytes;
      for (const auto& m : got) bytes.push_back(m.message);
      EXPECT_EQ(bytes, c.out) << c.what << " block " << block;
      // Each passed message keeps its time.
      for (const auto& m : got) {
        // Finds the message's place in the input by value, so a case must not list the same
        // message twice. In the channel 2 case 0x403C91 is found at index 6, so its time must be
        // 10 + 37 * 6 = 232.
        size_t i = 0;
        while (c.in[i] != m.message) ++i;
        EXPECT_EQ(m.time, static_cast<int64_t>(10 + 37 * i)) << c.what;
      }
    }
  }
  // Data bytes above 127 (from a broken source) lie outside every window.
  const FilterCase broken{"", {}, {0xFF3C90, 0x40FF90}, {}};
  // The defaults let the whole mixed list through in the first case, so only the data bytes can
  // cause the drop: velocity FF in one message, note FF in the other.
  EXPECT_TRUE(RunFilter(broken, 64).empty());
}

// The render lambda plays the same two runs at a given block size and returns the probe's record
// after each, so whole results can be compared.
TEST(MidiIn, SendsParkedEventsAtTheirSample) {
  auto render = [](int block) {
    GraphHarness h(512);
    auto* in = h.Add<ug_midi_in>();
    auto* probe = h.Probe(in, 0);
    h.Start();
    in->QueueMidi(5, 0x403C90);
    in->QueueMidi(6, 0xFE);  // active sensing: never sent
    in->QueueMidi(127, 0x003C80);
    in->QueueMidi(128, 0x0107B0);
    h.Run(600, block);
    // Copied here because the probe's record keeps growing; the second result holds the messages
    // of both runs.
    Messages first = probe->midi;
    // Stamped before the call: sent at the call's first sample; stamped past
    // the call's end: waits for a later call.
    in->QueueMidi(2, 0x104020E0);
    // The second run covers samples 600 to 999, so stamp 700 is kept while stamp 2 above comes out
    // at 600.
    in->QueueMidi(700, 0x05C0);
    h.Run(400, block);
    return std::make_pair(first, probe->midi);
  };
  const auto ref = render(512);
  EXPECT_EQ(ref.first, (Messages{{5, 0x403C90}, {127, 0x003C80}, {128, 0x0107B0}}));
  EXPECT_EQ(
      ref.second,
      (Messages{
          {5, 0x403C90}, {127, 0x003C80}, {128, 0x0107B0}, {600, 0x104020E0}, {700, 0x05C0}}));
  for (int block : {1, 64, 100}) EXPECT_EQ(render(block), ref) << block;

  // The time floor raises early stamps; a full ring refuses and counts.
  ug_midi_in lone;
  lone.SetTimeFloor(50);
  ASSERT_TRUE(lone.QueueMidi(3, 0x90));
  // The event is popped from a copy, so it still takes a slot in the ring itself. That is why the
  // count below starts at 1.
  midi_event_fifo copy = lone.Ring();
  int32_t pos = copy.GetReadIndex();
  EXPECT_EQ(copy.Pop(pos).time_stamp, 50);
  int accepted = 1;
  while (lone.QueueMidi(60, 0x90)) ++accepted;
  // One slot stays free when the ring is full, hence one less than its size.
  EXPECT_EQ(accepted, ug_midi_in::kRingEvents - 1);
  // The single refused call that ended the loop is the one drop counted.
  EXPECT_EQ(lone.Ring().GetDroppedCount(), 1);
}

TEST(MidiOut, HandsMidiToItsDeviceAtItsSample) {
  GraphHarness h(128);
  auto* src = h.Add<ug_test_midi_source>();
  auto* out = h.Add<ug_midi_out>();
  auto* silent = h.Add<ug_midi_out>();  // no device: dropped
  h.Connect(src, 0, out, 0);
  h.Connect(src, 0, silent, 0);
  RecordingDevice device;
  out->SetDevice(&device);
  h.Start();
  // Covers the first and last samples of the 1000 run, and a neighbouring pair at 127 and 128.
  // Blocks of 77 do not line up with the 128 given to the harness.
  const Messages sent = {{0, 0x403C90}, {127, 0x403C80}, {128, 0x0140B0}, {999, 0xF8}};
  for (const auto& m : sent) src->Send(m.time, m.message);
  h.Run(1000, 77);
  EXPECT_EQ(device.got, sent);
}

TEST(MidiAdder2, MergesSourcesInTimeOrder) {
  GraphHarness h(128);
  ug_test_midi_source* src[3];
  for (auto*& s : src) s = h.Add<ug_test_midi_source>();
  auto* rec = h.Add<ug_midi_recorder>();
  for (auto* s : src) h.Connect(s, 0, rec, 1);  // the second wire brings an adder
  // Three wires reach the input but one adder serves them all; the third wire must not bring
  // another.
  EXPECT_EQ(h.adders_created, 1);
  h.Start();
  src[2]->Send(300, 0x0003C0);
  src[0]->Send(10, 0x403C90);
  src[1]->Send(10, 0x403E90);
  src[2]->Send(10, 0x404090);
  src[0]->Send(129, 0x003C80);
  src[1]->Send(128, 0x003E80);
  h.Run(512, 100);
  // Sample 300 was sent first and still comes last. The three messages at sample 10 are expected
  // in source order 0, 1, 2.
  EXPECT_EQ(rec->got, (Messages{{10, 0x403C90},
                                {10, 0x403E90},
                                {10, 0x404090},
                                {128, 0x003E80},
                                {129, 0x003C80},
                                {300, 0x0003C0}}));
}

TEST(MidiDevice, ChannelPlugIsTheInputsChannelFilter) {
  GraphHarness h(128);
  auto* src = h.Add<ug_test_midi_source>();
  auto* rec = h.Add<ug_midi_recorder>();
  h.Connect(src, 0, rec, 1);
  // This plug counts channels from 0, unlike the MIDI filter's, so "1" matches status 91.
  h.SetInput(rec, 0, "1");  // second MIDI channel
  h.Start();
  src->Send(1, 0x403C90);
  src->Send(2, 0x403C91);
  src->Send(3, 0xFA);
  h.Run(256, 64);
  EXPECT_EQ(rec->ChannelFilter(), 1);
  // 0xFA is a system message without a channel, so the filter lets it through.
  EXPECT_EQ(rec->got, (Messages{{2, 0x403C91}, {3, 0xFA}}));
}
