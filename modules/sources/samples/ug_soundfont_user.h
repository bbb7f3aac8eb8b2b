// ug_soundfont_user: the part of a module that plays SoundFont samples. It
// holds a reference on the shared bank, turns the zone chosen for a
// channel, key and velocity into checked sample addresses, and owns the
// playback step: 8.24 fixed-point position, loop handling and 8-tap
// windowed-sinc interpolation. Shared by the SoundFont oscillator and the
// SoundFont player.
// SelectZone and the playback step run on the audio thread and never
// allocate; the zone is copied, so a rebuild of the bank's zones cannot
// pull it from under a playing note.
#pragma once

#include <atomic>
#include <cstdint>

#include "modules/sources/samples/soundfont_bank.h"
#include "modules/sources/samples/soundfont_bank_source.h"

class ULookup;

class ug_soundfont_user {
 public:
  // Engine convention: a full-scale 16-bit sample gives 0.25 (2.5 V).
  static constexpr double kFullScale = 0.25;

  ug_soundfont_user() = default;
  virtual ~ug_soundfont_user();
  ug_soundfont_user(const ug_soundfont_user&) = delete;
  ug_soundfont_user& operator=(const ug_soundfont_user&) = delete;

  // Lets go of the held bank and takes `bank` (may be null) with a
  // reference of its own.
  void HoldBank(SoundfontBank* bank);
  // Holds the bank the panel control shares (none without a control);
  // channel 10 plays the percussion bank.
  void HoldBankOf(SoundfontBankSource* source);
  SoundfontBank* Bank() const { return bank_; }
  void SetInterpolationTable(const ULookup* table) { table_ = table; }

  enum class Zone { kNone, kRam, kRom };
  // Chooses the zone for the note and places the position on its start.
  Zone SelectZone(int channel, int key, int velocity);
  bool HasZone() const { return has_zone_; }
  void ClearZone() { has_zone_ = false; }
  const Jzone& CurrentZone() const { return zone_; }
  const SampleSpan& Span() const { return span_; }

  // The playback step for a note at `semitones` from the sample's root
  // (tuning of the zone included by the caller through SemitonesFor).
  static uint32_t IncrementFor(double semitones, double sample_rate, double engine_rate);
  // Semitones from the recorded pitch for `key`: (key - root) x scale
  // tuning + coarse and fine tuning + the sample's correction.
  double SemitonesFor(int key) const;
  // Starts playback at the zone's start: the first step lands on it.
  void StartPlayback(uint32_t increment) {
    increment_ = increment;
    fraction_ = 0u - increment;
    position_ = span_.start;
    boundary_ = std::min(span_.loop_end, span_.end);
  }
  void SetIncrement(uint32_t increment) { increment_ = increment; }

  // One output sample: advances the position and interpolates. Returns
  // false (and leaves the outputs alone) once the sample has ended.
  // `released` ends a loop of mode 3.
  bool Step(bool released, float& main_out, float& partner_out);
  int64_t Position() const { return position_; }

 protected:
  float Interpolate(int64_t index, uint32_t fraction) const;

  SoundfontBank* bank_ = nullptr;
  const ULookup* table_ = nullptr;
  Jzone zone_;
  SampleSpan span_;
  bool has_zone_ = false;
  uint32_t increment_ = 0;
  uint32_t fraction_ = 0;
  int64_t position_ = 0;
  int64_t boundary_ = 0;

 public:
  // 1 after a note asked for a ROM sample, 0 after a note that played or a
  // program or bank change (read by the panel from the voice-0 module).
  std::atomic<int32_t> rom_notice_{0};
};
