// "GenProg" compares the sound of two synths, an "Original" and a "Clone"
// whose parameters the panel sets; "GenProg Trigger" plays the same test
// note into either. For each synth in turn GenProg records its output after
// the note, cuts it into 100 half-overlapping frames of 1024 samples and
// turns each frame into 256 logarithmically spaced band levels; the two
// 100 x 256 maps are written into the panel's memory, which shows them and
// their difference. Audio thread, except building and Open (FFT plan).
#pragma once

#include <array>
#include <memory>

#include "engine/ug_base.h"

class ComplexFft;

class ug_genprog_trigger : public ug_base {
 public:
  enum Synth { SYNTH_CLONE = 0, SYNTH_ORIGINAL = 1 };

  ug_base* Create() override { return new ug_genprog_trigger(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

  // Plays a note into one synth and schedules its note-off `length` samples
  // later; returns the sample clock of the note-on.
  int64_t PlayNote(int synth, int note, int velocity, int length);
  void NoteOff();

 private:
  const midi_output& OutputOf(int synth) const {
    return synth == SYNTH_ORIGINAL ? original_ : clone_;
  }

  midi_output original_;
  midi_output clone_;
  int note_ = 0;
  int synth_ = SYNTH_ORIGINAL;
};

class ug_genprog : public ug_base {
 public:
  enum PlugIndex { PN_ORIGINAL = 0, PN_CLONE, PN_MODE };
  enum Mode : int16_t { MODE_PROGRAM = 0, MODE_COMPARE = 1 };
  static constexpr int kFrames = 100;
  static constexpr int kBands = 256;
  static constexpr int kFrameSize = 1024;
  static constexpr int kTestNote = 38;
  static constexpr int kTestVelocity = 100;
  static constexpr int kNoteLength = 10000;  // samples

  ug_genprog();
  ~ug_genprog() override;
  ug_base* Create() override { return new ug_genprog(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnNotify(int code, int value) override;

  // Set by the panel when it builds the module: the working map and the map
  // of "Original", each kFrames x kBands floats, frame-major.
  void SetMaps(float* working, float* original) {
    working_map_ = working;
    original_map_ = original;
  }
  // The band of each FFT bin (-1: none), from Open.
  int BandOf(int bin) const { return bands_[static_cast<size_t>(bin)]; }
  bool Done() const { return done_; }

  void RecordingRoutine(int start, int count);
  void SilenceWatcher(int start, int count);
  void AnalyseFrame();

 private:
  void StartPass(int synth);
  void EndPass();

  std::array<float, kFrameSize> ring_{};
  int ring_index_ = 0;
  float* working_map_ = nullptr;
  float* original_map_ = nullptr;
  int frame_ = 0;
  int hop_ = kFrameSize / 2;
  bool first_pass_ = true;
  bool done_ = false;
  int silence_countdown_ = 0;
  int synth_ = 1;
  const float* current_input_ = nullptr;
  ug_genprog_trigger* trigger_ = nullptr;
  std::array<float, kFrameSize> window_{};
  std::array<int, kFrameSize / 2> bands_{};
  std::unique_ptr<ComplexFft> fft_;
  float* original_ = nullptr;
  float* clone_ = nullptr;
  int16_t mode_ = MODE_PROGRAM;
};
