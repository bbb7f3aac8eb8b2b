// ug_midi_player ("MIDI Player"): plays a Standard MIDI File on its MIDI
// output from engine start. The file is read whole at open through the
// shared reader (its tracks merged by tick) into a flat list of messages and
// tempo changes; playing steps then run as scheduled calls at the samples of
// their ticks, each sending the messages due, a MIDI clock (24 per quarter
// note) when one falls on that tick, and scheduling the next step with the
// fractional sample carried over, so long songs do not drift. The tempo comes
// from the "Tempo" input (10 V = 100 bpm) and the file's tempo changes. At the
// end of its longest track it loops or sends stop and halts the engine half a
// second later.
// Open: building thread (allocates); steps: audio thread, no allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_base.h"

namespace smf {
struct File;
}

class ug_midi_player : public ug_base {
 public:
  static constexpr const char* kTypeName = "MIDI Player";
  // Largest file read into memory.
  static constexpr std::size_t kMaxFileBytes = 64u << 20;
  enum PlugIndex { PN_FILE_NAME = 0, PN_TEMPO, PN_MIDI_OUT, PN_IGNORE_TEMPO, PN_LOOP };

  ug_base* Create() override { return new ug_midi_player(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // Takes a read file: the events to play, the tick rate and the clock.
  void Load(const smf::File& file);
  // Tempo in beats per minute, limited to 10..300; SMPTE files keep their
  // fixed tick rate.
  void SetTempo(double bpm);
  double SamplesPerTick() const { return samples_per_tick_; }
  bool Loaded() const { return loaded_; }

 private:
  struct Step {
    uint64_t tick;
    uint32_t message;  // packed channel message, 0 for a tempo change
    uint32_t tempo;    // microseconds per quarter note, 0 for a message
  };
  static constexpr uint64_t kNoTick = UINT64_MAX;

  // The whole file named by "File Name", at most kMaxFileBytes.
  bool ReadWholeFile(std::vector<uint8_t>& bytes);
  bool LoadFile();
  double InputBpm() const;
  void Rewind();
  void PlayStep();
  void HaltEngine();

  std::string file_name_;
  float* tempo_in_ = nullptr;
  midi_output midi_out_;
  bool ignore_tempo_ = false;
  bool loop_ = false;

  std::vector<Step> steps_;
  std::size_t next_ = 0;   // the next entry of steps_ to play
  uint64_t end_tick_ = 0;  // where the song ends (loops or stops)
  bool loaded_ = false;
  bool smpte_ = false;
  int division_ = 0;  // ticks per quarter note
  double smpte_ticks_per_second_ = 0.0;
  double samples_per_tick_ = 0.0;
  double remainder_ = 0.0;  // fraction of a sample carried to the next step
  uint64_t current_tick_ = 0;
  uint64_t next_step_tick_ = 0;
  uint64_t next_clock_tick_ = 0;
  uint64_t ticks_per_clock_ = 4;
};
