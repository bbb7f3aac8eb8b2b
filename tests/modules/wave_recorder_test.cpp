// The recorder as the files it leaves show it: read back by sox and by
// Python's wave module, samples equal to what the patch produced, a
// complete file however early the engine stops, and names that cannot leave
// the default folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "module_test_util.h"
#include "modules/sources/samples/ug_wave_out.h"
#include "platform/win/process_start.h"
#include "support/graph_harness.h"
#include "support/process_runner.h"

using namespace mvtest;

namespace {

// Runs a recorder inside a small engine graph, then judges it by the files on disk, the messages
// it raised and whether the engine halted. Most tests go through Record, which also returns what
// probes saw at the sources, so expected samples come from the same run. The fixture empties a
// folder of its own before a test and gives the recorder a "data" folder inside it, so a name that
// climbs one level up still lands where the test can see it. The enumerators are passed as plug
// numbers, so their order matters.
enum { PN_LEFT, PN_RIGHT, PN_FILE_NAME, PN_FORMAT, PN_TIME_LIMIT, PN_PLAY_WAVEFILE };

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they index.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The top byte is widened before its shift, as a byte of 128 or more shifted by 24 would not fit
// an int. Bytes 44 AC 00 00 (hex) give 44100. The caller makes sure that four bytes exist at `at`.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class WaveRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; tests within one process
    // share the path, hence the removal first.
    folder_ = testing::TempDir() + "wave_recorder_" + std::to_string(::getpid());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ + "/data");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Data(const std::string& name) const { return folder_ + "/data/" + name; }

  static ProcessResult Run(std::vector<std::string> argv) { return runProcess(argv); }
  // sox's decoding as interleaved floats.
  std::vector<float> SoxFloats(const std::string& path) {
    const std::string raw = folder_ + "/decoded.f32";
    const ProcessResult r = Run({"/usr/bin/sox", path, "-t", "f32", raw});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> bytes = ReadAll(raw);
    // A failed decode has already been recorded by the EXPECT above; the size check in the caller
    // then stops the test.
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
  std::string SoxInfo(const std::string& path, const char* what) {
    const ProcessResult r = Run({"/usr/bin/sox", "--i", what, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  }

  std::string folder_;
};

// Records `samples` of the test signal (and two steps on the right when
// stereo); returns what the patch sent to each input.
struct Take {
  // `right` stays empty for a mono take.
  std::vector<float> left, right;
  std::vector<std::string> messages;
  bool halted = false;
};

// `seconds` is the recorder's own limit and `samples` the length of the run, so a take can end by
// either. With `close` false the recorder is finished only by the harness being destroyed on
// return.
Take Record(const std::string& folder, const char* name, int format, bool stereo, double seconds,
            int64_t samples, bool close = true, bool play = false) {
  GraphHarness h(512, 44100.0);
  h.data_folder = folder;
  auto* src = h.Add<ug_test_signal>();
  auto* rec = h.Add<ug_wave_recorder>();
  h.Connect(src, 0, rec, PN_LEFT);
  // The probe listens at the source, not at the recorder, so the file is compared with what was
  // sent.
  auto* left = h.Probe(src, 0);
  ug_probe* right = nullptr;
  if (stereo) {
    auto* steps = h.Add<ug_test_steps>();
    steps->initial_steps = {{0, 0.3f}, {5000, -0.7f}};
    h.Connect(steps, 0, rec, PN_RIGHT);
    right = h.Probe(steps, 0);
  }
  // An unwired "Right" makes a mono file.
  SetDefaults(h, rec, {PN_RIGHT});
  h.SetInput(rec, PN_FILE_NAME, name);
  h.SetInput(rec, PN_FORMAT, std::to_string(format).c_str());
  h.SetInput(rec, PN_TIME_LIMIT, std::to_string(seconds).c_str());
  if (play) h.SetInput(rec, PN_PLAY_WAVEFILE, "1");
  h.Start();
  h.Run(samples, 441);
  Take take;
  // Read before Close, so it tells what the run itself did.
  take.halted = h.Master().IsHalted();
  if (close) rec->Close();
  // Copied out because the take outlives the harness.
  take.left = left->samples;
  if (right) take.right = right->samples;
  take.messages = h.messages;
  return take;
}

TEST_F(WaveRecorder, FloatStereoHoldsExactlyWhatThePatchMade) {
  // 0.25 s at 44100 Hz is 11025 samples, just the length of the run, so the limit is met on the
  // last one.
  const Take take = Record(Data(""), "take", ug_wave_out::kFormatFloat, true, 0.25, 11025);
  EXPECT_TRUE(take.halted);  // the set length was reached
  EXPECT_TRUE(take.messages.empty());
  const std::string path = Data("take.wav");
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_EQ(SoxInfo(path, "-c"), "2");
  EXPECT_EQ(SoxInfo(path, "-r"), "44100");
  EXPECT_EQ(SoxInfo(path, "-s"), "11025");
  EXPECT_EQ(SoxInfo(path, "-e"), "Floating Point PCM");
  const std::vector<float> got = SoxFloats(path);
  ASSERT_EQ(got.size(), 2u * 11025u);
  for (size_t i = 0; i < 11025; ++i) {
    // Exact equality holds because float samples are stored without scaling or rounding. Frames
    // are interleaved: left at 2i, right at 2i + 1.
    ASSERT_EQ(got[2 * i], take.left[i]) << i;
    ASSERT_EQ(got[2 * i + 1], take.right[i]) << i;
  }
  const std::vector<uint8_t> file = ReadAll(path);
  // A 44-byte header, then 8 bytes a frame (two channels of 4): 88244 in all. The size at offset 4
  // leaves out the first 8 bytes, giving 88236.
  EXPECT_EQ(file.size(), 44u + 11025u * 8u);
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_EQ(file[20], 3);   // format tag: float
  EXPECT_EQ(file[34], 32);  // bits per sample
}

TEST_F(WaveRecorder, SixteenBitMonoIsRoundedAndReadByPythonsWave) {
  // The name already ends in .wav and gets no second extension.
  const Take take = Record(Data(""), "mono.wav", ug_wave_out::kFormat16Bit, false, 4.0, 5000);
  EXPECT_FALSE(take.halted);  // stopped before the set length
  const std::string path = Data("mono.wav");
  const ProcessResult py =
      Run({"/usr/bin/python3", "-c",
           "import sys, wave\n"
           "w = wave.open(sys.argv[1])\n"
           "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n",
           path});
  ASSERT_EQ(py.exitCode, 0) << py.err;
  EXPECT_EQ(py.out, "1 2 44100 5000\n");
  const std::vector<uint8_t> file = ReadAll(path);
  ASSERT_EQ(file.size(), 44u + 2u * 5000u);
  for (size_t i = 0; i < 5000; ++i) {
    // The cast to 16 bits brings the sign back: bytes 00 E0 (hex) make 57344, which becomes -8192.
    const auto stored = static_cast<int16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8);
    // This matches only while the test signal stays within the clip limit of ±0.999.
    ASSERT_EQ(stored, std::lrint(take.left[i] * 32768.0f)) << i;
  }
}

// 16-bit samples are held to ±0.999 of full scale before rounding.
TEST_F(WaveRecorder, SixteenBitClipsAtPointNineNineNine) {
  GraphHarness h(512, 44100.0);
  h.data_folder = Data("");
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{0, 1.0f}, {1, -1.0f}, {2, 0.5f}, {3, 7.0f}, {4, -0.25f}, {5, 0.0f}};
  auto* rec = h.Add<ug_wave_recorder>();
  h.Connect(steps, 0, rec, PN_LEFT);
  SetDefaults(h, rec, {PN_RIGHT});
  h.SetInput(rec, PN_FILE_NAME, "clip");
  h.Start();
  h.Run(6, 6);
  rec->Close();
  const std::vector<uint8_t> file = ReadAll(Data("clip.wav"));
  // No format was set, so the two bytes per sample also pin down the default of 16 bits.
  ASSERT_EQ(file.size(), 44u + 12u);
  // 0.999 * 32768 = 32735.2, so 1.0 and 7.0 both end at 32735; 0.5 lies inside the limit and gives
  // 16384.
  const int16_t expected[] = {32735, -32735, 16384, 32735, -8192, 0};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<int16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8), expected[i]) << i;
  }
}

// Torn down without Close (a host that quits mid-take): the file is still
// complete, its header counting every sample, under its final name.
TEST_F(WaveRecorder, FileIsCompleteWhenTheEngineGoesAwayEarly) {
  // 3001 is a multiple of neither 441 nor 512, so a lost partial block at the end would show in
  // the counts.
  const Take take = Record(Data(""), "cut", ug_wave_out::kFormat16Bit, true, 10.0, 3001, false);
  const std::string path = Data("cut.wav");
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_EQ(SoxInfo(path, "-s"), "3001");
  const std::vector<uint8_t> file = ReadAll(path);
  EXPECT_EQ(Le32(file, 40), 3001u * 4u);
  EXPECT_EQ(Le32(file, 4), 36u + 3001u * 4u);
}

// A recording that cannot take its name is kept under its temporary one.
TEST_F(WaveRecorder, ARecordingThatCannotTakeItsNameIsKept) {
  // A directory with something in it holds the final name, so the finished file cannot be renamed
  // onto it.
  std::filesystem::create_directories(Data("taken.wav/inside"));
  const Take take = Record(Data(""), "taken", ug_wave_out::kFormat16Bit, false, 1.0, 1000);
  ASSERT_EQ(take.messages.size(), 1u);
  EXPECT_NE(take.messages[0].find("the recording is kept in " + Data("taken.wav.part")),
            std::string::npos)
      << take.messages[0];
  const std::vector<uint8_t> file = ReadAll(Data("taken.wav.part"));
  ASSERT_EQ(file.size(), 44u + 1000u * 2u);
  EXPECT_EQ(Le32(file, 40), 1000u * 2u);
  EXPECT_TRUE(std::filesystem::is_directory(Data("taken.wav/inside")));
}

// Names from a document cannot write outside the default folder.
TEST_F(WaveRecorder, NamesThatLeaveTheFolderAreRefused) {
  // A parent step, an absolute path, a climb hidden behind a subfolder, and a drive letter.
  for (const char* name : {"../escape", "/tmp/escape.wav", "sub/../../escape", "C:\\escape"}) {
    const Take take = Record(Data(""), name, ug_wave_out::kFormat16Bit, false, 1.0, 1000);
    ASSERT_EQ(take.messages.size(), 1u) << name;
    EXPECT_TRUE(take.messages[0].ends_with(std::string(" : File open error : ") + name))
        << take.messages[0];
    // The limit of 1 s is 44100 samples and only 1000 were run, so the halt comes from the
    // refusal.
    EXPECT_TRUE(take.halted) << name;
  }
  // Both "../escape" and "sub/../../escape" would resolve to this path.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/escape.wav"));
  // Not even a temporary .part file may remain from a refused name.
  EXPECT_TRUE(std::filesystem::is_empty(Data("")));
  // A folder part is dropped: the file lands in the default folder.
  Record(Data(""), "renders\\take", ug_wave_out::kFormat16Bit, false, 1.0, 100);
  EXPECT_TRUE(std::filesystem::exists(Data("take.wav")));
}

// "Play Wavefile": the sound player gets the finished file (header and
// all) once; a player that cannot start is reported.
TEST_F(WaveRecorder, PlayWavefilePlaysTheFinishedFile) {
  const std::string player = folder_ + "/player.sh";
  {
    // The inner scope closes the script, so it is flushed and no longer open for writing when it
    // is started.
    std::ofstream script(player);
    // The copy gets its final name only when complete, so the wait below cannot see half a file.
    script << "#!/bin/sh\ncat \"$1\" >> \"" << folder_ << "/played.part\"\n"
           << "mv \"" << folder_ << "/played.part\" \"" << folder_ << "/played.wav\"\n";
  }
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  SetSoundPlayerProgram(player);
  const Take take =
      Record(Data(""), "heard", ug_wave_out::kFormat16Bit, false, 0.1, 4410, true, true);
  EXPECT_TRUE(take.messages.empty());
  const std::string played = folder_ + "/played.wav";
  // The player is a separate process that may finish after Record returns; this waits up to 500 *
  // 10 ms = 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(played); ++i) usleep(10000);
  EXPECT_EQ(ReadAll(played), ReadAll(Data("heard.wav")));
  // Two missing files would also compare equal above; the size rules that out.
  EXPECT_EQ(ReadAll(played).size(), 44u + 2u * 4410u);

  SetSoundPlayerProgram(folder_ + "/no_player");
  const Take refused =
      Record(Data(""), "unheard", ug_wave_out::kFormat16Bit, false, 0.1, 4410, true, true);
  // The setting outlives a take, so it is put back before the ASSERT, which could leave the test
  // early.
  SetSoundPlayerProgram("aplay");
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_NE(
      refused.messages[0].find(" : Can't play \"" + Data("unheard.wav") + "\": no sound player"),
      std::string::npos)
      << refused.messages[0];
  // A player that fails to start does not cost the recording.
  EXPECT_TRUE(std::filesystem::exists(Data("unheard.wav")));
}

TEST_F(WaveRecorder, FileNameChangeWhileRunningAsksForARestart) {
  GraphHarness h(512, 44100.0);
  h.data_folder = Data("");
  auto* rec = h.Add<ug_wave_recorder>();
  SetDefaults(h, rec, {PN_RIGHT});
  h.SetInput(rec, PN_FILE_NAME, "first");
  h.Start();
  h.Run(1000, 100);
  h.SetInput(rec, PN_FILE_NAME, "second");
  h.Run(1000, 100);
  rec->Close();
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_TRUE(h.messages[0].ends_with(" : For change to take effect, Restart sound"));
  // Both runs, 2000 samples in all, go on into the first file; the new name takes no effect during
  // the take.
  EXPECT_EQ(ReadAll(Data("first.wav")).size(), 44u + 2u * 2000u);
  EXPECT_FALSE(std::filesystem::exists(Data("second.wav")));
}

}  // namespace
