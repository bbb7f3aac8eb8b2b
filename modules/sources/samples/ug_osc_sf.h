// ug_osc_sf ("Soundfont Oscillator"): a monophonic sample oscillator on
// channel 0 of a shared SoundFont bank. A rise of "Gate" chooses the zone
// for the key nearest "Pitch" (1 V per octave, 5 V = A4) and "Velocity" and
// plays it from its start; between gate edges the pitch follows "Pitch".
// Mono zones play on both outputs; a stereo pair plays its left sample on
// "Left (mono)" and its right sample on "Right". The outputs stream while a
// sample plays and stop when it ends. The module never sleeps.
//
// The bank belongs to the panel control (a SoundfontBankSource); the
// module holds a reference of its own. Audio thread, except Open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ug_base.h"
#include "modules/sources/samples/ug_soundfont_user.h"

class SoundfontBankSource;

class ug_osc_sf : public ug_base, public ug_soundfont_user {
 public:
  static constexpr const char* kTypeName = "Soundfont Oscillator";
  enum PlugIndex {
    PN_FILE,
    PN_BANK,
    PN_PATCH,
    PN_GATE,
    PN_PITCH,
    PN_VELOCITY,
    PN_LEFT,
    PN_RIGHT,
    PN_IGNORE_PC
  };

  ~ug_osc_sf() override = default;
  ug_base* Create() override { return new ug_osc_sf(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnNotify(int code, int value) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnProgramChange(int channel, int program) override;

  void AttachBank();
  void StartNote(float pitch, float velocity);
  void GateChanged(float value);
  void StopPlayback(int64_t time);
  void ChooseRoutine();
  uint32_t PitchIncrement(float pitch) const;

  bool Playing() const { return playing_; }

  // Process routines.
  void GateRoutine(int start, int count);
  void SilentRoutine(int start, int count);
  template <bool kStereo, bool kPitchStreams>
  void PlayRoutine(int start, int count);

 private:
  ug_osc_sf* VoiceZero();
  SoundfontBankSource* Source() const;
  void RestartNote();

  bool gate_high_ = false;
  float* left_ = nullptr;
  float* right_ = nullptr;
  float* gate_ = nullptr;
  float* pitch_ = nullptr;
  float* velocity_ = nullptr;
  float pitch_offset_ = 0.5f;
  std::string file_text_;
  int16_t bank_choice_ = 0;
  int16_t patch_choice_ = 0;
  process_func inner_routine_ = nullptr;
  bool playing_ = false;
  bool gate_streams_ = false;
  bool pitch_streams_ = false;
};
