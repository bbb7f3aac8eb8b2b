// ug_sample_player2 ("Soundfont Player"): a polyphonic MIDI instrument on a
// shared SoundFont bank. Every voice runs its own copy; a note chooses the
// zone for its channel, key and velocity (each of the 16 channels plays its
// own program and bank) and plays it through a four-stage linear volume
// envelope read from the zone (attack, decay, sustain, release). Pitch bend
// follows the channel's bend range. Mono zones play on both outputs; a
// stereo pair plays its left sample on "Left Out", its right on "Right Out".
//
// The bank belongs to the panel control (a SoundfontBankSource); each copy
// holds a reference of its own. Audio thread, except Open.
#pragma once

#include <cstdint>

#include "modules/control/midi/ug_notesource.h"
#include "modules/sources/samples/ug_soundfont_user.h"

class SoundfontBankSource;

class ug_sample_player2 : public ug_notesource, public ug_soundfont_user {
 public:
  static constexpr const char* kTypeName = "Soundfont Player";
  enum PlugIndex { PN_MIDI_IN, PN_LEFT, PN_RIGHT, PN_BANK, PN_PATCH };
  enum Stage : int32_t { kAttack = 0, kDecay, kSustain, kRelease, kOff };
  static constexpr int64_t kNoStageEnd = INT64_MAX;

  ug_sample_player2();
  ~ug_sample_player2() override = default;
  ug_base* Create() override { return new ug_sample_player2(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnNotify(int code, int value) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnProgramChange(int channel, int program) override;

  // Note source.
  void OnChannelChanged() override { RequestGuiUpdate(); }
  void OnBankSelect(int channel, int bank) override;
  void NoteOn(int channel, int note, int velocity) override;
  void NoteOff(int channel, int note, int velocity) override;
  void RetriggerOff(int channel, int note, int velocity) override;
  void OnMidiMessage(int64_t time, uint32_t message) override;
  void OnPitchBend(float value) override;
  void ProcessOutputs(int start, int count) override;

  void AttachBank();
  void AdvanceStage(int64_t now);
  void VoiceDone();
  uint32_t PitchIncrement() const;

  int32_t CurrentStage() const { return stage_; }
  float Level() const { return level_; }

 private:
  enum class Routine { kSilent, kMono, kStereo, kStop };
  template <bool kStereo>
  int Render(int start, int count);
  void StartRamp(float target, float time, int64_t now);
  ug_sample_player2* VoiceZero();
  SoundfontBankSource* Source() const;

  int64_t stage_end_ = kNoStageEnd;
  float* left_ = nullptr;
  float* right_ = nullptr;
  float level_ = 0.0f;
  float step_ = 0.0f;
  float bend_ = 0.0f;
  // Times as (timecents + 8000) / 1200; sustain as 10 - centibels / 100.
  float attack_ = 0.0f;
  float decay_ = 0.4f;
  float sustain_ = 0.8f;
  float release_ = 0.3f;
  int32_t stage_ = kOff;
  int16_t bank_choice_ = 0;
  int16_t patch_choice_ = 0;
  // The "Bank" and "Patch" values last applied (-1 none since open).
  int16_t applied_bank_ = -1;
  int16_t applied_patch_ = -1;
  Routine routine_ = Routine::kSilent;
};
