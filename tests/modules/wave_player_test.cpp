// The WAVE file reader and player as a listener measures them: samples
// equal to what sox decodes, pitch by FFT, gate timing to the sample, loops
// held while the gate is, the interpolation against a float64 model of the
// kernel, and hostile files refused with a message and silence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/lookup_tables.h"
#include "module_test_util.h"
#include "modules/sources/samples/ug_wave_in.h"
#include "platform/mfc/file.h"
#include "platform/riff/riff_file.h"
#include "platform/riff/wave_format.h"
#include "support/graph_harness.h"
#include "support/process_runner.h"

using namespace mvtest;

namespace {

constexpr double kRate = 44100.0;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A 16-bit mono file whose sample k holds the value k (so an output sample
// names the frame it came from), with a "smpl" chunk when loop_end >= 0.
std::vector<uint8_t> FrameNumberFile(int frames, int loop_start, int loop_end,
                                     uint32_t rate = 44100) {
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  Put32(b, 0);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, rate);
  Put32(b, rate * 2);
  Put16(b, 2);
  Put16(b, 16);
  if (loop_end >= 0) {
    PutTag(b, "smpl");
    Put32(b, 60);
    for (int i = 0; i < 7; ++i) Put32(b, 0);  // manufacturer .. SMPTE offset
    Put32(b, 1);                              // one loop
    Put32(b, 0);                              // sampler data
    Put32(b, 0);                              // cue id
    Put32(b, 0);                              // type: forward
    Put32(b, static_cast<uint32_t>(loop_start));
    Put32(b, static_cast<uint32_t>(loop_end));
    Put32(b, 0);
    Put32(b, 0);
  }
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(frames * 2));
  for (int k = 0; k < frames; ++k) Put16(b, static_cast<uint32_t>(k));
  const auto riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

// The kernel as the engine fills it, in double.
std::vector<double> Kernel() {
  ULookup table;
  FillSincInterpolationTable(table);
  std::vector<double> k(static_cast<size_t>(table.GetSize()));
  for (size_t i = 0; i < k.size(); ++i) k[i] = table.GetValue(static_cast<int32_t>(i));
  return k;
}

// Output sample n of a player started at n = 0 with a fixed increment
// (frames × 2^24), from the decoded samples of one channel.
double Model(const std::vector<double>& kernel, const std::vector<float>& s, int64_t increment,
             int64_t n) {
  const uint64_t pos = static_cast<uint64_t>(n) * static_cast<uint64_t>(increment);
  const int64_t frame = static_cast<int64_t>(pos >> 24);
  const uint32_t phase = static_cast<uint32_t>(pos & 0xFFFFFF);
  const int p = static_cast<int>(phase >> 19);
  const double w = phase & 0x7FFFF;
  double v = 0.0;
  for (int j = 0; j < 8; ++j) {
    const int64_t i = frame + j - 3;
    const double x = i >= 0 && i < static_cast<int64_t>(s.size()) ? s[static_cast<size_t>(i)] : 0.0;
    v += (kernel[static_cast<size_t>(8 * p + j)] * (524288.0 - w) +
          kernel[static_cast<size_t>(8 * p + 8 + j)] * w) *
         x;
  }
  return v / 1048576.0;
}

// The "Pitch Shift" input carries volts / 10 as a float.
int64_t Increment(double volts, double file_rate, double engine_rate) {
  const double pitch = static_cast<float>(volts * 0.1);
  return static_cast<int64_t>(
      std::floor(std::exp2((pitch - 0.5) * 10.0) / engine_rate * file_rate * 16777216.0));
}

struct Playback {
  std::vector<float> left, right;
  std::vector<StateRecord> states;
  std::vector<std::string> messages;
};

class WavePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "wave_player_" + std::to_string(::getpid());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // sox makes `name` from its arguments; true when it succeeded.
  bool Sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = runProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0;
  }
  // sox's own decoding of a file: interleaved 32-bit floats.
  std::vector<float> SoxDecode(const std::string& path) {
    const std::string raw = Path("decoded.f32");
    if (!Sox({path, "-t", "f32", raw})) return {};
    const std::vector<uint8_t> bytes = ReadAll(raw);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }

  // Plays `file` for `samples` samples at "Pitch Shift" `volts`; the gate
  // is 10 V throughout unless steps (time, signal value) are given.
  Playback Play(const std::string& file, double volts, int64_t samples,
                std::vector<std::pair<int64_t, float>> gate = {}, double engine_rate = kRate,
                int block = 441) {
    GraphHarness h(512, engine_rate);
    auto* m = h.Add<ug_wave_player>();
    if (!gate.empty()) {
      auto* steps = h.Add<ug_test_steps>();
      steps->initial_steps = gate;
      h.Connect(steps, 0, m, ug_wave_in::PN_GATE);
    }
    SetDefaults(h, m, {ug_wave_in::PN_PITCH, ug_wave_in::PN_FILE_NAME});
    h.SetInput(m, ug_wave_in::PN_PITCH, std::to_string(volts).c_str());
    h.SetInput(m, ug_wave_in::PN_FILE_NAME, file.c_str());
    auto* left = h.Probe(m, ug_wave_in::PN_LEFT);
    auto* right = h.Probe(m, ug_wave_in::PN_RIGHT);
    h.Start();
    h.Run(samples, block);
    return {left->samples, right->samples, left->states, h.messages};
  }

  std::string folder_;
};

// Every stored format converts to the floats sox decodes: exactly for
// 8, 16 and 24-bit integers and 32-bit floats; 32-bit integers and 64-bit
// floats pass through sox's own 32-bit integers rounded to 25 bits, so
// there the two agree to 2^-24 of full scale.
TEST_F(WavePlayer, ReaderGivesTheSamplesSoxDecodes) {
  const struct {
    const char* name;
    std::vector<std::string> encoding;
    int channels;
    bool extensible;
    float tolerance;
  } cases[] = {
      {"u8.wav", {"-e", "unsigned-integer", "-b", "8"}, 1, false, 0.0f},
      {"s16.wav", {"-e", "signed-integer", "-b", "16"}, 2, false, 0.0f},
      {"s24.wav", {"-e", "signed-integer", "-b", "24"}, 1, true, 0.0f},
      {"s32.wav", {"-e", "signed-integer", "-b", "32"}, 2, true, 0x1p-24f},
      {"f32.wav", {"-e", "floating-point", "-b", "32"}, 1, false, 0.0f},
      {"f64.wav", {"-e", "floating-point", "-b", "64"}, 2, false, 0x1p-24f},
  };
  for (const auto& c : cases) {
    const std::string path = Path(c.name);
    std::vector<std::string> args = {"-n", "-r", "22050", "-c", std::to_string(c.channels)};
    args.insert(args.end(), c.encoding.begin(), c.encoding.end());
    // sox writes the extensible form for integers of more than 16 bits; the
    // others get an odd-sized LIST chunk (a comment) before the data.
    if (!c.extensible) args.insert(args.end(), {"--comment", "odd"});
    args.insert(args.end(), {path, "synth", "0.05", "sine", "300", "sine", "1234", "vol", "0.9"});
    ASSERT_TRUE(Sox(args)) << c.name;
    const std::vector<float> expected = SoxDecode(path);
    ASSERT_FALSE(expected.empty());

    CFile file(path.c_str(), CFile::modeRead);
    CRiffFile riff;
    BYTE* fmt = nullptr;
    uint32_t fmt_bytes = 0, data_bytes = 0, data_offset = 0;
    riff.AddMatch({"", "WAVE", "fmt ", &fmt, &fmt_bytes, 1, nullptr});
    riff.AddMatch({"", "WAVE", "data", nullptr, &data_bytes, 1, &data_offset});
    uint32_t form = 0;
    ASSERT_FALSE(riff.OpenFile(file, form));
    riff.Read();
    std::unique_ptr<BYTE[]> owner(fmt);
    WaveFormat format;
    ASSERT_EQ(ParseWaveFormat(fmt, fmt_bytes, format), "") << c.name;
    EXPECT_EQ(format.extensible, c.extensible) << c.name;
    const std::vector<uint8_t> bytes = ReadAll(path);
    const size_t count = data_bytes / WaveBytesPerSample(format.SampleType());
    ASSERT_EQ(count, expected.size()) << c.name;
    std::vector<float> decoded(count);
    DecodeWaveSamples(bytes.data() + data_offset, format.SampleType(), decoded.data(), count);
    for (size_t i = 0; i < count; ++i) {
      if (c.tolerance == 0.0f) {
        ASSERT_EQ(decoded[i], expected[i]) << c.name << " sample " << i;
      } else {
        ASSERT_NEAR(decoded[i], expected[i], c.tolerance) << c.name << " sample " << i;
      }
    }
  }
}

// The player's output: the kernel's float64 model for every playable
// format, mono on both outputs, stereo on its own sides, at a shifted pitch.
TEST_F(WavePlayer, OutputMatchesTheKernelModel) {
  const std::vector<double> kernel = Kernel();
  const struct {
    const char* name;
    std::vector<std::string> encoding;
    int channels;
    double volts;
  } cases[] = {
      {"m8.wav", {"-e", "unsigned-integer", "-b", "8"}, 1, 5.0},
      {"m16.wav", {"-e", "signed-integer", "-b", "16"}, 1, 5.37},
      {"s16.wav", {"-e", "signed-integer", "-b", "16"}, 2, 4.21},
      {"f32.wav", {"-e", "floating-point", "-b", "32"}, 2, 5.9},
      {"f64.wav", {"-e", "floating-point", "-b", "64"}, 1, 6.3},
  };
  for (const auto& c : cases) {
    const std::string path = Path(c.name);
    std::vector<std::string> args = {"-n", "-r", "44100", "-c", std::to_string(c.channels)};
    args.insert(args.end(), c.encoding.begin(), c.encoding.end());
    args.insert(args.end(), {path, "synth", "0.3", "sine", "500", "sine", "2345", "vol", "0.95"});
    ASSERT_TRUE(Sox(args));
    const std::vector<float> all = SoxDecode(path);
    std::vector<float> left, right;
    for (size_t i = 0; i < all.size(); i += static_cast<size_t>(c.channels)) {
      left.push_back(all[i]);
      right.push_back(all[i + static_cast<size_t>(c.channels) - 1]);
    }
    const Playback out = Play(path, c.volts, 12000);
    ASSERT_EQ(out.left.size(), 12000u);
    const int64_t increment = Increment(c.volts, 44100.0, kRate);
    double worst = 0.0;
    for (int64_t n = 0; n < 12000; ++n) {
      worst = std::max(
          worst, std::abs(out.left[static_cast<size_t>(n)] - Model(kernel, left, increment, n)));
      worst = std::max(
          worst, std::abs(out.right[static_cast<size_t>(n)] - Model(kernel, right, increment, n)));
    }
    EXPECT_LT(worst, 1e-6) << c.name;
    EXPECT_TRUE(out.messages.empty()) << c.name << ": " << out.messages.front();
  }
}

// Full scale plays at half level: a full-scale 16-bit square gives ±0.5.
TEST_F(WavePlayer, FullScaleSixteenBitPlaysAtFiveVolts) {
  std::vector<uint8_t> bytes = FrameNumberFile(4000, 0, -1);
  for (int k = 0; k < 4000; ++k) {
    const uint16_t v = (k / 50) % 2 ? 0x8000 : 0x7FFF;
    bytes[44 + 2 * k] = static_cast<uint8_t>(v);
    bytes[45 + 2 * k] = static_cast<uint8_t>(v >> 8);
  }
  const std::string path = Path("square.wav");
  WriteAll(path, bytes);
  const Playback out = Play(path, 5.0, 4000);
  EXPECT_FLOAT_EQ(*std::max_element(out.left.begin(), out.left.end()), 0.5f * 32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(*std::min_element(out.left.begin(), out.left.end()), -0.5f);
  EXPECT_EQ(out.left, out.right);
}

// "Pitch Shift" 1 V per octave around 5 V, and the file's own rate.
TEST_F(WavePlayer, PitchFollowsVoltsAndTheFileRate) {
  const struct {
    double file_rate;
    double volts;
    double expected_hz;
  } cases[] = {
      {44100, 5.0, 441.0}, {44100, 6.0, 882.0},
      {44100, 4.0, 220.5}, {44100, 5.5, 441.0 * std::sqrt(2.0)},
      {22050, 5.0, 441.0}, {88200, 6.0, 882.0},
  };
  for (const auto& c : cases) {
    const std::string path = Path("tone.wav");
    ASSERT_TRUE(Sox({"-n", "-r", std::to_string(static_cast<int>(c.file_rate)), "-c", "1", "-b",
                     "16", path, "synth", "2", "sine", "441", "vol", "0.5"}));
    const Playback out = Play(path, c.volts, 44100);
    const double hz = MeasureFrequency(std::span<const float>(out.left).subspan(4096), kRate, 8192);
    EXPECT_NEAR(1200.0 * std::log2(hz / c.expected_hz), 0.0, 1.0)
        << c.file_rate << " Hz at " << c.volts << " V";
  }
}

// A rise of "Gate" starts the file at that very sample; a second rise starts
// it again; a fall does not stop it; the end of the data stops the outputs.
TEST_F(WavePlayer, GateRisesStartPlaybackToTheSample) {
  const std::string path = Path("frames.wav");
  WriteAll(path, FrameNumberFile(3000, 0, -1));
  const Playback out =
      Play(path, 5.0, 12000, {{0, 0.0f}, {1000, 1.0f}, {1500, 0.0f}, {2017, 0.5f}});
  auto frame_at = [&](int64_t n) {
    return std::lrint(out.left[static_cast<size_t>(n)] * 2.0 * 32768.0);
  };
  for (int64_t n = 0; n < 1000; ++n) ASSERT_EQ(out.left[static_cast<size_t>(n)], 0.0f) << n;
  for (int64_t n = 1000; n < 2017; ++n)
    ASSERT_EQ(frame_at(n), n - 1000) << n;  // the fall at 1500 plays on
  for (int64_t n = 2017; n < 2017 + 3000; ++n) ASSERT_EQ(frame_at(n), n - 2017) << n;
  // After the data: silence, and the outputs announce they stopped.
  for (int64_t n = 2017 + 3000; n < 12000; ++n)
    ASSERT_NEAR(out.left[static_cast<size_t>(n)], 0.0f, 1e-9f) << n;
  ASSERT_FALSE(out.states.empty());
  EXPECT_EQ(out.states.back().state, ST_STOP);
  EXPECT_GE(out.states.back().time, 2017 + 3000);
}

// The "smpl" loop (end frame included) repeats while the gate is held;
// after the fall the file plays to its end once.
TEST_F(WavePlayer, LoopsWhileTheGateIsHeldThenPlaysOut) {
  const std::string path = Path("loop.wav");
  WriteAll(path, FrameNumberFile(10000, 1000, 1999));
  const int64_t release = 30000;
  const Playback out = Play(path, 5.0, 60000, {{0, 1.0f}, {release, 0.0f}});
  std::vector<long> frames;
  for (float v : out.left) frames.push_back(std::lrint(v * 2.0 * 32768.0));
  for (int64_t n = 0; n < 2000; ++n) ASSERT_EQ(frames[static_cast<size_t>(n)], n);
  for (int64_t n = 2000; n < release; ++n)
    ASSERT_EQ(frames[static_cast<size_t>(n)], 1000 + (n - 1000) % 1000) << n;
  // Played out: every frame after the loop comes once, in order, then silence.
  const auto tail = std::find(frames.begin() + release, frames.end(), 2000);
  ASSERT_NE(tail, frames.end());
  for (long k = 0; k < 8000; ++k) ASSERT_EQ(tail[k], 2000 + k) << k;
  EXPECT_TRUE(std::all_of(tail + 8000, frames.end(), [](long f) { return f == 0; }));
}

TEST_F(WavePlayer, LoopEndingAtTheDataEndIsNotLooped) {
  const std::string path = Path("whole.wav");
  WriteAll(path, FrameNumberFile(3000, 100, 2999));
  const Playback out = Play(path, 5.0, 8000);
  for (int64_t n = 0; n < 3000; ++n)
    ASSERT_EQ(std::lrint(out.left[static_cast<size_t>(n)] * 65536.0), n);
  for (int64_t n = 3000; n < 8000; ++n) ASSERT_NEAR(out.left[static_cast<size_t>(n)], 0.0f, 1e-9f);
}

// Outputs do not depend on the host's block size.
TEST_F(WavePlayer, HostBlockSizeDoesNotChangeTheOutput) {
  const std::string path = Path("blocks.wav");
  WriteAll(path, FrameNumberFile(5000, 700, 1300));
  const std::vector<std::pair<int64_t, float>> gate = {
      {0, 0.0f}, {10, 1.0f}, {6000, 0.0f}, {7001, 1.0f}};
  const Playback reference = Play(path, 5.3, 15000, gate, kRate, 64);
  for (int block : {1, 7, 4096}) {
    EXPECT_EQ(Play(path, 5.3, 15000, gate, kRate, block).left, reference.left) << block;
  }
}

// Broken, lying and hostile files: a message, silence, no overread.
TEST_F(WavePlayer, RefusesBadFilesWithAMessageAndSilence) {
  const std::vector<uint8_t> good = FrameNumberFile(2000, 0, -1);
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const std::string not_wave = "This is not a valid WAVE file format";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, not_wave},
      {"not riff", patched(0, {'R', 'I', 'F', 'X'}), not_wave},
      {"not wave", patched(8, {'A', 'V', 'I', ' '}), not_wave},
      {"cut in fmt", std::vector<uint8_t>(good.begin(), good.begin() + 30), not_wave},
      {"no data", std::vector<uint8_t>(good.begin(), good.begin() + 36), not_wave},
      {"zero channels", patched(22, {0, 0}), not_wave + ": no channels"},
      {"zero rate", patched(24, {0, 0, 0, 0}), not_wave + ": sample rate 0"},
      {"absurd rate", patched(24, {0xFF, 0xFF, 0xFF, 0xFF}), not_wave + ": sample rate 4294967295"},
      {"three channels", patched(22, {3, 0}), "Multichannel WAVE file format is not supported"},
      {"many channels", patched(22, {2, 0x40}), "Multichannel WAVE file format is not supported"},
      {"24 bit", patched(32, {3, 0, 24, 0}),
       "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or "
       "stereo."},
      {"mu-law", patched(20, {7, 0}),
       "This WAVE file format is not supported.  Convert it to PCM or Float."},
      {"float 16", patched(20, {3, 0}),
       "This WAVE file format is not supported.  Convert it to PCM or Float."},
  };
  for (const auto& c : cases) {
    const std::string path = Path("bad.wav");
    WriteAll(path, c.bytes);
    const Playback out = Play(path, 5.0, 3000);
    ASSERT_EQ(out.messages.size(), 1u)
        << c.what << ": " << (out.messages.empty() ? "" : out.messages.back());
    EXPECT_TRUE(out.messages[0].ends_with(" : " + c.message)) << c.what << ": " << out.messages[0];
    EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return v == 0.0f; }))
        << c.what;
  }
}

// A float file with NaN, infinities and a value no recording holds: those
// samples play as silence, the output stays finite, and it is told once.
TEST_F(WavePlayer, SamplesThatAreNotNumbersPlayAsSilence) {
  std::vector<uint8_t> bytes = FrameNumberFile(6000, 0, -1);
  // Format tag 3, 32-bit float, mono: the header's fields from byte 20.
  std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 36);
  header[20] = 3;
  header[32] = 4;   // block align
  header[34] = 32;  // bits
  const uint32_t rate4 = 44100 * 4;
  std::memcpy(header.data() + 28, &rate4, 4);
  PutTag(header, "data");
  Put32(header, 6000 * 4);
  std::vector<float> samples(6000, 0.5f);
  samples[100] = std::numeric_limits<float>::quiet_NaN();
  samples[200] = std::numeric_limits<float>::infinity();
  samples[300] = -std::numeric_limits<float>::infinity();
  samples[400] = 1e38f;
  samples[5000] = std::numeric_limits<float>::quiet_NaN();  // in a later block
  const size_t at = header.size();
  header.resize(at + samples.size() * 4);
  std::memcpy(header.data() + at, samples.data(), samples.size() * 4);
  const auto riff = static_cast<uint32_t>(header.size() - 8);
  std::memcpy(header.data() + 4, &riff, 4);
  const std::string path = Path("poison.wav");
  WriteAll(path, header);

  std::vector<float> decoded(6000);
  EXPECT_EQ(DecodeWaveSamples(header.data() + at, WaveSampleType::kF32, decoded.data(), 6000), 5u);
  EXPECT_EQ(decoded[100], 0.0f);
  EXPECT_EQ(decoded[400], 0.0f);
  EXPECT_EQ(decoded[401], 0.5f);

  const Playback out = Play(path, 5.0, 6000);
  for (size_t n = 0; n < out.left.size(); ++n) ASSERT_LE(std::fabs(out.left[n]), 0.3f) << n;
  EXPECT_NEAR(out.left[1000], 0.25f, 1e-6f);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_TRUE(out.messages[0].ends_with(
      " : " + path + " holds samples that are not numbers or out of range; they play as silence."))
      << out.messages[0];
}

// Sizes past the end of the file are taken as the bytes that are there.
TEST_F(WavePlayer, DataLongerThanTheFilePlaysWhatIsThere) {
  std::vector<uint8_t> bytes = FrameNumberFile(1500, 0, -1);
  const uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(bytes.data() + 4, &huge, 4);   // RIFF size
  std::memcpy(bytes.data() + 40, &huge, 4);  // data size
  bytes.push_back(0x7F);                     // half a frame at the end
  const std::string path = Path("lying.wav");
  WriteAll(path, bytes);
  const Playback out = Play(path, 5.0, 5000);
  EXPECT_TRUE(out.messages.empty());
  for (int64_t n = 0; n < 1500; ++n)
    ASSERT_EQ(std::lrint(out.left[static_cast<size_t>(n)] * 65536.0), n);
  for (int64_t n = 1500; n < 5000; ++n) ASSERT_NEAR(out.left[static_cast<size_t>(n)], 0.0f, 1e-9f);
}

TEST_F(WavePlayer, MissingFileIsReportedOnceAndAnEmptyNameIsSilence) {
  const Playback missing = Play(Path("absent"), 5.0, 1000);
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_TRUE(missing.messages[0].ends_with(
      " : Can't open: " + Path("absent") +
      ". Check: filename is correct, check it's a WAVE file, check your "
      "directory settings (Audio/Preferences)"));
  const Playback empty = Play("", 5.0, 1000);
  EXPECT_TRUE(empty.messages.empty());
  EXPECT_TRUE(std::all_of(empty.left.begin(), empty.left.end(), [](float v) { return v == 0.0f; }));
}

}  // namespace
