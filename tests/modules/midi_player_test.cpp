// "MIDI Player": the messages and sample times a host would see on its MIDI
// output, for files built byte by byte and for files written by an
// independent library (mido), at several sample rates and block sizes.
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
#include "support/graph_harness.h"
#include "tools/midi_bytes.h"

using namespace mvtest;

namespace {

constexpr uint32_t kClock = 0xF8, kStart = 0xFA, kStop = 0xFC;

// A file in a data folder of its own, where the harness resolves names.
void WriteDataFile(GraphHarness& h, const std::string& name, const Bytes& bytes) {
  static int folders = 0;
  h.data_folder = ::testing::TempDir() + "mv_player_" + std::to_string(getpid()) + "_" +
                  std::to_string(folders++);
  std::filesystem::create_directories(h.data_folder);
  std::ofstream(h.data_folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct Player {
  explicit Player(const Bytes& file, double rate = 44100.0, const char* tempo_volts = "12",
                  bool loop = false, bool ignore_tempo = false)
      : h(512, rate) {
    WriteDataFile(h, "song.mid", file);
    player = h.Add<ug_midi_player>();
    h.SetInput(player, ug_midi_player::PN_FILE_NAME, "song");
    h.SetInput(player, ug_midi_player::PN_TEMPO, tempo_volts);
    h.SetInput(player, ug_midi_player::PN_LOOP, loop ? "1" : "0");
    h.SetInput(player, ug_midi_player::PN_IGNORE_TEMPO, ignore_tempo ? "1" : "0");
    probe = h.Probe(player, ug_midi_player::PN_MIDI_OUT);
    h.Start();
  }
  std::vector<MidiRecord> Notes() const {
    std::vector<MidiRecord> out;
    for (const auto& m : probe->midi)
      if ((m.message & 0xF0) < 0xF0) out.push_back(m);
    return out;
  }
  std::vector<int64_t> TimesOf(uint32_t message) const {
    std::vector<int64_t> out;
    for (const auto& m : probe->midi)
      if (m.message == message) out.push_back(m.time);
    return out;
  }
  GraphHarness h;
  ug_midi_player* player;
  ug_probe* probe;
};

uint32_t Packed(uint8_t s, uint8_t d1, uint8_t d2 = 0) { return s | d1 << 8 | d2 << 16; }

// The sample of a tick at a constant tempo, as a host would place it.
int64_t SampleOf(uint64_t tick, double rate, double bpm, int division) {
  return static_cast<int64_t>(
      std::floor(static_cast<double>(tick) * rate * 60.0 / (bpm * division) + 1e-9));
}

TEST(MidiPlayer, Format1TracksPlayMergedAtSampleExactTimes) {
  // Tempo track, then two note tracks interleaving; running status in one.
  const Bytes file =
      concat({header(1, 3, 96), track({{0, tempo(500'000)}}),
              track({{0, {0x90, 60, 100}}, {96, {60, 0}}, {96, {0x90, 64, 90}}, {48, {64, 0}}}),
              track({{48, {0x91, 67, 80}}, {100, {0x81, 67, 0}}})});
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (int block : {512, 7}) {
      Player p(file, rate);
      p.h.Run(static_cast<int64_t>(rate * 2), block);
      const std::vector<MidiRecord> want = {
          {SampleOf(0, rate, 120, 96), Packed(0x90, 60, 100)},
          {SampleOf(48, rate, 120, 96), Packed(0x91, 67, 80)},
          {SampleOf(96, rate, 120, 96), Packed(0x90, 60, 0)},
          {SampleOf(148, rate, 120, 96), Packed(0x81, 67, 0)},
          {SampleOf(192, rate, 120, 96), Packed(0x90, 64, 90)},
          {SampleOf(240, rate, 120, 96), Packed(0x90, 64, 0)},
      };
      EXPECT_EQ(p.Notes(), want) << rate << " Hz, block " << block;
      // 24 clocks per quarter: one every 4 ticks of division 96, from tick 0.
      const auto clocks = p.TimesOf(kClock);
      ASSERT_GE(clocks.size(), 61u);
      for (size_t k = 0; k < 61; ++k) EXPECT_EQ(clocks[k], SampleOf(4 * k, rate, 120, 96)) << k;
      // Start follows the first step at sample 0.
      EXPECT_EQ(p.TimesOf(kStart), std::vector<int64_t>{0});
    }
  }
}

TEST(MidiPlayer, TempoFromInputAndFileEvents) {
  const Bytes file =
      concat({header(0, 1, 480), track({{0, {0x90, 60, 1}},
                                        {480, tempo(600'000)},  // 100 bpm from beat 1
                                        {0, {0x90, 61, 1}},
                                        {480, {0x90, 62, 1}}})});
  struct Case {
    const char* volts;
    bool ignore;
    double first_bpm, second_bpm;
  };
  const Case cases[] = {
      {"12", false, 120, 100},  // 12 V is 120 bpm until the file says otherwise
      {"12", true, 120, 120},   // the file's tempo is ignored
      {"40", true, 300, 300},   // above 30 V: 300 bpm
      {"0.5", true, 10, 10},    // below 1 V: 10 bpm
  };
  for (const Case& c : cases) {
    Player p(file, 44100.0, c.volts, false, c.ignore);
    p.h.Run(44100 * 13, 4096);
    const auto notes = p.Notes();
    ASSERT_EQ(notes.size(), 3u) << c.volts;
    const int64_t beat1 = SampleOf(480, 44100, c.first_bpm, 480);
    EXPECT_EQ(notes[1].time, beat1) << c.volts;
    EXPECT_EQ(notes[2].time, beat1 + SampleOf(480, 44100, c.second_bpm, 480)) << c.volts;
  }
}

TEST(MidiPlayer, LongSongsDoNotDrift) {
  // An odd tempo (samples per tick not a whole number): the 600th quarter
  // note still lands on the sample its tick gives.
  const Bytes file =
      concat({header(0, 1, 96), track({{0, tempo(461'538)}, {96 * 600, {0x90, 60, 1}}})});
  Player p(file, 44100.0);
  p.h.Run(44100 * 300, 4096);
  const auto notes = p.Notes();
  ASSERT_EQ(notes.size(), 1u);
  const double seconds = 600 * 0.461538;
  EXPECT_NEAR(static_cast<double>(notes[0].time), seconds * 44100.0, 1.0);
}

TEST(MidiPlayer, EndStopsOrLoops) {
  const Bytes file = concat({header(0, 1, 96), track({{0, {0x90, 60, 1}}, {96, {0x80, 60, 0}}})});
  const int64_t end = SampleOf(96, 44100, 120, 96);
  {
    Player p(file);
    p.h.Run(end + 22050 - 1, 64);
    EXPECT_EQ(p.TimesOf(kStop), std::vector<int64_t>{end});
    EXPECT_FALSE(p.h.Master().IsHalted());
    p.h.Run(64, 64);  // half a second after the stop the engine halts
    EXPECT_TRUE(p.h.Master().IsHalted());
  }
  {
    Player p(file, 44100.0, "12", true);
    p.h.Run(3 * end + 10, 64);
    EXPECT_TRUE(p.TimesOf(kStop).empty());
    // The song restarts at once: its first note-on shares the sample of the
    // last note-off.
    EXPECT_EQ(p.TimesOf(Packed(0x90, 60, 1)), (std::vector<int64_t>{0, end, 2 * end, 3 * end}));
    EXPECT_FALSE(p.h.Master().IsHalted());
  }
}

Bytes TrackPastTheEnd() {
  Bytes b = concat({header(0, 1, 96), track({{0, {0x90, 60, 1}}})});
  b[21] = 0x7F;  // track length beyond the file
  return b;
}

TEST(MidiPlayer, BadFilesAreReportedAndPlayNothing) {
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
    bool halts;
  };
  const Case cases[] = {
      {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0},
       " : This is NOT a Standard MIDI File", true},
      {"track past the end", TrackPastTheEnd(), "runs past the end of the file", false},
      {"running status at the start", concat({header(0, 1, 96), track({{0, {60, 1}}})}),
       "data byte without a running status", false},
      {"endless sysex",
       concat({header(0, 1, 96), chunk("MTrk", {0, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2})}),
       "truncated sysex data", false},
  };
  for (const Case& c : cases) {
    Player p(c.file);
    p.h.Run(44100, 512);
    EXPECT_TRUE(p.probe->midi.empty()) << c.what;
    ASSERT_EQ(p.h.messages.size(), 1u) << c.what;
    EXPECT_NE(p.h.messages[0].find(c.message), std::string::npos)
        << c.what << ": " << p.h.messages[0];
    EXPECT_EQ(p.h.Master().IsHalted(), c.halts) << c.what;
  }
  GraphHarness h;
  auto* player = h.Add<ug_midi_player>();
  h.SetInput(player, ug_midi_player::PN_FILE_NAME, "missing");
  h.Start();
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_TRUE(h.messages[0].ends_with(
      " : Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: missing"))
      << h.messages[0];
  EXPECT_FALSE(h.Master().IsHalted());
}

// Chunks that are not tracks are skipped; the user is told once per file
// and the tracks play as if they were not there.
TEST(MidiPlayer, UnknownChunksAreSkippedWithOneNotePerFile) {
  const Bytes notes = track({{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}});
  const Bytes plain = concat({header(0, 1, 96), notes});
  const Bytes odd = concat(
      {header(0, 1, 96), chunk("XFIH", {1, 2, 3}), notes, chunk("XFKM", {4}), chunk("junk", {})});
  Player reference(plain);
  reference.h.Run(44100, 512);
  ASSERT_TRUE(reference.h.messages.empty());
  Player p(odd);
  p.h.Run(44100, 512);
  ASSERT_EQ(p.h.messages.size(), 1u);
  EXPECT_TRUE(p.h.messages[0].ends_with(" : We've hit (and skipped over) an UNKNOWN CHUNK\n"))
      << p.h.messages[0];
  EXPECT_EQ(p.probe->midi.size(), reference.probe->midi.size());
  EXPECT_EQ(p.Notes().size(), 2u);
  for (size_t i = 0; i < p.probe->midi.size() && i < reference.probe->midi.size(); ++i) {
    EXPECT_EQ(p.probe->midi[i].time, reference.probe->midi[i].time) << i;
    EXPECT_EQ(p.probe->midi[i].message, reference.probe->midi[i].message) << i;
  }
}

TEST(MidiPlayer, FilesWithoutLengthOrTracksEndAtOnceEvenInLoopMode) {
  const Bytes no_tracks = header(1, 0, 96);
  const Bytes all_at_zero = concat({header(0, 1, 96), track({{0, {0x90, 60, 1}}})});
  for (const Bytes& file : {no_tracks, all_at_zero}) {
    Player p(file, 44100.0, "12", true);
    p.h.Run(44100, 512);
    EXPECT_EQ(p.TimesOf(kStop), std::vector<int64_t>{0});
    EXPECT_TRUE(p.h.Master().IsHalted());
  }
}

TEST(MidiPlayer, HugeDeltaTimesAndTempoExtremesStayInRange) {
  // The longest delta (28 bits) and a tempo of 0xFFFFFF microseconds (about
  // 3.6 bpm, held at 10) schedule far ahead without overflow; nothing but the
  // first note plays within a minute.
  const Bytes file =
      concat({header(0, 1, 24),
              track({{0, tempo(0xFFFFFF)}, {0, {0x90, 60, 1}}, {0x0FFFFFFF, {0x80, 60, 0}}})});
  Player p(file);
  p.h.Run(44100 * 60, 4096);
  EXPECT_EQ(p.Notes(), (std::vector<MidiRecord>{{0, Packed(0x90, 60, 1)}}));
  // Division 24 at 10 bpm: one clock per tick, 4 per second.
  EXPECT_EQ(p.TimesOf(kClock).size(), 240u);
}

// Runs a python3 script (with mido) that writes a MIDI file to argv[1];
// returns what it printed and the file's bytes.
std::pair<std::string, Bytes> RunMido(const std::string& name, const std::string& script) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + name + "_" + std::to_string(getpid()) + ".mid";
  const std::string script_path = dir + name + "_" + std::to_string(getpid()) + ".py";
  std::ofstream(script_path) << script;
  const std::string command = "/usr/bin/python3 " + script_path + " " + path;
  std::string listing;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out)) listing += buffer;
    EXPECT_EQ(pclose(out), 0) << "python3-mido is needed (scripts/setup.sh installs it)";
  }
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(path.c_str());
  std::remove(script_path.c_str());
  return {listing, file};
}

TEST(MidiPlayer, TheSongEndsWhereItsLongestTrackEnds) {
  // Format 0, division 96: a note of one beat in a bar of four (end of track
  // at tick 384). mido prints the song's length in seconds.
  const auto [bar_length, bar] =
      RunMido("mv_mido_bar",
              "import sys, mido\n"
              "f = mido.MidiFile(type=0, ticks_per_beat=96)\n"
              "t = mido.MidiTrack(); f.tracks.append(t)\n"
              "t.append(mido.Message('note_on', note=60, velocity=1, time=0))\n"
              "t.append(mido.Message('note_off', note=60, velocity=0, time=96))\n"
              "t.append(mido.MetaMessage('end_of_track', time=288))\n"
              "f.save(sys.argv[1])\n"
              "print('%.9f' % mido.MidiFile(sys.argv[1]).length)\n");
  const int64_t end = static_cast<int64_t>(std::floor(std::stod(bar_length) * 44100.0 + 1e-6));
  EXPECT_EQ(end, 88200);
  {
    Player p(bar);
    p.h.Run(end + 22050 - 1, 64);
    EXPECT_EQ(p.TimesOf(kStop), std::vector<int64_t>{end});
    EXPECT_EQ(p.TimesOf(Packed(0x80, 60, 0)), std::vector<int64_t>{22050});
    EXPECT_FALSE(p.h.Master().IsHalted());
    p.h.Run(64, 64);
    EXPECT_TRUE(p.h.Master().IsHalted());
  }
  {
    Player p(bar, 44100.0, "12", true);
    p.h.Run(2 * end + 10, 64);
    EXPECT_EQ(p.TimesOf(Packed(0x90, 60, 1)), (std::vector<int64_t>{0, end, 2 * end}));
    EXPECT_TRUE(p.TimesOf(kStop).empty());
    // 24 clocks per quarter note, one per tick grid step, none twice at the
    // loop point.
    const auto clocks = p.TimesOf(kClock);
    ASSERT_EQ(clocks.size(), 2u * 96 + 1);
    for (size_t i = 0; i < clocks.size(); ++i)
      EXPECT_EQ(clocks[i], SampleOf(4 * i, 44100, 120, 96)) << i;
  }
  // Format 1: the tempo track (two tempos) ends at tick 1536, the note
  // tracks at 1135.
  const auto [song_length, song] =
      RunMido("mv_mido_tracks",
              "import sys, mido\n"
              "f = mido.MidiFile(type=1, ticks_per_beat=384)\n"
              "t0 = mido.MidiTrack(); f.tracks.append(t0)\n"
              "t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "t0.append(mido.MetaMessage('set_tempo', tempo=400000, time=768))\n"
              "t0.append(mido.MetaMessage('end_of_track', time=768))\n"
              "for ch in (0, 1):\n"
              "    t = mido.MidiTrack(); f.tracks.append(t)\n"
              "    t.append(mido.Message('note_on', channel=ch, note=64, velocity=90, time=100))\n"
              "    t.append(mido.Message('note_off', channel=ch, note=64, velocity=0, time=1035))\n"
              "f.save(sys.argv[1])\n"
              "print('%.9f' % mido.MidiFile(sys.argv[1]).length)\n");
  for (double rate : {44100.0, 48000.0}) {
    const int64_t song_end = static_cast<int64_t>(std::floor(std::stod(song_length) * rate + 1e-6));
    Player p(song, rate);
    p.h.Run(song_end + 1000, 100);
    EXPECT_EQ(p.TimesOf(kStop), std::vector<int64_t>{song_end}) << rate;
  }
}

// A file written by mido, and mido's own reading of its times.
TEST(MidiPlayer, PlaysFilesWrittenByMidoAtTheTimesMidoReads) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "mv_mido_song.mid";
  const std::string script =
      "import sys, mido\n"
      "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
      "t0 = mido.MidiTrack(); f.tracks.append(t0)\n"
      "t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
      "t0.append(mido.MetaMessage('set_tempo', tempo=750000, time=960))\n"
      "t1 = mido.MidiTrack(); f.tracks.append(t1)\n"
      "for i in range(12):\n"
      "    t1.append(mido.Message('note_on', channel=2, note=60+i, velocity=64+i, time=0 if i == 0 "
      "else 120))\n"
      "    t1.append(mido.Message('note_off', channel=2, note=60+i, velocity=0, time=120))\n"
      "t1.append(mido.Message('program_change', channel=2, program=7, time=33))\n"
      "t1.append(mido.Message('control_change', channel=2, control=7, value=99, time=0))\n"
      "f.save(sys.argv[1])\n"
      "now = 0.0\n"
      "for m in mido.MidiFile(sys.argv[1]):\n"
      "    now += m.time\n"
      "    if not m.is_meta:\n"
      "        b = m.bytes(); b += [0] * (3 - len(b))\n"
      "        print('%.9f %d' % (now, b[0] | b[1] << 8 | b[2] << 16))\n";
  const std::string script_path = dir + "mv_mido_song.py";
  std::ofstream(script_path) << script;
  const std::string command = "/usr/bin/python3 " + script_path + " " + path;
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string listing;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, out)) listing += buffer;
  ASSERT_EQ(pclose(out), 0) << "python3-mido is needed (scripts/setup.sh installs it)";
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  for (double rate : {44100.0, 48000.0, 96000.0}) {
    Player p(file, rate);
    p.h.Run(static_cast<int64_t>(rate * 6), 333);
    const auto notes = p.Notes();
    std::istringstream lines(listing);
    double seconds;
    uint32_t message;
    size_t i = 0;
    for (; lines >> seconds >> message; ++i) {
      ASSERT_LT(i, notes.size()) << rate;
      EXPECT_EQ(notes[i].message, message) << rate << " #" << i;
      EXPECT_EQ(notes[i].time, static_cast<int64_t>(std::floor(seconds * rate + 1e-6)))
          << rate << " #" << i;
    }
    EXPECT_EQ(i, 26u);
    EXPECT_EQ(notes.size(), i);
  }
}

}  // namespace
