// ug_sample_player2: notes, envelope and routines of the SoundFont player.
#include "modules/sources/samples/ug_sample_player2.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_master.h"
#include "engine/lookup_tables.h"
#include "engine/uplug.h"
#include "engine/voice_list.h"
#include "modules/sources/samples/soundfont_bank_source.h"

namespace {
// Envelope times are limited to the SoundFont 2 range of the volume
// envelope generators (1 ms to 100 s); sustain to 0 to 1000 cB.
constexpr int kMinTimecents = -12000;
constexpr int kMaxTimecents = 8000;
// Stores a time as octaves of a second, offset by 8000 timecents, the form that StartRamp turns
// back into seconds. 0 timecents (1 s) gives 8000 / 1200 = 6.67, and -12000 gives -3.33, which
// stands for 2^-10 s.
float EnvelopeTime(int16_t timecents) {
  return (std::clamp<int>(timecents, kMinTimecents, kMaxTimecents) + 8000) / 1200.0f;
}
// The scale is linear in centibels: 0 cB gives 10, 200 cB gives 8, and 1000 cB or more gives 0.
// AdvanceStage multiplies by 0.1 to get a level from 0 to 1.
float SustainLevel(int16_t centibels) {
  return 10.0f - std::clamp<int>(centibels, 0, 1000) / 100.0f;
}
}  // namespace

ug_sample_player2::ug_sample_player2() { channel_setting_ = -1; }

// The plugs must stay in the order of PlugIndex, because GetPlug is called with those values.
void ug_sample_player2::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Left Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &left_);
  list.emplace_back(nullptr, 0, "Right Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &right_);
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
}

int ug_sample_player2::Open() {
  ug_notesource::Open();
  bend_ = VoiceZero()->bend_;
  stage_ = kOff;
  level_ = 0.0f;
  step_ = 0.0f;
  stage_end_ = kNoStageEnd;
  if (audio_master_) SetInterpolationTable(InitInterpolationTable(audio_master_->LookupTables()));
  AttachBank();
  routine_ = Routine::kSilent;
  // Forgets the choices applied before, so the first values announced after opening take effect
  // even if they equal those of the last run.
  applied_bank_ = applied_patch_ = -1;
  return 0;
}

SoundfontBankSource* ug_sample_player2::Source() const {
  return dynamic_cast<SoundfontBankSource*>(DocumentModule());
}

// Falls back to this module when there is no original of the same class, so callers need no null
// check.
ug_sample_player2* ug_sample_player2::VoiceZero() {
  auto* original = dynamic_cast<ug_sample_player2*>(GetOriginal());
  return original != nullptr ? original : this;
}

void ug_sample_player2::AttachBank() { HoldBankOf(Source()); }

// The low four bits of the message are its channel. Without a bank, or on a channel switched off
// in the bank, the message is dropped before the note source sees it, note-offs included.
void ug_sample_player2::OnMidiMessage(int64_t time, uint32_t message) {
  if (bank_ == nullptr || !bank_->Selection(static_cast<int>(message & 0x0F)).enabled) return;
  ug_notesource::OnMidiMessage(time, message);
}

void ug_sample_player2::OnBankSelect(int channel, int bank) {
  VoiceZero()->rom_notice_ = 0;
  if (bank_ != nullptr) bank_->SetBank(channel, bank);
  RequestGuiUpdate();
}

void ug_sample_player2::OnProgramChange(int channel, int program) {
  VoiceZero()->rom_notice_ = 0;
  // Every copy hears it; the shared bank is set once.
  if (bank_ != nullptr && IsMaster()) bank_->SetProgram(channel, program);
  RequestGuiUpdate();
}

void ug_sample_player2::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  const UPlug* plug = c->input;
  if (plug == GetPlug(PN_BANK) || plug == GetPlug(PN_PATCH)) {
    if (!IsMaster()) return;
    SoundfontBankSource* source = Source();
    const int channel = source != nullptr ? source->CurrentChannel() : 0;
    // Only a new value chooses: the plugs announce their values again at
    // the start, after MIDI of the first block, whose program change or
    // bank select must stand.
    if (plug == GetPlug(PN_BANK)) {
      if (bank_choice_ == applied_bank_) return;
      applied_bank_ = bank_choice_;
      OnBankSelect(channel, bank_choice_);
    } else {
      if (patch_choice_ == applied_patch_) return;
      applied_patch_ = patch_choice_;
      OnProgramChange(channel, patch_choice_);
    }
    return;
  }
  ug_notesource::OnPlugStateChange(time, c, state);
}

void ug_sample_player2::OnNotify(int code, int value) {
  if (code == kSoundfontChoiceChanged) {
    SoundfontBankSource* source = Source();
    if (bank_ != nullptr && source != nullptr) {
      for (int channel = 0; channel < kChannels; ++channel) {
        const SoundfontBank::ChannelSelection choice = source->ChannelChoice(channel);
        bank_->SetBank(channel, choice.bank);
        bank_->SetProgram(channel, choice.program);
        // The panel leaves the channel switch to this thread too.
        bank_->SetEnabled(channel, choice.enabled != 0);
      }
    }
    RequestGuiUpdate();
  } else if (code == kSoundfontBankLoaded) {
    // The voice ends before the bank changes hands. HoldBank returns early when the pointer is the
    // same, so it would not by itself stop a note whose zone came from the earlier contents.
    VoiceDone();
    AttachBank();
  } else {
    ug_base::OnNotify(code, value);
  }
}

// The bend is scaled by the channel's range and added in semitones: a bend of 0.5 with a range of
// 2 raises the note by one semitone. Without a controller table the range is 2.
uint32_t ug_sample_player2::PitchIncrement() const {
  const ChannelControllers* channels = ChannelTable();
  const float range = channels != nullptr ? channels[channel_ & 15].bend_range : 2.0f;
  return IncrementFor(range * bend_ + SemitonesFor(note_), span_.sample_rate, SampleRate());
}

void ug_sample_player2::NoteOn(int channel, int note, int velocity) {
  Wake();
  ug_notesource::NoteOn(channel, note, velocity);
  const ChannelControllers* channels = ChannelTable();
  // Taken from the channel before PitchIncrement runs, because OnPitchBend stores nothing while
  // the voice has no zone.
  bend_ = channels != nullptr ? channels[channel & 15].pitch_bend : 0.0f;
  // Must be read before routine_ is overwritten below; it decides whether the outputs still need a
  // stop message.
  const bool was_sounding = routine_ == Routine::kMono || routine_ == Routine::kStereo;
  // Interpolate reads the table without a null check, so without a table no zone is chosen and the
  // voice stays silent.
  const Zone zone =
      ug_soundfont_user::table_ != nullptr ? SelectZone(channel, note, velocity) : Zone::kNone;
  ug_sample_player2* voice0 = VoiceZero();
  if (zone == Zone::kRam) {
    if (voice0->rom_notice_ != 0) {
      voice0->rom_notice_ = 0;
      RequestGuiUpdate();
    }
    routine_ = span_.stereo ? Routine::kStereo : Routine::kMono;
    attack_ = EnvelopeTime(zone_.GetGen(Jzone::kAttackVol));
    decay_ = EnvelopeTime(zone_.GetGen(Jzone::kDecayVol));
    sustain_ = SustainLevel(zone_.GetGen(Jzone::kSustainVol));
    release_ = EnvelopeTime(zone_.GetGen(Jzone::kReleaseVol));
    GetPlug(PN_LEFT)->TransmitState(SampleClock(), ST_RUN);
    GetPlug(PN_RIGHT)->TransmitState(SampleClock(), ST_RUN);
    StartPlayback(PitchIncrement());
    // AdvanceStage treats kOff as the way into the attack, so a voice taken over while sounding
    // also starts again from level 0.
    stage_ = kOff;
    AdvanceStage(SampleClock());
    return;
  }
  if (zone == Zone::kRom) {
    voice0->rom_notice_ = 1;
    RequestGuiUpdate();
  }
  // A voice taken from a sounding note stops its outputs.
  routine_ = was_sounding ? Routine::kStop : Routine::kSilent;
  stage_ = kOff;
  stage_end_ = kNoStageEnd;
}

// Jumps to the sustain stage and advances at once, so the release ramps down from the level
// reached so far, even in mid-attack. A voice already releasing or off is left alone.
void ug_sample_player2::NoteOff(int /*channel*/, int /*note*/, int /*velocity*/) {
  Wake();
  if (stage_ < kRelease) {
    stage_ = kSustain;
    AdvanceStage(SampleClock());
  }
}

// Fades the voice quickly so that it can be reused. Unlike NoteOff it also restarts a release
// already under way. StartRamp fixes the step and the end when called, so the zone's release time
// can be put back right afterwards; the NoteOff call then finds the stage past sustain and changes
// no stage.
void ug_sample_player2::RetriggerOff(int channel, int note, int velocity) {
  Wake();
  const float release = release_;
  release_ = -1.0f;  // about 4.9 ms
  if (stage_ < kOff) {
    stage_ = kSustain;
    AdvanceStage(SampleClock());
  }
  NoteOff(channel, note, velocity);
  release_ = release;
}

void ug_sample_player2::OnPitchBend(float value) {
  if (!HasZone()) return;
  bend_ = value;
  SetIncrement(PitchIncrement());
}

// Sets a linear ramp from the present level to the target. A time of 6.67 is 2^0 = 1 s, so at
// 44100 Hz a rise from 0 to 1 has a step of 1 / 44100. The minimum of one sample keeps the
// division valid and puts the stage end after `now`, which ProcessOutputs needs to make progress.
void ug_sample_player2::StartRamp(float target, float time, int64_t now) {
  const double duration = std::max(
      1.0, std::exp2((static_cast<double>(time) * 1200.0 - 8000.0) / 1200.0) * SampleRate());
  step_ = static_cast<float>((target - level_) / duration);
  stage_end_ = now + static_cast<int64_t>(duration);
}

void ug_sample_player2::AdvanceStage(int64_t now) {
  // Sustain sets no end of its own, so it holds until NoteOff or RetriggerOff moves it on or the
  // sample ends.
  stage_end_ = kNoStageEnd;
  switch (stage_) {
    case kOff:
      stage_ = kAttack;
      level_ = 0.0f;
      StartRamp(1.0f, attack_, now);
      break;
    case kAttack:
      stage_ = kDecay;
      StartRamp(sustain_ * 0.1f, decay_, now);
      break;
    case kDecay:
      stage_ = kSustain;
      // Sets the exact level, since the ramp's length was cut to whole samples and its steps are
      // rounded.
      level_ = sustain_ * 0.1f;
      step_ = 0.0f;
      // A sustain level of zero would otherwise hold a silent voice until its note-off.
      if (level_ == 0.0f) VoiceDone();
      break;
    case kSustain:
      stage_ = kRelease;
      StartRamp(0.0f, release_, now);
      break;
    default:
      stage_ = kOff;
      level_ = 0.0f;
      step_ = 0.0f;
      VoiceDone();
      break;
  }
}

// Ends the note but leaves the stop messages to ProcessOutputs, which knows the exact sample:
// kStop asks for them once. A routine that is already silent stays so, and no second stop is sent.
void ug_sample_player2::VoiceDone() {
  if (routine_ != Routine::kSilent) routine_ = Routine::kStop;
  stage_ = kOff;
  stage_end_ = kNoStageEnd;
  if (Voice* voice = (Flags() & UGF_POLYPHONIC) ? GetVoice() : nullptr) voice->SetNote(-1);
  ClearZone();
}

// Returns the number of samples written, fewer than `count` when the sample ends. The stage is
// read once, so the caller must not pass a piece that crosses a stage end.
template <bool kStereo>
int ug_sample_player2::Render(int start, int count) {
  float* left = left_ + start;
  float* right = right_ + start;
  const bool released = stage_ >= kRelease;
  float level = level_;
  const float step = step_;
  for (int i = 0; i < count; ++i) {
    float main = 0.0f;
    float partner = 0.0f;
    if (!Step(released, main, partner)) {
      level_ = level;
      return i;
    }
    level += step;
    if constexpr (kStereo) {
      // The zone's own sample goes to the right output and its partner to the left.
      right[i] = main * level;
      left[i] = partner * level;
    } else {
      left[i] = right[i] = main * level;
    }
  }
  level_ = level;
  return count;
}

// Cuts the block at envelope stage ends and at the end of the sample, so that each change falls on
// its exact sample.
void ug_sample_player2::ProcessOutputs(int start, int count) {
  int done = 0;
  while (done < count) {
    const int64_t now = SampleClock() + done;
    if (routine_ == Routine::kSilent || routine_ == Routine::kStop) {
      std::fill(left_ + start + done, left_ + start + count, 0.0f);
      std::fill(right_ + start + done, right_ + start + count, 0.0f);
      if (routine_ == Routine::kStop) {
        GetPlug(PN_LEFT)->TransmitState(now, ST_STOP);
        GetPlug(PN_RIGHT)->TransmitState(now, ST_STOP);
        routine_ = Routine::kSilent;
      }
      return;
    }
    if (stage_end_ <= now) {
      AdvanceStage(now);
      // Goes round again because the new stage may have ended the voice; the rest of the block is
      // then silence.
      continue;
    }
    const int piece = static_cast<int>(std::min<int64_t>(count - done, stage_end_ - now));
    const int rendered = routine_ == Routine::kStereo ? Render<true>(start + done, piece)
                                                      : Render<false>(start + done, piece);
    done += rendered;
    // A short piece leaves part of the block unfilled, so the next turn of the loop finds kStop,
    // clears the rest and sends the stop at this sample.
    if (rendered < piece) VoiceDone();  // the sample ended
  }
}

template int ug_sample_player2::Render<false>(int, int);
template int ug_sample_player2::Render<true>(int, int);
