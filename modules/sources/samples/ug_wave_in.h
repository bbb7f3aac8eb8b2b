// ug_wave_in ("Audio In") and ug_wave_player ("Wave Player"): play a WAVE
// file from its start on each rise of "Gate", at the speed "Pitch Shift"
// sets (1 V per octave, 5 V the recorded pitch, scaled by the file's rate
// against the engine's), with the shared 8-tap windowed-sinc kernel, looping
// over the first loop of the file's "smpl" chunk while the gate is held.
// "Audio In" in "Soundcard In" mode does nothing (no sound device here).
//
// Audio thread: the file is opened when "File Name" arrives (a state change:
// the file system is touched and the format record is allocated then) and
// read in blocks of one 4096-float buffer while playing; the reader routines
// themselves never allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "modules/sources/io/ug_soundcard.h"
#include "platform/mfc/file.h"
#include "platform/riff/wave_format.h"

class ug_wave_in : public ug_soundcard_in_base {
 public:
  static constexpr const char* kTypeName = "Audio In";
  enum { PN_GATE, PN_PITCH, PN_LEFT, PN_RIGHT, PN_FILE_NAME, PN_MODE };
  enum { kModeFile = 0, kModeSoundcard = 1 };
  static constexpr int kBufferFloats = 4096;
  static constexpr int kHistoryFrames = 8;  // interpolation taps carried to the buffer's front
  static constexpr int kRefillMargin = 4;   // taps after the read position
  static constexpr int kFractionBits = 24;  // phase: frames in 8.24 fixed point
  // The fastest playback: 128 frames per output sample (the kernel reads
  // inside one buffer refill at that speed).
  static constexpr int64_t kMaxIncrement = int64_t{128} << kFractionBits;

  ~ug_wave_in() override;
  ug_base* Create() override { return new ug_wave_in(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  int Open() override;
  void ReceiveDeviceBuffer(int) override {}

  // Opens the file named by "File Name" (unless it is already open).
  // False, after a message, when it cannot be played.
  bool OpenWaveFile();
  void StartPlayback(int64_t time);
  // Refills the buffer; true when the data had already ended. `gate_high`
  // is the current "Gate" sample's level (loops only while it is high).
  bool ReadNextBlock(bool gate_high);
  // Samples of the file were read as 0 (NaN, infinity, out of range): told
  // once per file.
  void ReportBadSamples();
  // Phase increment (frames × 2^24 per output sample) for a "Pitch Shift"
  // sample.
  int64_t PitchToIncrement(float pitch) const;

  void GateRoutine(int start, int count);
  void SilenceRoutine(int start, int count);
  void MonoRoutine(int start, int count);
  void StereoRoutine(int start, int count);

  // The open file's format (channels 0 when none is open), data bytes and
  // loop (byte offsets in the data; -1 without a loop).
  const WaveFormat& Format() const { return format_; }
  int64_t LoopStart() const { return loop_start_; }
  int64_t LoopEnd() const { return loop_end_; }
  int64_t DataBytes() const { return data_size_; }

 protected:
  virtual bool InFileModeOnly() const { return false; }
  void DescribeCommonPlugs(InterfaceObjectArray& list, const char* gate_default);

 private:
  template <int kChannels>
  void PlayRoutine(int start, int count);
  void CloseWaveFile();
  void ChooseMainRoutine();

  // Plug values.
  float* gate_ = nullptr;
  float* pitch_ = nullptr;
  float* left_ = nullptr;
  float* right_ = nullptr;
  std::string file_name_;
  int16_t mode_ = kModeSoundcard;

  bool file_mode_ = false;
  bool gate_high_ = false;
  int gate_scan_ = 0;  // 0 none, 1 once, 2 every run
  bool pitch_streams_ = false;
  std::string failed_name_;            // voice 0's: the last name that could not be played
  bool bad_samples_reported_ = false;  // voice 0's, for the open file

  std::unique_ptr<CFile> file_;
  std::string open_name_;
  WaveFormat format_;
  WaveSampleType sample_type_ = WaveSampleType::kUnsupported;
  int bytes_per_sample_ = 0;
  int frame_bytes_ = 0;
  uint64_t data_offset_ = 0;
  int64_t data_size_ = 0;  // whole frames only
  int64_t consumed_ = 0;   // data bytes read so far
  int64_t loop_start_ = -1;
  int64_t loop_end_ = -1;

  uint32_t phase_ = 0;  // fraction of a frame, low 24 bits
  int64_t increment_ = 0;
  int read_frame_ = 0;    // frame index of the read position in buffer_
  int refill_frame_ = 0;  // refill when the read position reaches it
  int buffer_frames_ = 0;
  const float* kernel_ = nullptr;
  // Per kernel phase, half its taps and half the step to the next phase
  // (full scale plays at half level), so that a sample costs one
  // multiply-add per tap to place the kernel.
  alignas(16) float half_taps_[32 * 8] = {};
  alignas(16) float half_steps_[32 * 8] = {};
  process_func inner_routine_ = nullptr;
  // The sample buffer: kBufferFloats floats of frames, kept as one plane
  // per channel so that the kernel reads 8 neighbours in a row.
  float planes_[2][kBufferFloats] = {};
  float decoded_[kBufferFloats] = {};    // one refill, interleaved
  uint8_t raw_[kBufferFloats * 8] = {};  // stored samples before conversion
};

class ug_wave_player : public ug_wave_in {
 public:
  static constexpr const char* kTypeName = "Wave Player";
  ug_base* Create() override { return new ug_wave_player(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

 protected:
  bool InFileModeOnly() const override { return true; }
};
