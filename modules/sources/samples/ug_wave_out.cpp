// WAVE file recording; see ug_wave_out.h.
#include "modules/sources/samples/ug_wave_out.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/audio_master.h"
#include "engine/interface_object.h"
#include "engine/uplug.h"
#include "platform/mfc/file.h"
#include "platform/win/process_start.h"

namespace {

constexpr const char* kHelpFileName =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
constexpr const char* kHelpLength = "Sets length of WAV file, in seconds";
constexpr const char* kRestartSound = "For change to take effect, Restart sound";
// Plug changes that arrive while the sample clock is below this, such as at sample 5, don't bring
// up the restart message in OnPlugStateChange.
constexpr int64_t kQuietStartSamples = 6;
// These are positions in the plug list, so they must follow the order in which DescribeCommonPlugs
// and then DescribePlugs append. Index 3 is "Mode" in ug_wave_out but "Format" in
// ug_wave_recorder, hence the double name.
enum { PN_LEFT, PN_RIGHT, PN_FILE_NAME, PN_MODE_OR_FORMAT };

// WriteRoutine copies samples into the buffer byte for byte, and WAVE data is little-endian, so a
// big-endian host would need a byte swap there.
static_assert(std::endian::native == std::endian::little, "samples are stored in host order");

// 16-bit samples stop short of full scale, as the recorder always wrote them.
constexpr float kLimit16 = 0.999f;
// With the limit above, the largest product is 0.999 × 32768 = 32735.2, stored as 32735. That fits
// int16_t and lies far inside the range in which the bias rounding is exact.
constexpr float kScale16 = 32768.0f;

// The count is cut to 32 bits and wraps after about 49.7 days. Differences must be taken in
// uint32_t, as Close does, so that they stay right across one wrap.
uint32_t NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Appends the low byte first by shifting, so the header bytes don't depend on the host's order.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Rounds to the nearest integer, ties to even (as std::lrint does in the
// default mode), by adding and taking away 1.5 × 2^23 in float arithmetic:
// exact for |x| < 2^22, with no library call on the audio thread.
constexpr float kRoundingBias = 12582912.0f;

// Clamps, scales and rounds one sample. Near 1.5 × 2^23 neighbouring floats are 1 apart, so adding
// the bias drops the fraction: a scaled 2.5 becomes 12582914 and comes back as 2. The parentheses
// matter, and a compiler setting that lets float sums be reordered would cancel the bias and lose
// the rounding.
inline int16_t To16(float x) {
  const float limited = x > -kLimit16 ? (x < kLimit16 ? x : kLimit16) : -kLimit16;  // NaN: -limit
  const float rounded = (limited * kScale16 + kRoundingBias) - kRoundingBias;
  return static_cast<int16_t>(rounded);  // already whole
}

}  // namespace

// An engine torn down without Close still leaves a complete file (nothing
// is reported: the scheduler may be gone).
ug_wave_out::~ug_wave_out() {
  if (writer_.IsStarted()) {
    // The last block is usually only partly filled, so it has to be pushed before Finish or those
    // samples would be missing from the file.
    if (write_pos_ > 0) writer_.Push(buffer_, static_cast<std::size_t>(write_pos_));
    writer_.Finish([this](uint64_t data_bytes) { return MakeHeader(data_bytes); });
  }
}

void ug_wave_out::DescribeCommonPlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Left (Mono)", DR_IN, DT_FSAMPLE, "", "", IO_NO_VOICE, "", &left_);
  list.emplace_back(nullptr, 0, "Right", DR_IN, DT_FSAMPLE, "", "", IO_NO_VOICE, "", &right_);
  list.emplace_back(&file_name_, 0, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", IO_FILE_NAME,
                    kHelpFileName, nullptr);
}

void ug_wave_out::DescribePlugs(InterfaceObjectArray& list) {
  DescribeCommonPlugs(list);
  list.emplace_back(
      &mode_, 0, "Mode", DR_IN, DT_ENUM, "1", "File,Speaker,No Audio", 0,
      "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device",
      nullptr);
  list.emplace_back(&seconds_, 0, "Sample Time", DR_PARAMETER, DT_DOUBLE, "4", "", 0, kHelpLength,
                    nullptr);
  list.emplace_back(&play_file_, 0, "Play Wavefile", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Plays sound once it is written to file", nullptr);
  list.emplace_back(&report_stats_, 0, "Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "After writing to File, shows efficiency statistics", nullptr);
  list.emplace_back(&format_, 0, "Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0,
                    "Sets the file format", nullptr);
}

void ug_wave_recorder::DescribePlugs(InterfaceObjectArray& list) {
  DescribeCommonPlugs(list);
  list.emplace_back(&format_, 0, "Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0,
                    "Sets the file format", nullptr);
  list.emplace_back(&seconds_, 0, "Time Limit", DR_PARAMETER, DT_DOUBLE, "4", "", 0, kHelpLength,
                    nullptr);
  list.emplace_back(&play_file_, 0, "Play Wavefile", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Plays sound once it is written to file", nullptr);
  list.emplace_back(&report_stats_, 0, "Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "After writing to File, shows efficiency statistics", nullptr);
}

int ug_wave_out::Open() {
  ug_base::Open();
  sample_rate_ = SampleRate();
  // The recorder has no "Mode" plug to set mode_, so it is forced here before the tests below.
  if (InFileModeOnly()) mode_ = kModeFile;
  // The channel count is settled once per run: the write routine chosen below and the header's
  // fields both depend on it.
  channels_ = GetPlug(PN_RIGHT)->HasRealConnection() ? 2 : 1;
  if (mode_ == kModeSpeaker) {
    // Speaker mode returns before the stop is scheduled and the start time taken, so the module
    // never ends the run by itself and Close prints no statistics for it.
    SetProcessRoutine(&ug_base::EmptyRoutine);
    return 0;
  }
  if (mode_ == kModeFile) {
    // The choice is copied out of the plug's variable, so a "Format" change during the run can't
    // make the header disagree with the samples already written.
    float_format_ = format_ == kFormatFloat;
    bits_per_sample_ = float_format_ ? 32 : 16;
    if (float_format_) {
      if (channels_ == 2) {
        SetProcessRoutine(&ug_wave_out::WriteFloatStereoRoutine);
      } else {
        SetProcessRoutine(&ug_wave_out::WriteFloatMonoRoutine);
      }
    } else if (channels_ == 2) {
      SetProcessRoutine(&ug_wave_out::Write16StereoRoutine);
    } else {
      SetProcessRoutine(&ug_wave_out::Write16MonoRoutine);
    }
    write_pos_ = 0;
    if (file_name_.empty() || !OpenOutputFile()) SetProcessRoutine(&ug_base::EmptyRoutine);
  } else {
    SetProcessRoutine(&ug_base::EmptyRoutine);
  }
  start_time_ms_ = NowMilliseconds();
  // For 4 s at 44100 Hz this is 176400 samples, and the halt is scheduled 176399 samples after the
  // current clock, on the last sample of the set time.
  const double samples = std::floor(SampleRate() * seconds_);
  // Less than one sample, NaN or a huge length schedules no halt. The upper bound stays below 2^63
  // (about 9.22e18), beyond which the cast to int64_t would be undefined.
  if (samples >= 1.0 && samples < 9.0e18)
    ScheduleCall(SampleClock() + static_cast<int64_t>(samples) - 1, &ug_wave_out::HaltAtEnd);
  return 0;
}

bool ug_wave_out::OpenOutputFile() {
  std::string final_path =
      audio_master_ ? audio_master_->WritePath(file_name_, "wav") : std::string();
  auto file = std::make_unique<CFile>();
  std::string error;
  // Written under a temporary name beside the final one.
  const std::string temporary =
      final_path.empty() ? std::string() : final_path.substr(final_path.rfind('/') + 1) + ".part";
  // The order of the tests matters: without an audio master the path is empty, so the first test
  // keeps the null pointer from being used. For a final path ending in "/take.wav" the temporary
  // name is "take.wav.part".
  if (final_path.empty() ||
      !audio_master_->OpenFile(*file, temporary, "part",
                               CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) {
    Message("File open error : " + (final_path.empty() ? file_name_ : final_path));
    if (audio_master_) audio_master_->Halt();
    return false;
  }
  if (!writer_.Start(std::move(file), final_path, kHeaderBytes)) {
    Message("Error writing file");
    // No null check is needed here, since a missing audio master has already led to the return
    // above.
    audio_master_->Halt();
    return true;  // the module goes on; the writer counts what it cannot write
  }
  return true;
}

// Format and channel count are template parameters, so the inner loop has no run-time tests for
// them. The buffer size must be a multiple of the frame size (2, 4 or 8 bytes), because the flush
// test looks for an exactly full buffer.
template <bool kFloat, int kChannels>
void ug_wave_out::WriteRoutine(int start, int count) {
  const float* left = left_ + start;
  const float* right = right_ + start;
  constexpr int kSampleBytes = kFloat ? 4 : 2;
  constexpr int kFrameBytes = kSampleBytes * kChannels;
  constexpr int kBlockBytes = static_cast<int>(WaveWriter::kBlockBytes);
  int i = 0;
  // Each pass takes the frames that still fit. With 8-byte frames, write_pos_ at 2000 of 2048 and
  // 64 frames to go, it writes 6, flushes, then writes the other 58.
  while (i < count) {
    // As many frames as fit before the buffer is full.
    const int n = std::min(count - i, (kBlockBytes - write_pos_) / kFrameBytes);
    uint8_t* out = buffer_ + write_pos_;
    for (int k = 0; k < n; ++k, out += kFrameBytes) {
      if constexpr (kFloat) {
        // Float samples are stored as they come, without the clamp of the 16-bit path, so levels
        // above full scale are kept.
        std::memcpy(out, left + i + k, 4);
        if constexpr (kChannels == 2) std::memcpy(out + 4, right + i + k, 4);
      } else {
        // WAVE files are little-endian, as the host is.
        const int16_t l = To16(left[i + k]);
        std::memcpy(out, &l, 2);
        if constexpr (kChannels == 2) {
          const int16_t r = To16(right[i + k]);
          std::memcpy(out + 2, &r, 2);
        }
      }
    }
    write_pos_ += n * kFrameBytes;
    i += n;
    if (write_pos_ == kBlockBytes) FlushBuffer();
  }
}

void ug_wave_out::Write16MonoRoutine(int start, int count) { WriteRoutine<false, 1>(start, count); }
void ug_wave_out::Write16StereoRoutine(int start, int count) {
  WriteRoutine<false, 2>(start, count);
}
void ug_wave_out::WriteFloatMonoRoutine(int start, int count) {
  WriteRoutine<true, 1>(start, count);
}
void ug_wave_out::WriteFloatStereoRoutine(int start, int count) {
  WriteRoutine<true, 2>(start, count);
}

// Called by WriteRoutine for full blocks and by WriteWaveHeader for the last, partial one.
void ug_wave_out::FlushBuffer() {
  if (write_pos_ == 0 || !writer_.IsStarted()) return;
  const bool queued = writer_.Push(buffer_, static_cast<std::size_t>(write_pos_));
  // The buffer is emptied even if the writer refused the block: that block is given up, and the
  // audio thread goes on without waiting or retrying.
  write_pos_ = 0;
  // The flag limits the message and the halt to the first failure, as later blocks may fail too
  // while the engine is stopping.
  if ((!queued || writer_.Failed()) && !write_failure_shown_) {
    write_failure_shown_ = true;
    Message("Error writing file");
    if (audio_master_) audio_master_->Halt();
  }
}

void ug_wave_out::HaltAtEnd() {
  if (audio_master_) audio_master_->Halt();
}

// Passed to the writer's Finish, because the sizes are known only once all the data is in.
std::string ug_wave_out::MakeHeader(uint64_t data_bytes) const {
  const uint32_t channels = channels_ > 0 ? static_cast<uint32_t>(channels_) : 1;
  const auto bits = static_cast<uint32_t>(bits_per_sample_);
  const auto rate = static_cast<uint32_t>(sample_rate_);
  const auto size = static_cast<uint32_t>(data_bytes);
  std::string h;
  h.reserve(kHeaderBytes);
  h += "RIFF";
  // The RIFF size leaves out its own 8 bytes of tag and length: 44 − 8 = 36 plus the data. 352800
  // data bytes (4 s of 16-bit mono at 44100 Hz) give 352836.
  Put32(h, size + 36);
  h += "WAVEfmt ";
  Put32(h, 16);
  // Format tag 3 is IEEE float, 1 is integer PCM.
  Put16(h, float_format_ ? 3 : 1);
  Put16(h, channels);
  Put32(h, rate);
  // Bytes per second: 2 channels × 16 bits × 44100 / 8 = 176400. The next field is bytes per
  // frame, here 4.
  Put32(h, channels * bits * rate / 8);
  Put16(h, bits / 8 * channels);
  Put16(h, bits);
  h += "data";
  Put32(h, size);
  return h;
}

void ug_wave_out::WriteWaveHeader() {
  if (!writer_.IsStarted()) return;
  // Must come before Finish, so that the buffered tail is part of the data the header counts.
  FlushBuffer();
  const std::string problem =
      writer_.Finish([this](uint64_t data_bytes) { return MakeHeader(data_bytes); });
  if (!problem.empty()) {
    Message(problem);
    if (audio_master_) audio_master_->Halt();
  }
  // Checked apart from the problem text, since a file can be finished and still lack blocks.
  if (writer_.DroppedBytes() > 0) {
    Message("Error writing file: " + std::to_string(writer_.DroppedBytes()) +
            " bytes were not written to " + writer_.FinalPath());
  }
  // The finished file plays while the host goes on (a file that could not
  // be finished is not played).
  if (play_file_ && problem.empty()) {
    std::string error;
    if (!PlaySoundFile(writer_.FinalPath(), &error)) Message(error);
  }
}

// The file is finished before the clock is read, so the time reported includes that work.
int ug_wave_out::Close() {
  WriteWaveHeader();
  if (report_stats_ && (mode_ == kModeFile || mode_ == kModeNoAudio)) {
    const double rendered =
        static_cast<double>(static_cast<uint64_t>(SampleClock())) / SampleRate();
    // The subtraction is done in uint32_t before the conversion to double, which keeps it right if
    // the counter wrapped. 10 s of sound rendered in 2 s prints an efficiency of 500%.
    const double elapsed = static_cast<double>(NowMilliseconds() - start_time_ms_) * 0.001;
    char text[160];
    std::snprintf(text, sizeof text,
                  "%.1f seconds of sound rendered in %.2f s.  Efficiency = %.2f%%\n", rendered,
                  elapsed, rendered / elapsed * 100.0);
    Message(text);
  }
  return ug_base::Close();
}

double ug_wave_out::GetElapsedSeconds() {
  return static_cast<double>(SampleClock()) / SampleRate();
}

// Only halts the scheduler, like HaltAtEnd; the file itself is finished later, in Close.
void ug_wave_out::RequestStop() {
  if (audio_master_) audio_master_->Halt();
}

// Open picks the file and the write routine, so a new name, mode or recorder format has no effect
// on the recording under way, and the user is told to restart.
void ug_wave_out::OnPlugStateChange(int64_t /*time*/, connector* c, state_type /*state*/) {
  if ((c->input == GetPlug(PN_FILE_NAME) || c->input == GetPlug(PN_MODE_OR_FORMAT)) &&
      SampleClock() >= kQuietStartSamples) {
    Message(kRestartSound);
  }
}
