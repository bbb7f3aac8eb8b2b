// ug_wave_out ("Audio Out") and ug_wave_recorder ("Wave Recorder"): render
// one or two inputs into a WAVE file of 16-bit PCM or 32-bit float samples
// for a set time. "Audio Out" in "Speaker" or "No Audio" mode sends nothing
// anywhere (no sound device here). The scheduler is halted when the set
// time is reached; the module keeps recording until the engine stops, and
// the file holds every sample up to then.
//
// Open and Close run where the engine is built and stopped: the file is
// created there (under a temporary name, renamed when finished), and with
// "Play Wavefile" the finished file is played by the system's sound player
// (a process of its own; nothing waits for it). The write
// routines run on the audio thread: they fill a 2048-byte buffer and hand
// each full one to the WaveWriter's thread through a lock-free ring; the
// audio thread never touches the file.
#pragma once

#include <cstdint>
#include <string>

#include "modules/shared/wave_writer.h"
#include "modules/sources/io/ug_soundcard.h"

class ug_wave_out : public ug_soundcard_out_base {
 public:
  static constexpr const char* kTypeName = "Audio Out";
  enum { kModeFile = 0, kModeSpeaker = 1, kModeNoAudio = 2 };
  enum { kFormat16Bit = 0, kFormatFloat = 1 };
  static constexpr std::size_t kHeaderBytes = 44;

  ug_wave_out() { SetFlag(UGF_NO_PROPAGATION); }
  ~ug_wave_out() override;
  ug_base* Create() override { return new ug_wave_out(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  int Open() override;
  int Close() override;
  double GetElapsedSeconds() override;
  void RequestStop() override;
  void OnDeviceBufferDone() override {}

  // Creates the file; false (after a message, the scheduler halted) when
  // it cannot.
  bool OpenOutputFile();
  // Audio thread: hands the buffered bytes to the writer.
  void FlushBuffer();
  // Finishes the file: remaining bytes, header, rename.
  void WriteWaveHeader();
  void HaltAtEnd();

  void Write16MonoRoutine(int start, int count);
  void Write16StereoRoutine(int start, int count);
  void WriteFloatMonoRoutine(int start, int count);
  void WriteFloatStereoRoutine(int start, int count);

  // The 44-byte header for `data_bytes` of sample data.
  std::string MakeHeader(uint64_t data_bytes) const;
  const WaveWriter& Writer() const { return writer_; }

 protected:
  virtual bool InFileModeOnly() const { return false; }
  void DescribeCommonPlugs(InterfaceObjectArray& list);

  float* left_ = nullptr;
  float* right_ = nullptr;
  std::string file_name_;
  int16_t mode_ = kModeFile;
  int16_t format_ = kFormat16Bit;
  double seconds_ = 4.0;
  bool play_file_ = false;
  bool report_stats_ = false;

 private:
  template <bool kFloat, int kChannels>
  void WriteRoutine(int start, int count);

  WaveWriter writer_;
  bool float_format_ = false;
  int bits_per_sample_ = 16;
  int write_pos_ = 0;
  bool write_failure_shown_ = false;
  uint32_t start_time_ms_ = 0;
  double sample_rate_ = 44100.0;  // the engine's, kept at Open for the header
  uint8_t buffer_[WaveWriter::kBlockBytes] = {};
};

class ug_wave_recorder : public ug_wave_out {
 public:
  static constexpr const char* kTypeName = "Wave Recorder";
  ug_base* Create() override { return new ug_wave_recorder(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

 protected:
  bool InFileModeOnly() const override { return true; }
};
