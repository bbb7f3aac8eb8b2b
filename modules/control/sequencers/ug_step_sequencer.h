// ug_step_sequencer: the DSP half of "Drum Sequencer" and "Step Sequencer".
// It plays one bar at a time as a list of MIDI events timed in MIDI-clock
// ticks (24 per quarter note), asks its document object for the next bar's
// events when a bar ends, sends the notes and the MIDI clock on "MIDI Out",
// follows its own tempo or an incoming MIDI clock ("Clock Sync"), and
// transposes notes by the last note-on it receives. Two bar buffers and two
// players let a bar's last note-offs finish while the next bar starts.
// Ticks run as scheduled calls with the fractional sample carried over.
// Audio thread, except building; the document writes the reload flag and the
// tempo from the GUI thread (atomics).
#pragma once

#include <atomic>
#include <cstdint>

#include "modules/control/panel/ug_control.h"

// One event of a bar: ticks to wait after the previous event of the bar,
// then the packed message (status with channel 0; 0 sends nothing).
struct MidiEvent {
  int32_t ticks = 0;
  int32_t reserved = 0;
  uint32_t message = 0;
};

// The events of one bar in playing order, its length in ticks and the
// pattern it was filled from. Fixed capacity: filling it on the audio thread
// never allocates; events past the capacity are dropped.
class MidiBar {
 public:
  static constexpr int kMaxEvents = 1100;  // 32 steps x 16 drums x 2, with room
  static constexpr int32_t kNoPattern = -99;

  void Clear() {
    count_ = 0;
    length_ = 0;
  }
  void Add(int32_t ticks, uint32_t message) {
    if (count_ < kMaxEvents) events_[count_++] = MidiEvent{ticks, 0, message};
  }
  int Count() const { return count_; }
  const MidiEvent& At(int i) const { return events_[i]; }
  int32_t Length() const { return length_; }
  void SetLength(int32_t ticks) { length_ = ticks; }
  int32_t Pattern() const { return pattern_; }
  void SetPattern(int32_t p) { pattern_ = p; }

 private:
  MidiEvent events_[kMaxEvents];
  int count_ = 0;
  int32_t length_ = 0;
  int32_t pattern_ = kNoPattern;
};

// What the sequencer asks of its document object, on the audio thread at
// the start of each bar.
class PatternSource {
 public:
  static constexpr int kSongBars = 100;
  virtual ~PatternSource() = default;
  virtual bool IsSongMode() const = 0;
  // The pattern of a song bar (0..99); negative ends the song.
  virtual int SongEntry(int bar) const = 0;
  virtual int CurrentPattern() const = 0;
  // The events of a pattern and the bar's length in ticks.
  virtual void FillBar(int pattern, MidiBar& bar) = 0;
};

class ug_step_sequencer : public ug_control {
 public:
  static constexpr int kTicksPerBeat = 24;
  static constexpr int kNotSounding = 9999;
  enum PlugIndex {
    PN_CHANNEL = 0,
    PN_MIDI_IN,
    PN_IGNORE_PROGRAM_CHANGE,
    PN_MIDI_OUT,
    PN_CLOCK_SYNC
  };
  enum ClockSync : int16_t { SYNC_INTERNAL = 0, SYNC_MIDI_IN };

  ug_base* Create() override { return new ug_step_sequencer(); }
  void HandleEvent(ug_event* e) override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  int Open() override;

  // Building: the document object that fills the bars.
  void SetPatternSource(PatternSource* source) { source_ = source; }
  // GUI thread: fill the next bar afresh; the tempo in beats per minute
  // (the tick length follows from it at this engine's rate).
  void RequestReload() { reload_.store(1, std::memory_order_release); }
  void SetTempo(float bpm) { tempo_.store(bpm, std::memory_order_release); }
  // Read by the document on the GUI thread.
  int32_t Beat() const { return beat_.load(std::memory_order_relaxed); }
  int32_t SongPosition() const { return song_position_.load(std::memory_order_relaxed); }
  bool Reloading() const { return reload_.load(std::memory_order_acquire) != 0; }
  // Samples of one tick (24 a beat) at the tempo.
  double SamplesPerTick() const;
  bool SongEnded() const { return song_ended_ != 0; }
  int32_t Transposition() const { return transpose_; }

  void Tick();

 private:
  struct Player {
    const MidiBar* bar = nullptr;
    int next = -1;  // index of the next event; -1 when finished
    int32_t waited = 0;
  };

  void NextBar();
  void Send(uint32_t message);
  void SendEvent(uint32_t message);
  void AllNotesOff();
  void Restart();
  void OnMidiIn(uint32_t message);
  uint32_t Channel() const;

  int16_t clock_sync_ = SYNC_INTERNAL;
  std::atomic<int32_t> song_position_{0};
  std::atomic<int32_t> beat_{0};
  int32_t tick_in_bar_ = 0;
  int32_t song_ended_ = 0;
  int32_t running_ = 0;
  MidiBar* current_ = nullptr;
  MidiBar bars_[2];
  Player players_[2];
  std::atomic<int32_t> reload_{0};
  std::atomic<float> tempo_{120.0f};  // beats per minute, set by the document
  double remainder_ = 0.0;
  int32_t transpose_ = 0;
  int32_t sounding_[128];
  Player* last_player_ = nullptr;
  midi_output midi_out_;
  midi_input midi_in_;
  int16_t channel_ = -1;
  PatternSource* source_ = nullptr;
};
