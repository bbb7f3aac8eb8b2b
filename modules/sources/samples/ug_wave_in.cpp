// WAVE file playback; see ug_wave_in.h.
#include "modules/sources/samples/ug_wave_in.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio_master.h"
#include "engine/interface_object.h"
#include "engine/lookup_tables.h"
#include "engine/uplug.h"
#include "modules/shared/gate_edges.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/riff/riff_file.h"

namespace {

constexpr const char* kCantOpenAdvice =
    ". Check: filename is correct, check it's a WAVE file, check your directory settings "
    "(Audio/Preferences)";
constexpr const char* kNotWave = "This is not a valid WAVE file format";
constexpr const char* kMultichannel = "Multichannel WAVE file format is not supported";
constexpr const char* kConvertTo16 =
    "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
constexpr const char* kConvertToPcmOrFloat =
    "This WAVE file format is not supported.  Convert it to PCM or Float.";
constexpr const char* kRestartSound = "For change to take effect, Restart sound";

// The first loop of a "smpl" chunk: loop count at byte 28, start and end
// (sample frames, the end inclusive) at bytes 44 and 48.
constexpr uint32_t kSmplLoopCountAt = 28;
constexpr uint32_t kSmplLoopStartAt = 44;
constexpr uint32_t kSmplLoopEndAt = 48;
// The chunk must be at least this long for the four bytes of the loop end at 48 to lie inside it.
constexpr uint32_t kSmplFirstLoopEnd = 52;
// "No loop": an end past the data, which is never reached.
constexpr int64_t kNoLoopPastEnd = 20;
// A mode change is reported only after the first samples (not for the
// values that opening the module sends).
constexpr int64_t kQuietStartSamples = 6;

constexpr int kPhaseShift = 19;  // phase bits 19..23 pick one of 32 kernel phases
constexpr uint32_t kWeightMask = (1u << kPhaseShift) - 1;
// The low 19 bits weigh the next kernel phase against this one.
constexpr float kWeightStep = 1.0f / static_cast<float>(1u << kPhaseShift);
// Full scale plays at half level (±5 V).
constexpr float kHalfLevel = 0.5f;
constexpr uint32_t kFractionMask = (1u << ug_wave_in::kFractionBits) - 1;

// Four floats in one register (SSE on x86-64).
typedef float Float4 __attribute__((vector_size(16)));
// Loads through memcpy because the kernel and sample addresses need not be multiples of 16.
inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline float Sum4(Float4 v) { return (v[0] + v[2]) + (v[1] + v[3]); }

// Builds the value byte by byte in little-endian order. A value with its top bit set comes out
// negative, which the loop checks in OpenWaveFile reject.
int32_t Signed32(const BYTE* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

ug_wave_in::~ug_wave_in() = default;

// Lists the plugs that both modules share. "Mode" comes after them in ug_wave_in alone, so the
// shared indexes are the same in both.
void ug_wave_in::DescribeCommonPlugs(InterfaceObjectArray& list, const char* gate_default) {
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, gate_default, "", IO_AUDIO_INPUT_DEFAULT,
                    "Triggers wave file playback", &gate_);
  list.emplace_back(nullptr, 0, "Pitch Shift", DR_IN, DT_FSAMPLE, "5", "100, 0, 10, 0",
                    IO_AUDIO_INPUT_DEFAULT, "1 Volt per Octave, 5V = Original Pitch", &pitch_);
  list.emplace_back(nullptr, 0, "Left Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &left_);
  list.emplace_back(nullptr, 0, "Right Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &right_);
  list.emplace_back(
      &file_name_, 0, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", IO_FILE_NAME,
      "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.",
      nullptr);
}

void ug_wave_in::DescribePlugs(InterfaceObjectArray& list) {
  DescribeCommonPlugs(list, "1");
  list.emplace_back(&mode_, 0, "Mode", DR_IN, DT_ENUM, "1", "File,Soundcard In", 0,
                    "Selects either live audio or Wave file playback", nullptr);
}

void ug_wave_player::DescribePlugs(InterfaceObjectArray& list) { DescribeCommonPlugs(list, "10"); }

int ug_wave_in::Open() {
  ug_base::Open();
  if (audio_master_) {
    if (const ULookup* table = InitInterpolationTable(audio_master_->LookupTables()))
      kernel_ = table->data();
  }
  if (kernel_ != nullptr) {
    for (int i = 0; i < 32 * 8; ++i) {
      // The half level is built into the kernel and its differences, which saves a multiplication
      // per sample in PlayRoutine. The difference for phase 31 reads one row further, so the table
      // must hold 33 rows of 8.
      half_taps_[i] = kernel_[i] * kHalfLevel;
      half_steps_[i] = (kernel_[i + 8] - kernel_[i]) * kHalfLevel;
    }
  }
  file_mode_ = InFileModeOnly() || mode_ == kModeFile;
  // The file opens with the "File Name" value that opening sends.
  if (!file_mode_) SetProcessRoutine(&ug_base::EmptyRoutine);
  return 0;
}

// Also brings the module back from SleepRoutine when the gate changes.
void ug_wave_in::ChooseMainRoutine() {
  if (file_) {
    SetProcessRoutine(&ug_wave_in::GateRoutine);
  } else {
    SetProcessRoutine(&ug_wave_in::SilenceRoutine);
  }
}

void ug_wave_in::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  const UPlug* plug = c->input;
  // The count is tested first because ug_wave_player has no "Mode" plug.
  if (PlugCount() > PN_MODE && plug == GetPlug(PN_MODE)) {
    if (SampleClock() >= kQuietStartSamples && !(Flags() & UGF_CLONE)) Message(kRestartSound);
    return;
  }
  if (plug == GetPlug(PN_FILE_NAME)) {
    if (!file_mode_) return;
    // Restarts the countdown so that SilenceRoutine writes zeros again over what the last file
    // left in the output buffers.
    ResetSleepCountdown();
    if (OpenWaveFile()) {
      SetProcessRoutine(&ug_wave_in::GateRoutine);
      // A new file waits in silence for a gate edge; StartPlayback then puts in the playing
      // routine. An empty name also comes here, with no file open.
      inner_routine_ = static_cast<process_func>(&ug_wave_in::SilenceRoutine);
    } else {
      SetProcessRoutine(&ug_wave_in::SilenceRoutine);
    }
    return;
  }
  if (plug == GetPlug(PN_PITCH)) {
    if (file_) {
      // While the pitch streams, PlayRoutine converts it for each sample; otherwise the increment
      // worked out on the next line holds.
      pitch_streams_ = state == ST_RUN;
      increment_ = PitchToIncrement(GetPlug(PN_PITCH)->GetSampleAtClock());
    }
    return;
  }
  if (plug == GetPlug(PN_GATE)) {
    // Asks for at least one scan. GateRoutine drops a value of 1 to 0 after one block, while a
    // higher one keeps it scanning block after block.
    gate_scan_ = std::max(static_cast<int>(state), 1);
    if (file_mode_) ChooseMainRoutine();
  }
}

void ug_wave_in::CloseWaveFile() {
  // Forgetting the name lets the same file be opened again later.
  open_name_.clear();
  file_.reset();
  format_ = WaveFormat{};
  sample_type_ = WaveSampleType::kUnsupported;
  data_size_ = 0;
  loop_start_ = loop_end_ = -1;
}

// Returns true when the name is already open or is empty, so true does not mean that file_ is set.
// Each refusal goes through `refuse`, which closes the file, so no half-read format is left
// behind.
bool ug_wave_in::OpenWaveFile() {
  if (file_name_ == open_name_) return true;
  CloseWaveFile();
  if (file_name_.empty()) return true;

  // A name that failed is not tried again (nor reported again) until
  // another name arrives; voice 0 keeps it for its clones.
  ug_wave_in& first = *static_cast<ug_wave_in*>(GetOriginal());
  if (file_name_ == first.failed_name_) return false;
  auto refuse = [&](const std::string& text) {
    CloseWaveFile();
    first.failed_name_ = file_name_;
    Message(text);
    return false;
  };
  if (audio_master_) {
    file_ = audio_master_->OpenDataFile(file_name_, "wav",
                                        CFile::modeRead | CFile::typeBinary | CFile::shareDenyNone);
  }
  if (!file_) return refuse("Can't open: " + file_name_ + kCantOpenAdvice);

  BYTE* fmt = nullptr;
  BYTE* smpl = nullptr;
  uint32_t fmt_bytes = 0, smpl_bytes = 0, data_bytes = 0, data_offset = 0;
  CRiffFile riff;
  riff.AddMatch({"Format", "WAVE", "fmt ", &fmt, &fmt_bytes, 1, nullptr});
  riff.AddMatch({"Data", "WAVE", "data", nullptr, &data_bytes, 1, &data_offset});
  riff.AddMatch({"LoopInfo", "WAVE", "smpl", &smpl, &smpl_bytes, 1, nullptr});
  uint32_t form = 0;
  if (riff.OpenFile(*file_, form) || form != RiffCode("WAVE")) return refuse(kNotWave);
  riff.Read();
  // Read fills these pointers, so they are taken over only after it; from here each return frees
  // the chunks.
  const std::unique_ptr<BYTE[]> fmt_owner(fmt), smpl_owner(smpl);

  // A data chunk cannot begin at byte 0 of a RIFF file, so an offset still at 0 means that none
  // was found.
  if (fmt == nullptr || data_offset == 0) return refuse(kNotWave);
  const std::string problem = ParseWaveFormat(fmt, fmt_bytes, format_);
  // Tested before `problem`, so that a file with more than two channels gets its own message
  // whatever the parser said of it.
  if (format_.channels > 2) return refuse(kMultichannel);
  if (problem == "unknown sub-format") return refuse(kConvertToPcmOrFloat);
  if (!problem.empty()) return refuse(std::string(kNotWave) + ": " + problem);
  if (format_.tag == kWaveFormatPcm && format_.bits_per_sample != 8 &&
      format_.bits_per_sample != 16) {
    return refuse(kConvertTo16);
  }
  sample_type_ = format_.SampleType();
  if ((format_.tag != kWaveFormatPcm && format_.tag != kWaveFormatFloat) ||
      sample_type_ == WaveSampleType::kUnsupported) {
    return refuse(kConvertToPcmOrFloat);
  }
  bytes_per_sample_ = WaveBytesPerSample(sample_type_);
  frame_bytes_ = format_.block_align;
  data_offset_ = data_offset;
  // Drops a partial frame at the end: 1001 bytes of 4-byte frames become 1000.
  data_size_ = static_cast<int64_t>(data_bytes) - static_cast<int64_t>(data_bytes) % frame_bytes_;

  loop_start_ = 0;
  loop_end_ = data_size_ + kNoLoopPastEnd;
  // The loop stays off unless the chunk is long enough and counts at least one loop.
  if (smpl != nullptr && smpl_bytes >= kSmplFirstLoopEnd && Signed32(smpl + kSmplLoopCountAt) > 0) {
    const int64_t start = Signed32(smpl + kSmplLoopStartAt);
    const int64_t end = Signed32(smpl + kSmplLoopEndAt);
    const int64_t start_byte = start * frame_bytes_;
    // The end frame is inclusive, hence the + 1: with 4-byte frames, a loop from 100 to 199 covers
    // bytes 400 up to, not including, 800. The 64-bit values keep large frame numbers from
    // overflowing.
    const int64_t end_byte = (end + 1) * frame_bytes_;
    // A loop that is empty, reversed or past the data is ignored and the file plays straight
    // through. The order of start and end matters to ReadNextBlock, whose loop would make no
    // progress on an empty range.
    if (start >= 0 && end >= 0 && start_byte < end_byte && end_byte <= data_size_) {
      loop_start_ = start_byte;
      loop_end_ = end_byte;
    }
  }
  // Set only after success, so a refused name is not taken for an open one.
  open_name_ = file_name_;
  first.failed_name_.clear();
  // Only voice 0 clears the flag; a clone opening the same file later would otherwise bring the
  // report back.
  if (this == &first) bad_samples_reported_ = false;
  return true;
}

// The flag is kept in voice 0, so the voices together report a file once.
void ug_wave_in::ReportBadSamples() {
  ug_wave_in& first = *static_cast<ug_wave_in*>(GetOriginal());
  if (first.bad_samples_reported_) return;
  first.bad_samples_reported_ = true;
  Message(open_name_ +
          " holds samples that are not numbers or out of range; they play as silence.");
}

// One volt is 0.1, so 0.5 is the original pitch and 0.6 is an octave up. A 22050 Hz file on a
// 44100 Hz engine moves half a frame per sample at 0.5. The negated test also turns a NaN into 0,
// which holds the position still.
int64_t ug_wave_in::PitchToIncrement(float pitch) const {
  const double frames = std::exp2((static_cast<double>(pitch) - 0.5) * 10.0) / SampleRate() *
                        static_cast<double>(format_.sample_rate);
  const double increment = std::floor(frames * static_cast<double>(int64_t{1} << kFractionBits));
  if (!(increment > 0.0)) return 0;
  return increment >= static_cast<double>(kMaxIncrement) ? kMaxIncrement
                                                         : static_cast<int64_t>(increment);
}

// Plays the file from its first byte; without a file or a kernel the edge does nothing. The order
// matters: ReadNextBlock may replace inner_routine_ and shifts read_frame_, so the routine is set
// before it and the read frame after it.
void ug_wave_in::StartPlayback(int64_t time) {
  if (!file_ || kernel_ == nullptr) return;
  consumed_ = 0;
  SetProcessRoutine(&ug_wave_in::GateRoutine);
  inner_routine_ = format_.channels == 1 ? static_cast<process_func>(&ug_wave_in::MonoRoutine)
                                         : static_cast<process_func>(&ug_wave_in::StereoRoutine);
  buffer_frames_ = kBufferFloats / format_.channels;
  phase_ = 0;
  for (int c = 0; c < format_.channels; ++c) {
    // ReadNextBlock moves these last frames to the front as history. Clearing them puts silence
    // before the first frame in place of the tail of the last playback.
    std::fill(planes_[c] + buffer_frames_ - kHistoryFrames, planes_[c] + buffer_frames_, 0.0f);
  }
  const bool ended = ReadNextBlock(true);
  read_frame_ = kHistoryFrames;
  refill_frame_ = buffer_frames_ - kRefillMargin;
  // A file without data has already been switched to silence, so no run message is sent.
  if (!ended) {
    GetPlug(PN_LEFT)->TransmitState(time, ST_RUN);
    GetPlug(PN_RIGHT)->TransmitState(time, ST_RUN);
  }
  increment_ = PitchToIncrement(GetPlug(PN_PITCH)->GetSampleAtClock());
}

// Refills the planes and returns true once there is nothing left to play. The block that reaches
// the end of the data still returns false, padded with zeros; the end is reported at the refill
// after it, so the last samples are heard first.
bool ug_wave_in::ReadNextBlock(bool gate_high) {
  if (consumed_ >= data_size_) {
    inner_routine_ = static_cast<process_func>(&ug_wave_in::SilenceRoutine);
    ResetSleepCountdown();
    return true;
  }
  const int channels = format_.channels;
  for (int c = 0; c < channels; ++c) {
    // Carries the last frames over to the front, because the kernel reaches back 3 frames from the
    // read position.
    std::copy(planes_[c] + buffer_frames_ - kHistoryFrames, planes_[c] + buffer_frames_,
              planes_[c]);
  }
  const int fill_frames = buffer_frames_ - kHistoryFrames;
  const int64_t wanted = static_cast<int64_t>(fill_frames) * channels * bytes_per_sample_;
  // The loop is followed only while the gate is high and its end lies before the end of the data.
  // The gate is looked at once per refill, so after it falls the frames already buffered still
  // play, and reading then goes on past the loop.
  const bool looping = loop_end_ < data_size_ && gate_high;
  int64_t filled = 0;
  while (filled < wanted) {
    const int64_t limit = looping ? loop_end_ : data_size_;
    if (consumed_ >= limit) {
      if (!looping) break;
      // One refill can pass through the loop several times. With a loop over bytes 400 to 800, a
      // refill of 1000 bytes from 600 reads 200, then 400, then 400.
      consumed_ = loop_start_;
      continue;
    }
    const auto piece = static_cast<UINT>(std::min(wanted - filled, limit - consumed_));
    UINT got = 0;
    try {
      // Seeks before each read, since the position may just have jumped back to the loop start.
      file_->Seek(static_cast<LONGLONG>(data_offset_ + static_cast<uint64_t>(consumed_)),
                  CFile::begin);
      got = file_->Read(raw_ + filled, piece);
    } catch (const CException&) {
      // A failed read counts as a short one: playback ends at the next refill and no exception
      // leaves the audio routine.
      got = 0;
    }
    filled += got;
    consumed_ += got;
    if (got < piece) {  // the file is shorter than its data chunk said
      consumed_ = data_size_;
      break;
    }
  }
  // Whole frames only (a short read may end inside one).
  const int frames = static_cast<int>(filled / frame_bytes_);
  std::size_t bad = 0;
  if (channels == 1) {
    bad = DecodeWaveSamples(raw_, sample_type_, planes_[0] + kHistoryFrames,
                            static_cast<std::size_t>(frames));
  } else {
    // Stereo frames are decoded interleaved and then split, so that the kernel can load
    // neighbouring frames of one channel at once.
    bad = DecodeWaveSamples(raw_, sample_type_, decoded_, static_cast<std::size_t>(frames) * 2);
    float* left = planes_[0] + kHistoryFrames;
    float* right = planes_[1] + kHistoryFrames;
    for (int k = 0; k < frames; ++k) {
      left[k] = decoded_[2 * k];
      right[k] = decoded_[2 * k + 1];
    }
  }
  if (bad != 0) ReportBadSamples();
  for (int c = 0; c < channels; ++c) {
    // Clears the rest of each plane, which would otherwise replay samples of the previous block
    // after the end of the data.
    std::fill(planes_[c] + kHistoryFrames + frames, planes_[c] + buffer_frames_, 0.0f);
  }
  // The frames moved down by this amount, so the read position moves with them. At a refill it is
  // at least buffer_frames_ - kRefillMargin, so kHistoryFrames must be at least kRefillMargin + 3
  // for the kernel to stay inside the plane.
  read_frame_ -= buffer_frames_ - kHistoryFrames;
  return false;
}

// Works on local copies of the playback state and writes them back on leaving. The kernel reads up
// to 4 frames ahead, so kRefillMargin must be at least 4.
template <int kChannels>
void ug_wave_in::PlayRoutine(int start, int count) {
  float* left = left_ + start;
  float* right = right_ + start;
  const float* pitch = pitch_ + start;
  const float* gate = gate_ + start;
  const float* half_taps = half_taps_;
  const float* half_steps = half_steps_;
  const float* const planes[2] = {planes_[0], planes_[1]};
  const bool pitch_streams = pitch_streams_;
  uint64_t phase = phase_;
  int64_t increment = increment_;
  int frame = read_frame_;
  for (int i = 0; i < count; ++i) {
    if (pitch_streams) increment = PitchToIncrement(pitch[i]);
    // A loop, not a single test, because at a high pitch one step may pass over more than one
    // block.
    while (frame >= refill_frame_) {
      // ReadNextBlock shifts the member, so the local position is stored before the call and
      // fetched again after it.
      read_frame_ = frame;
      if (ReadNextBlock(gate[i] > 0.0f)) {
        // The stop message carries the exact sample of the end. The zeros written below already
        // count towards the sleep countdown that ReadNextBlock restarted.
        const int64_t ended = SampleClock() + i;
        GetPlug(PN_LEFT)->TransmitState(ended, ST_STOP);
        GetPlug(PN_RIGHT)->TransmitState(ended, ST_STOP);
        std::fill(left + i, left + count, 0.0f);
        std::fill(right + i, right + count, 0.0f);
        sleep_countdown_ -= count - i;
        phase_ = static_cast<uint32_t>(phase);
        increment_ = increment;
        return;
      }
      frame = read_frame_;
    }
    // The kernel between its two nearest phases, then one dot product per
    // channel over the 8 neighbours (3 before the read position, 4 after),
    // four taps at a time.
    const auto p = static_cast<int>(phase >> kPhaseShift);
    const float u = static_cast<float>(phase & kWeightMask) * kWeightStep;
    const float* taps = half_taps + 8 * p;
    const float* steps = half_steps + 8 * p;
    const Float4 ka = Load4(taps) + Load4(steps) * u;
    const Float4 kb = Load4(taps + 4) + Load4(steps + 4) * u;
    const float* s0 = planes[0] + frame - 3;
    const float l = Sum4(ka * Load4(s0) + kb * Load4(s0 + 4));
    left[i] = l;
    if constexpr (kChannels == 2) {
      const float* s1 = planes[1] + frame - 3;
      right[i] = Sum4(ka * Load4(s1) + kb * Load4(s1 + 4));
    } else {
      right[i] = l;
    }
    phase += static_cast<uint64_t>(increment);
    // Whole frames move the read position and the remainder stays in the phase: 1.5 frames per
    // sample from phase 0 moves 1 frame and leaves a half, and the next step moves 2.
    frame += static_cast<int>(phase >> kFractionBits);
    phase &= kFractionMask;
  }
  phase_ = static_cast<uint32_t>(phase);
  increment_ = increment;
  read_frame_ = frame;
}

void ug_wave_in::MonoRoutine(int start, int count) { PlayRoutine<1>(start, count); }
void ug_wave_in::StereoRoutine(int start, int count) { PlayRoutine<2>(start, count); }

// Writes zeros until the countdown has run out, after which the output buffers are left as they
// are. It goes to sleep only when the gate is not being scanned, since a sleeping module would
// miss an edge inside a block.
void ug_wave_in::SilenceRoutine(int start, int count) {
  if (sleep_countdown_ >= 0) {
    std::fill(left_ + start, left_ + start + count, 0.0f);
    std::fill(right_ + start, right_ + start + count, 0.0f);
  }
  sleep_countdown_ -= count;
  if (gate_scan_ == 0 && sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

// Runs the inner routine, cutting the block at gate edges when a scan is asked for. A rising edge
// starts the file again from the top; a falling edge stops nothing here and only lets
// ReadNextBlock leave the loop.
void ug_wave_in::GateRoutine(int start, int count) {
  if (gate_scan_ == 0) {
    (this->*inner_routine_)(start, count);
    return;
  }
  const int64_t run_start = sample_clock_;
  SplitAtGateEdges(
      gate_ + start, count, gate_high_,
      [&](int i, int n) {
        // The clock is moved to the start of each piece because PlayRoutine adds its own index to
        // SampleClock(); left at the block start, the stop message would come too early. It is put
        // back after the last piece.
        sample_clock_ = run_start + i;
        const auto routine = inner_routine_;  // an edge may have changed it
        (this->*routine)(start + i, n);
      },
      [&](int j) {
        if (!gate_high_) return;
        sample_clock_ = run_start + j;
        StartPlayback(run_start + j);
      });
  sample_clock_ = run_start;
  // A gate that does not stream can change only at the start of a run, so one scan is enough to
  // catch its edge.
  if (gate_scan_ == 1) gate_scan_ = 0;
}

template void ug_wave_in::PlayRoutine<1>(int, int);
template void ug_wave_in::PlayRoutine<2>(int, int);
