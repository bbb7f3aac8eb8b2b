// The built mvhost program against real VST 2 plug-ins from Debian's
// dpf-plugins-vst: a synth plays the pitch of its note, at the note's
// sample, the same at every block size; an effect keeps a sine's
// frequency; bad plug-ins, MIDI files and WAVE files end with a message.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "support/audio_analysis.h"
#include "support/process_runner.h"
#include "tools/midi_bytes.h"
#include "tools/mvhost/wav_file.h"

namespace {

namespace fs = std::filesystem;
using mvtest::ProcessResult;
using mvtest::runProcess;

const std::string kMvhost = std::string(MV_BINARY_DIR) + "/tools/mvhost/mvhost";
const std::string kKars = "/usr/lib/vst/Kars-vst.so";
const std::string kEq = "/usr/lib/vst/3BandEQ-vst.so";

// The arguments come without the program's path, which is put in front here on the function's own
// copy. The function shares its name with the mvhost namespace; that works because a name before
// :: is looked up among namespaces and types, so mvhost::readWav still reaches the namespace.
ProcessResult mvhost(std::vector<std::string> args) {
  args.insert(args.begin(), kMvhost);
  return runProcess(args);
}

class MvhostRun : public ::testing::Test {
 protected:
  // mkdtemp writes the unique suffix over the X characters in place, so the name has to be a
  // writable array and not a pointer to a literal.
  void SetUp() override {
    char name[] = "/tmp/mvhost_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  static mvhost::AudioBuffer readOutput(const std::string& file) {
    return mvhost::readWav(mvhost::readFileBytes(file, 1u << 30));
  }

  void needPlugins() {
    if (!fs::exists(kKars) || !fs::exists(kEq)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  }

  fs::path dir;
};

// Returns an index into the interleaved samples, which equals a frame number for mono output such
// as that of Kars. The comparison with zero is exact, so the synth must be fully silent before its
// note. An all-silent buffer gives its size, which then fails the callers' comparison with the
// expected onset.
std::size_t firstSound(const std::vector<float>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0.0f) return i;
  }
  return samples.size();
}

TEST_F(MvhostRun, SynthPlaysThePitchOfTheNote) {
  needPlugins();
  // Equal temperament around key 69 at 440 Hz: key 57 is an octave lower at 220 Hz, and key 76 is
  // seven semitones higher, 440 * 2^(7/12) = 659.255 Hz.
  const std::pair<int, double> notes[] = {{69, 440.0}, {57, 220.0}, {76, 659.255}};
  for (auto [key, hz] : notes) {
    std::string out = path("kars" + std::to_string(key) + ".wav");
    auto r = mvhost({kKars, "--notes", std::to_string(key) + ":0:0.8:100", "--seconds", "1",
                     "--out", out, "--stats"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The newline belongs to the match: without it 441000 frames would pass too.
    EXPECT_NE(r.out.find("frames: 44100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channels: 1\n"), std::string::npos) << r.out;
    auto audio = readOutput(out);
    ASSERT_EQ(audio.sampleRate, 44100);
    // Skips the first 50 ms (2205 samples) of the attack. The window ends at sample 34973, before
    // the note's end at 0.8 s (sample 35280), so the release stays out of the measurement.
    std::span<const float> tone(audio.samples.data() + 2205, 32768);
    EXPECT_GT(mvtest::peakLevel(tone), 0.05);
    // Kars tunes its string loop to whole samples and plays up to about 30
    // cents flat; 3% still tells every key from its neighbours (6%).
    EXPECT_NEAR(mvtest::spectralPeak(tone, 44100.0).frequency, hz, hz * 0.03) << "key " << key;
  }
}

TEST_F(MvhostRun, SameOutputAtEveryBlockSizeAndOnsetOnTheNoteSample) {
  needPlugins();
  // The sizes place the notes differently within a block. The first note, at sample 13230, is the
  // first sample of a 441-frame block (30 * 441) but sample 46 of a 64-frame block (206 * 64 =
  // 13184). A host that rounded events to block starts would therefore give different files.
  const std::vector<std::vector<std::string>> blocks = {
      {"--block", "64"}, {"--block", "441"}, {"--blocks", "64,441,7,1000,1"}};
  std::vector<std::uint8_t> reference;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string out = path("blocks" + std::to_string(i) + ".wav");
    std::vector<std::string> args = {
        kKars, "--notes", "60:0.3:0.3,67:0.45:0.3:80", "--seconds", "1", "--out", out};
    args.insert(args.end(), blocks[i].begin(), blocks[i].end());
    auto r = mvhost(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto bytes = mvhost::readFileBytes(out, 1u << 30);
    // The first run becomes the reference, and its onset is checked once; the later runs inherit
    // that check by being equal to it.
    if (i == 0) {
      reference = bytes;
      auto audio = readOutput(out);
      EXPECT_EQ(firstSound(audio.samples), 13230u);  // 0.3 s at 44100 Hz
    } else {
      // Compares whole files, header included. EXPECT_TRUE keeps the bytes out of the failure
      // message, which names the block sizes instead.
      EXPECT_TRUE(bytes == reference) << blocks[i][1];
    }
  }
}

TEST_F(MvhostRun, MidiFileTempoMapPlacesTheNotes) {
  needPlugins();
  using namespace mvtest;
  // 96 ticks per quarter: 120 bpm for a quarter (0.5 s), then 60 bpm; the
  // note 96 ticks later starts at 1.5 s. Running status for the note-off.
  Bytes smf = concat({header(1, 2, 96), track({{0, tempo(500'000)}, {96, tempo(1'000'000)}}),
                      track({{192, {0x90, 69, 100}}, {48, {69, 0}}})});
  std::string mid = path("song.mid");
  mvhost::writeFileBytes(mid, smf);
  std::string out = path("song.wav");
  auto r = mvhost({kKars, "--midi", mid, "--out", out, "--block", "256"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto audio = readOutput(out);
  // 1.5 s * 44100 = 66150. Had the second tempo been ignored, 192 ticks at 120 bpm would put the
  // note at 1 s, sample 44100.
  EXPECT_EQ(firstSound(audio.samples), 66150u);
  EXPECT_EQ(audio.frames(), 66150u + 22050u + 44100u);  // last event, then one second
}

TEST_F(MvhostRun, EffectKeepsTheFrequencyOfItsInput) {
  needPlugins();
  mvhost::AudioBuffer sine;
  // The command line below gives neither rate nor length, so both have to come from this file.
  sine.sampleRate = 48000;
  sine.channels = 2;
  for (int i = 0; i < 48000; ++i) {
    float s = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
    sine.samples.push_back(s);
    sine.samples.push_back(s);
  }
  std::string in = path("sine.wav");
  mvhost::writeFileBytes(in, mvhost::encodeWav(sine, mvhost::SampleFormat::Pcm16));
  std::string out = path("eq.wav");
  auto r =
      mvhost({kEq, "--in", in, "--out", out, "--format", "s16", "--blocks", "441,64", "--stats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("frames: 48000\n"), std::string::npos)
      << r.out;  // length and rate of the input
  auto audio = readOutput(out);
  EXPECT_EQ(audio.sampleRate, 48000);
  // Fatal, because the loop below splits the samples on the assumption of two interleaved
  // channels.
  ASSERT_EQ(audio.channels, 2);
  for (int c = 0; c < 2; ++c) {
    auto ch = mvtest::channelOf(audio.samples, 2, c);
    // Leaves out the first 0.1 s, where the filters settle. 32768 samples at 48000 Hz resolve
    // about 1.5 Hz, which fits the 2 Hz tolerance. The level check comes first since a frequency
    // peak in near silence would mean nothing; the input's own RMS is about 0.35.
    std::span<const float> steady(ch.data() + 4800, 32768);
    EXPECT_GT(mvtest::rmsLevel(steady), 0.1);
    EXPECT_NEAR(mvtest::spectralPeak(steady, 48000.0).frequency, 1000.0, 2.0);
  }
}

TEST_F(MvhostRun, ListsWhatThePluginOffers) {
  needPlugins();
  auto r = mvhost({kKars, "--info", "--list-params", "--list-programs"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("name: Kars\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unique id: 'DKrs'"), std::string::npos) << r.out;
  // The newline right after IsSynth makes the test fail if a further flag is listed behind it.
  EXPECT_NE(r.out.find("flags: CanReplacing IsSynth\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2\tVolume\t"), std::string::npos) << r.out;
}

// One command line that must fail. The arguments leave out the program's path, and the message is
// a fragment to be found in the error output. Exit code 2 stands for a wrong command line, 1 for a
// failure in carrying it out.
struct FailureCase {
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

// The checks are non-fatal, so one failing case does not hide those after it; the joined arguments
// tell which one it was.
void expectFailures(const std::vector<FailureCase>& cases) {
  for (const auto& c : cases) {
    auto r = mvhost(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << joined << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << joined << "\n" << r.err;
  }
}

TEST_F(MvhostRun, LibrariesThatAreNoPluginsAreRefused) {
  std::string text = path("text.so");
  mvhost::writeFileBytes(text, std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
  std::vector<FailureCase> cases = {{{path("missing.so")}, 1, "cannot load plug-in"},
                                    {{text, "--info"}, 1, "cannot load plug-in"}};
  // A real library without either entry point.
  const std::string libm = "/lib/x86_64-linux-gnu/libm.so.6";
  // The path is that of Debian on x86-64, so the case is left out where the file does not exist.
  if (fs::exists(libm)) cases.push_back({{libm, "--info"}, 1, "neither VSTPluginMain nor main"});
  expectFailures(cases);
}

TEST_F(MvhostRun, BadInputFilesAreRefused) {
  needPlugins();
  std::string badMidi = path("bad.mid");
  mvhost::writeFileBytes(badMidi,
                         std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});
  std::string badWave = path("bad.wav");
  mvhost::writeFileBytes(
      badWave, std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  expectFailures({{{kKars, "--midi", badMidi, "--stats"}, 1, "truncated MThd chunk"},
                  {{kKars, "--midi", path("none.mid")}, 1, "cannot open"},
                  {{kEq, "--in", badWave, "--stats"}, 1, "WAVE file: no fmt chunk"}});
}

TEST_F(MvhostRun, RequestsThePluginCannotMeetAreRefused) {
  needPlugins();
  // The first three are well formed and fail with 1 once the plug-in is asked; the last two, a
  // note without a duration and an empty command line, are usage errors and end with 2.
  expectFailures({{{kKars, "--set-param", "99=0.5"}, 1, "parameter 99 out of range"},
                  {{kKars, "--program", "5"}, 1, "program 5 out of range"},
                  {{kKars, "--save-chunk", path("c.bin")}, 1, "does not keep its state in chunks"},
                  {{kKars, "--notes", "60:0"}, 2, "usage: mvhost"},
                  {{}, 2, "usage: mvhost"}});
}

}  // namespace
