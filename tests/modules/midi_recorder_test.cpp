// "MIDI Recorder": the file it leaves behind, read back by an independent
// library (mido) and by "MIDI Player", and the names it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "modules/control/sequencers/ug_midi_player.h"
#include "modules/control/sequencers/ug_midi_recorder.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// The process id separates test processes running side by side and the counter separates calls
// within one process, so recordings do not share a folder.
std::string FreshFolder() {
  static int n = 0;
  const std::string folder =
      ::testing::TempDir() + "mv_recorder_" + std::to_string(getpid()) + "_" + std::to_string(n++);
  std::filesystem::create_directories(folder);
  return folder;
}

// A file that cannot be opened reads as an empty vector, so a caller has to check the size before
// it indexes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// mido's reading of a file's first track: "ticks bytes..." per message,
// ticks counted from the start.
std::vector<std::string> MidoTrack(const std::string& path) {
  const std::string script = path + ".py";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before python starts.
  std::ofstream(script) << "import sys, mido\n"
                           "f = mido.MidiFile(sys.argv[1])\n"
                           "now = 0\n"
                           "for m in f.tracks[0]:\n"
                           "    now += m.time\n"
                           "    print(now, ' '.join('%02x' % b for b in m.bytes()))\n";
  FILE* out = popen(("/usr/bin/python3 " + script + " " + path).c_str(), "r");
  std::vector<std::string> lines;
  if (!out) return lines;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, out)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  // pclose waits for python and returns its status, so a missing module or a file mido cannot
  // parse fails here, whatever lines were read.
  EXPECT_EQ(pclose(out), 0) << "python3-mido is needed (scripts/setup.sh installs it)";
  return lines;
}

// A source wired to a recorder, already started when the constructor returns. Folder, wire and
// name are set before Start because some tests look at the file or the error message without
// running the graph. The name goes in without an extension, while Path expects ".mid".
struct Recording {
  explicit Recording(const char* name = "take", double rate = 48000.0) : h(512, rate) {
    h.data_folder = FreshFolder();
    src = h.Add<ug_test_midi_source>();
    rec = h.Add<ug_midi_recorder>();
    h.Connect(src, 0, rec, ug_midi_recorder::PN_MIDI_IN);
    h.SetInput(rec, ug_midi_recorder::PN_FILE_NAME, name);
    h.Start();
  }
  std::string Path(const char* name = "take.mid") const { return h.data_folder + "/" + name; }
  GraphHarness h;
  ug_test_midi_source* src;
  ug_midi_recorder* rec;
};

TEST(MidiRecorder, MidoReadsExactlyTheEventsSentOneTickAMillisecond) {
  for (double rate : {44100.0, 48000.0}) {
    Recording r("take", rate);
    const auto at = [&](double seconds) {
      return static_cast<int64_t>(std::llround(seconds * rate));
    };
    // Messages are packed with the status in the lowest byte: 0x643C94 is status 94, note 3C,
    // velocity 64.
    r.src->Send(at(0.010), 0x643C94);   // note-on, channel 5: written on channel 1
    r.src->Send(at(0.510), 0x003C90);   // velocity 0: a note-off, velocity kept
    // At 48000 this is sample 24504, exactly 510.5 ms, yet tick 510 is expected: the half is not
    // rounded up.
    r.src->Send(at(0.5105), 0x07C2);    // program change: one data byte
    r.src->Send(at(0.6), 0xF8);         // clock: not recorded
    r.src->Send(at(0.7), 0x40D0);       // channel pressure
    // The gap from tick 700 is 129550, above the 16383 that two variable-length bytes can hold, so
    // this delta needs three.
    r.src->Send(at(130.25), 0x4001B3);  // more than two minutes on
    r.h.Run(at(131.0), 4096);
    r.rec->Close();
    const auto bytes = ReadBytes(r.Path());
    // Track data starts at byte 24, after a 16-byte header chunk and the track chunk's 4-byte tag
    // and 4-byte length.
    ASSERT_GE(bytes.size(), 24u);
    // The last two bytes are the time base in SMPTE form: 0xE7 is -25, for 25 frames a second, and
    // 0x28 is 40 ticks a frame, so 25 * 40 = 1000 ticks a second.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14),
              (std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28}));
    const uint32_t track = bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23];
    EXPECT_EQ(track, bytes.size() - 24);
    // Two notes 500 ms apart: delta 500 is 0x83 0x74.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.begin() + 30),
              (std::vector<uint8_t>{0x83, 0x74}));
    EXPECT_EQ(MidoTrack(r.Path()),
              (std::vector<std::string>{"10 90 3c 64", "510 80 3c 00", "510 c0 07", "700 d0 40",
                                        "130250 b0 01 40"}))
        << rate;
  }
}

TEST(MidiRecorder, AnEngineStoppedAtOnceLeavesAValidEmptyFile) {
  Recording r;
  // Before close the file already reads as an empty song.
  EXPECT_EQ(MidoTrack(r.Path()), std::vector<std::string>{});
  r.rec->Close();
  EXPECT_EQ(ReadBytes(r.Path()).size(), 24u);
  EXPECT_EQ(MidoTrack(r.Path()), std::vector<std::string>{});
}

TEST(MidiRecorder, TheMidiPlayerPlaysWhatItRecorded) {
  Recording r("loop", 44100.0);
  // At 44100, 441 samples are exactly 10 ms and 44541 are 1010 ms. Both fall on whole ticks, so
  // the times can come back unchanged.
  r.src->Send(441, 0x643C90);
  r.src->Send(44100 + 441, 0x003C90);
  r.h.Run(50000, 512);
  r.rec->Close();

  GraphHarness h(512, 44100.0);
  h.data_folder = r.h.data_folder;
  auto* player = h.Add<ug_midi_player>();
  h.SetInput(player, ug_midi_player::PN_FILE_NAME, "loop");
  auto* probe = h.Probe(player, ug_midi_player::PN_MIDI_OUT);
  h.Start();
  h.Run(60000, 512);
  std::vector<MidiRecord> notes;
  // System messages, status F0 and up, are left out of the comparison.
  for (const auto& m : probe->midi)
    if ((m.message & 0xF0) < 0xF0) notes.push_back(m);
  EXPECT_EQ(notes, (std::vector<MidiRecord>{{441, 0x643C90}, {44100 + 441, 0x003C80}}));
  EXPECT_TRUE(h.messages.empty());
}

TEST(MidiRecorder, NamesOutsideTheDefaultFolderAreRefused) {
  for (const char* name : {"../escape", "/tmp/absolute", ""}) {
    Recording r(name);
    ASSERT_EQ(r.h.messages.size(), 1u) << name;
    EXPECT_NE(r.h.messages[0].find(" : File open error : "), std::string::npos) << r.h.messages[0];
    EXPECT_TRUE(r.h.Master().IsHalted());
    r.rec->Close();
    // Checked after Close, so a file written only at closing would be noticed too.
    EXPECT_FALSE(std::filesystem::exists(r.h.data_folder + "/../escape.mid"));
  }
  // A path inside the name: only its last part, in the default folder.
  Recording r("sub/dir/take");
  EXPECT_TRUE(r.h.messages.empty());
  r.rec->Close();
  EXPECT_TRUE(std::filesystem::exists(r.Path("take.mid")));
}

}  // namespace
