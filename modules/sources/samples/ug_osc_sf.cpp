// ug_osc_sf: gate and pitch handling around the shared SoundFont playback.
#include "modules/sources/samples/ug_osc_sf.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_master.h"
#include "engine/lookup_tables.h"
#include "engine/uplug.h"
#include "modules/shared/gate_edges.h"
#include "modules/sources/samples/soundfont_bank_source.h"

namespace {
// Accepted for old documents; this module does not answer patch changes.
bool g_ignore_program_change = true;
constexpr uint32_t kFileTextFlags = 0x112;
}  // namespace

void ug_osc_sf::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&file_text_, 0, "Unused", DR_PARAMETER, DT_TEXT, "", "sf2", kFileTextFlags,
                    "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)",
                    nullptr);
  list.emplace_back(
      &bank_choice_, 0, "Bank", DR_IN, DT_ENUM, "0", "1,2,3", 0,
      "Provides external choice of bank. NOTE: Changing bank via external control only works while "
      "audio engine is running",
      nullptr);
  list.emplace_back(&patch_choice_, 0, "Patch", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                    "Provides external choice of patch. NOTE: Changing patch via external control "
                    "only works while "
                    "audio engine is running",
                    nullptr);
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT,
                    "Triggers the sample when greater then 0 V ", &gate_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "100, 0, 10, 0",
                    IO_AUDIO_INPUT_DEFAULT, "1 Volt per Octave, 5V = Middle A", &pitch_);
  list.emplace_back(
      nullptr, 0, "Velocity", DR_IN, DT_FSAMPLE, "8", "100, 0, 10, 0", IO_AUDIO_INPUT_DEFAULT,
      "Chooses between velocity-split samples in soundfont file (if any)", &velocity_);
  list.emplace_back(nullptr, 0, "Left (mono)", DR_OUT, DT_FSAMPLE, "", "", 0, "", &left_);
  list.emplace_back(nullptr, 0, "Right", DR_OUT, DT_FSAMPLE, "", "", 0, "", &right_);
  list.emplace_back(
      &g_ignore_program_change, 0, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "1", "", 0,
      "Prevents this control responding to patch changes from 'Patch Select' module", nullptr);
}

// Playback starts silent: with playing_ false, ChooseRoutine picks SilentRoutine until a gate
// starts a note. When there is no audio master the interpolation table is not set here, and
// StartNote refuses to play while the table or the bank is null.
int ug_osc_sf::Open() {
  ug_base::Open();
  if (audio_master_) SetInterpolationTable(InitInterpolationTable(audio_master_->LookupTables()));
  AttachBank();
  playing_ = false;
  ChooseRoutine();
  return 0;
}

// Null when the document module does not implement the interface, so callers must handle that; the
// plug handlers fall back to channel 0.
SoundfontBankSource* ug_osc_sf::Source() const {
  return dynamic_cast<SoundfontBankSource*>(DocumentModule());
}

// The ROM notice is kept on the original module rather than on each voice, so any voice can set or
// clear the same flag. A module without an original uses itself.
ug_osc_sf* ug_osc_sf::VoiceZero() {
  auto* original = dynamic_cast<ug_osc_sf*>(GetOriginal());
  return original != nullptr ? original : this;
}

void ug_osc_sf::AttachBank() { HoldBankOf(Source()); }

// Pitch runs 0.1 per octave, so 120 semitones per 1.0. pitch_offset_ and span_ belong to the
// current note and must be set first. For key 81 with SemitonesFor giving 12, the offset is 0.6 -
// 0.1 = 0.5, and pitch 0.6 yields 12 semitones; a pitch between keys adds its fraction.
uint32_t ug_osc_sf::PitchIncrement(float pitch) const {
  return IncrementFor((static_cast<double>(pitch) - pitch_offset_) * 120.0, span_.sample_rate,
                      SampleRate());
}

void ug_osc_sf::StartNote(float pitch, float velocity) {
  if (bank_ == nullptr || table_ == nullptr) return;
  Wake();
  // The extra half rounds to the nearest key: pitch 0.5 gives floor(69.5) = key 69, and 0.6 gives
  // 81. Pitch 1.0 would give 129 and is clamped to 127.
  const int key = std::clamp(static_cast<int>(std::floor((pitch - 0.5) * 120.0 + 69.5)), 0, 127);
  const int vel = std::clamp(static_cast<int>(velocity * 127.0f), 0, 127);
  ug_osc_sf* voice0 = VoiceZero();
  switch (SelectZone(0, key, vel)) {
    case Zone::kRam:
      if (voice0->rom_notice_ != 0) {
        voice0->rom_notice_ = 0;
        RequestGuiUpdate();
      }
      playing_ = true;
      // The key's own voltage plays the zone at its tuning.
      pitch_offset_ = static_cast<float>((key - 69) / 120.0 + 0.5 - SemitonesFor(key) / 120.0);
      // Needs playing_, span_ and pitch_offset_ already set: it picks mono or stereo from the span
      // and, for a steady pitch, computes an increment from the offset.
      ChooseRoutine();
      GetPlug(PN_LEFT)->TransmitState(SampleClock(), ST_RUN);
      GetPlug(PN_RIGHT)->TransmitState(SampleClock(), ST_RUN);
      StartPlayback(PitchIncrement(pitch));
      return;
    case Zone::kRom:
      voice0->rom_notice_ = 1;
      RequestGuiUpdate();
      break;
    case Zone::kNone:
      break;
  }
  playing_ = false;
  ChooseRoutine();
}

// The time is an absolute sample clock and may lie inside the block being rendered. Swapping the
// routine does not affect a PlayRoutine call already under way, so that call must silence its own
// remaining samples.
void ug_osc_sf::StopPlayback(int64_t time) {
  GetPlug(PN_LEFT)->TransmitState(time, ST_STOP);
  GetPlug(PN_RIGHT)->TransmitState(time, ST_STOP);
  playing_ = false;
  ClearZone();
  ChooseRoutine();
}

// Two levels: inner_routine_ renders sound or silence, and GateRoutine wraps it only while the
// gate streams. Call this after any change to playing_, the streaming flags or the zone, or the
// old routine keeps running.
void ug_osc_sf::ChooseRoutine() {
  if (!playing_) {
    inner_routine_ = static_cast<process_func>(&ug_osc_sf::SilentRoutine);
  } else {
    // A steady pitch is converted once here, because the PlayRoutine variants without pitch
    // streaming never touch the increment.
    if (!pitch_streams_) SetIncrement(PitchIncrement(GetPlug(PN_PITCH)->GetSampleAtClock()));
    if (span_.stereo) {
      inner_routine_ = pitch_streams_
                           ? static_cast<process_func>(&ug_osc_sf::PlayRoutine<true, true>)
                           : static_cast<process_func>(&ug_osc_sf::PlayRoutine<true, false>);
    } else {
      inner_routine_ = pitch_streams_
                           ? static_cast<process_func>(&ug_osc_sf::PlayRoutine<false, true>)
                           : static_cast<process_func>(&ug_osc_sf::PlayRoutine<false, false>);
    }
  }
  SetProcessRoutine(gate_streams_ ? static_cast<process_func>(&ug_osc_sf::GateRoutine)
                                  : inner_routine_);
}

// A low gate does not stop the note. PlayRoutine passes the released state to Step, and the note
// ends when Step returns false.
void ug_osc_sf::GateChanged(float value) {
  gate_high_ = value > 0.0f;
  if (gate_high_)
    StartNote(GetPlug(PN_PITCH)->GetSampleAtClock(), GetPlug(PN_VELOCITY)->GetSampleAtClock());
}

// A sounding voice keeps its own copy of the zone, so a new bank or patch is heard only once the
// note is selected again. Silent voices are left alone.
void ug_osc_sf::RestartNote() {
  if (!playing_) return;
  StopPlayback(SampleClock());
  StartNote(GetPlug(PN_PITCH)->GetSampleAtClock(), GetPlug(PN_VELOCITY)->GetSampleAtClock());
}

void ug_osc_sf::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  const UPlug* plug = c->input;
  if (plug == GetPlug(PN_GATE)) {
    gate_streams_ = state == ST_RUN;
    ChooseRoutine();
    // While the gate streams, GateRoutine finds the edges itself; a steady gate has only this call
    // to act on its new value.
    if (!gate_streams_) GateChanged(GetPlug(PN_GATE)->GetSampleAtClock());
  } else if (plug == GetPlug(PN_PITCH)) {
    pitch_streams_ = state == ST_RUN;
    ChooseRoutine();
  } else if (plug == GetPlug(PN_BANK)) {
    SoundfontBankSource* source = Source();
    const int channel = source != nullptr ? source->CurrentChannel() : 0;
    VoiceZero()->rom_notice_ = 0;
    if (bank_ != nullptr) bank_->SetBank(channel, bank_choice_);
    RequestGuiUpdate();
    RestartNote();
  } else if (plug == GetPlug(PN_PATCH)) {
    SoundfontBankSource* source = Source();
    OnProgramChange(source != nullptr ? source->CurrentChannel() : 0, patch_choice_);
    RestartNote();
  }
}

// Does not restart the sounding note; the patch plug's handler does that separately.
void ug_osc_sf::OnProgramChange(int channel, int program) {
  VoiceZero()->rom_notice_ = 0;
  if (bank_ != nullptr) bank_->SetProgram(channel, program);
  RequestGuiUpdate();
}

void ug_osc_sf::OnNotify(int code, int value) {
  if (code == kSoundfontChoiceChanged) {
    SoundfontBankSource* source = Source();
    if (bank_ != nullptr && source != nullptr) {
      // StartNote selects zones from channel 0, so that channel's choice is the one copied.
      const SoundfontBank::ChannelSelection choice = source->ChannelChoice(0);
      bank_->SetBank(0, choice.bank);
      bank_->SetProgram(0, choice.program);
    }
    RequestGuiUpdate();
  } else if (code == kSoundfontBankLoaded) {
    // Stop first: the current span holds positions in the old bank's sample data, which must not
    // be read against another bank.
    StopPlayback(SampleClock());
    AttachBank();
  } else {
    ug_base::OnNotify(code, value);
  }
}

void ug_osc_sf::SilentRoutine(int start, int count) {
  std::fill(left_ + start, left_ + start + count, 0.0f);
  std::fill(right_ + start, right_ + start + count, 0.0f);
}

template <bool kStereo, bool kPitchStreams>
void ug_osc_sf::PlayRoutine(int start, int count) {
  float* left = left_ + start;
  float* right = right_ + start;
  [[maybe_unused]] const float* pitch = pitch_ + start;
  // Constant for the whole call, since GateRoutine splits a streaming gate at its edges.
  const bool released = !gate_high_;
  for (int i = 0; i < count; ++i) {
    if constexpr (kPitchStreams) SetIncrement(PitchIncrement(pitch[i]));
    float main = 0.0f;
    float partner = 0.0f;
    // When the note ends at sample i, the stop is sent for that exact clock and the rest of both
    // outputs is zeroed.
    if (!Step(released, main, partner)) {
      StopPlayback(SampleClock() + i);
      std::fill(left + i, left + count, 0.0f);
      std::fill(right + i, right + count, 0.0f);
      return;
    }
    // In a stereo pair the main sample is the right channel and the partner the left; mono goes to
    // both.
    if constexpr (kStereo) {
      right[i] = main;
      left[i] = partner;
    } else {
      left[i] = main;
      right[i] = main;
    }
  }
}

// Renders stretches between gate edges, moving sample_clock_ so that state changes carry the exact
// time. With start 0, count 96 and a rising edge at 40, samples 0 to 39 use the old routine, the
// note starts at run_start + 40, and the rest use the new one. Offsets count from start, hence
// start + i for buffers but run_start + i for the clock.
void ug_osc_sf::GateRoutine(int start, int count) {
  const int64_t run_start = sample_clock_;
  SplitAtGateEdges(
      gate_ + start, count, gate_high_,
      [&](int i, int n) {
        sample_clock_ = run_start + i;
        const auto routine = inner_routine_;  // an edge may have changed it
        (this->*routine)(start + i, n);
      },
      [&](int j) {
        sample_clock_ = run_start + j;
        if (gate_high_) StartNote(pitch_[start + j], velocity_[start + j]);
      });
  // The clock is left as it was found, since the stretches moved it only for their own use.
  sample_clock_ = run_start;
}

// The four pairs ChooseRoutine can pick; another template flag would need its combinations in both
// places.
template void ug_osc_sf::PlayRoutine<false, false>(int, int);
template void ug_osc_sf::PlayRoutine<false, true>(int, int);
template void ug_osc_sf::PlayRoutine<true, false>(int, int);
template void ug_osc_sf::PlayRoutine<true, true>(int, int);
