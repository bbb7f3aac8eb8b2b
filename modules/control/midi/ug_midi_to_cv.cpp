// MIDI to CV: note priority and history in the master, gate, velocity, glide
// and bend in every copy.
#include "modules/control/midi/ug_midi_to_cv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/voice_list.h"

namespace {

int32_t FloatBits(float f) {
  int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i;
}

float BitsToFloat(int32_t i) {
  float f;
  std::memcpy(&f, &i, sizeof f);
  return f;
}

// Steps of a glide of `distance` at `rate` before its last sample, which is
// the target itself (so no rounding overshoots it): the glide's length in
// samples, rounded to the nearest, minus one. 0 (a jump) when that is not a
// positive count; capped far beyond any real glide.
int32_t GlideSteps(float distance, float rate) {
  const double n = std::floor(static_cast<double>(distance) / rate + 0.5) - 1.0;
  if (!(n > 0.0)) return 0;  // NaN too
  return n > 1.0e9 ? 1000000000 : static_cast<int32_t>(n);
}

}  // namespace

ug_midi_to_cv::ug_midi_to_cv() {
  std::fill(std::begin(history_), std::end(history_), static_cast<int8_t>(-1));
}

void ug_midi_to_cv::DescribePlugs(InterfaceObjectArray& list) {
  ug_notesource::DescribePlugs(list);
  list.emplace_back(&bend_range_, 0, "Bend Range", DR_IN, DT_ENUM, "12", "range 0,12", 0,
                    "Maximum MIDI bender range in semitones", nullptr);
  list.emplace_back(nullptr, 0, "Gate", DR_OUT, DT_FSAMPLE, "0", "", 0,
                    "Use this to control an envelope (ADSR)", nullptr);
  list.emplace_back(nullptr, 0, "Pitch", DR_OUT, DT_FSAMPLE, "0", "", 0,
                    "Use this to control an Oscillator or Filter Pitch", &pitch_out_);
  list.emplace_back(nullptr, 0, "Velocity", DR_OUT, DT_FSAMPLE, "0", "", 0,
                    "Provides MIDI velocity level (How fast you hit the key)", nullptr);
  list.emplace_back(nullptr, 0, "Aftertouch", DR_OUT, DT_FSAMPLE, "0", "", 0,
                    "Provides MIDI Aftertouch level", nullptr);
  list.emplace_back(&mono_, 0, "Mono Mode", DR_IN, DT_ENUM, "0", "On=1,Off=0", 2,
                    "Limit sound to one voice. Enables the Retrigger option", nullptr);
  list.emplace_back(&retrigger_, 0, "Retrigger", DR_IN, DT_ENUM, "1", "On=1,Off=0", 2,
                    "Retrigger Envelopes when playing legato (you hit a note before releasing "
                    "previous). Used with Mono Mode.",
                    nullptr);
  list.emplace_back(nullptr, 0, "Portamento Time", DR_IN, DT_FSAMPLE, "0", "", 0x202,
                    "Time for pitch to slide to a new note (When you play legato)", &portamento_);
  list.emplace_back(&mono_priority_, 0, "Mono Note Priority", DR_IN, DT_ENUM, "3",
                    "Off,Low,High,Last", 2, "", nullptr);
}

int ug_midi_to_cv::Open() {
  ug_notesource::Open();
  velocity_out_.SetPlug(GetPlug(PN_VELOCITY));
  aftertouch_out_.SetPlug(GetPlug(PN_AFTERTOUCH));
  gate_out_.SetPlug(GetPlug(PN_GATE));
  return 0;
}

void ug_midi_to_cv::Resume() {
  ug_notesource::Resume();
  gate_out_.ResetStaticCountdown();
  velocity_out_.ResetStaticCountdown();
  aftertouch_out_.ResetStaticCountdown();
}

void ug_midi_to_cv::HandleEvent(ug_event* e) {
  if (e->event_type == kEventGlide)
    StartGlide(BitsToFloat(e->parm1), BitsToFloat(e->parm2));
  else
    ug_notesource::HandleEvent(e);
}

void ug_midi_to_cv::InstallOutputsRoutine() { SetProcessRoutine(&ug_notesource::OutputsRoutine); }

double ug_midi_to_cv::PortamentoSeconds(float v) {
  const double volts = 10.0 * static_cast<double>(v);
  return std::exp2(((volts - 2.0) * 12000.0 * 0.1 - 8000.0) / 1200.0);
}

void ug_midi_to_cv::GlideFor(float distance, float& rate, int32_t& steps) const {
  rate = 0.0f;
  steps = 0;
  if (distance == 0.0f) return;
  const float v = portamento_ ? portamento_[BlockPosition()] : 0.0f;
  if (v == 0.0f) return;
  const double r = static_cast<double>(distance) / (PortamentoSeconds(v) * SampleRate());
  const auto step = static_cast<float>(r);
  const int32_t n = GlideSteps(distance, step);
  if (!std::isfinite(step) || step == 0.0f || n == 0) return;  // a jump
  rate = step;
  steps = n;
}

float ug_midi_to_cv::MonoPitchAt(int64_t time) const {
  const int64_t done = time - mono_start_time_;
  if (mono_samples_ == 0 || done >= mono_samples_) return mono_target_;
  return mono_start_ + mono_rate_ * static_cast<float>(done);
}

// ---- the master: MIDI decoding

void ug_midi_to_cv::OnMidiMessage(int64_t time, uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int kind = status & 0xF0;
  if (kind != 0x80 && kind != 0x90) {
    ug_notesource::OnMidiMessage(time, message);  // system messages are ignored there
    return;
  }
  const int channel = status & 0x0F;
  // Data bytes from outside index the key tables: 7 bits only.
  const int note = static_cast<int>((message >> 8) & 0x7F);
  const int velocity = static_cast<int>((message >> 16) & 0x7F);
  if (kind == 0x90 && velocity > 0)
    PlayNote(time, channel, note, velocity);
  else
    ReleaseNote(time, channel, note, velocity);
}

void ug_midi_to_cv::PlayNote(int64_t time, int channel, int note, int velocity) {
  held_[note] = 1;
  velocities_[note] = static_cast<int8_t>(velocity);
  history_index_ = (history_index_ + 1) & 15;
  history_[history_index_] = static_cast<int8_t>(note);

  if (mono_) {
    if (mono_priority_ == PRIORITY_LOW) {
      for (int k = 0; k < note; ++k)
        if (held_[k]) return;  // remembered, not played
    } else if (mono_priority_ == PRIORITY_HIGH) {
      for (int k = note + 1; k < 128; ++k)
        if (held_[k]) return;
    }
  }

  const float start = current_note_ < 0 ? NotePitch(note) : MonoPitchAt(time);
  mono_target_ = NotePitch(note);
  mono_start_ = start;
  mono_start_time_ = time;
  GlideFor(mono_target_ - start, mono_rate_, mono_samples_);
  if (mono_samples_ == 0) mono_start_ = mono_target_;
  current_note_ = note;

  VoiceList* voices = container_ ? container_->Voices() : nullptr;
  if (!voices) return;
  const int index = voices->NoteOn(time, channel, note, velocity, mono_ ? 0 : -1);
  if (index < 0 || index >= voices->VoiceCount()) return;
  if (ug_base* copy = voices->GetVoiceAt(index)->NoteSource())
    copy->PostEvent(time, kEventGlide, FloatBits(mono_start_), FloatBits(mono_target_), nullptr,
                    nullptr, true);
}

void ug_midi_to_cv::ReleaseNote(int64_t time, int channel, int note, int velocity) {
  if (current_note_ == note) current_note_ = -1;
  held_[note] = 0;

  int fallback = -1;
  if (mono_) {
    switch (mono_priority_) {
      case PRIORITY_LOW:
        for (int k = 0; k < 128; ++k) {
          if (held_[k]) {
            if (k > note) fallback = k;
            break;
          }
        }
        break;
      case PRIORITY_HIGH:
        for (int k = 127; k >= 0; --k) {
          if (held_[k]) {
            if (k < note) fallback = k;
            break;
          }
        }
        break;
      case PRIORITY_LAST:
        if (history_index_ >= 0 && history_[history_index_] == note) {
          // Each step clears a slot, so at most 16 steps reach an empty one.
          for (;;) {
            history_index_ = (history_index_ + 15) & 15;
            const int h = history_[history_index_];
            history_[history_index_] = -1;
            if (h < 0) break;
            if (held_[h]) {
              history_index_ = (history_index_ + 15) & 15;
              fallback = h;
              break;
            }
          }
        }
        break;
      default:
        break;
    }
  }

  if (fallback >= 0) {
    // Legato to the remaining key: no note-off, the voice keeps sounding.
    current_note_ = note;
    PlayNote(time, channel, fallback, velocities_[fallback]);
    return;
  }
  VoiceList* voices = container_ ? container_->Voices() : nullptr;
  if (!voices) return;
  if (sustain_[channel])
    voices->HoldNote(time, channel, note);
  else
    voices->NoteOff(time, channel, note, velocity);
}

// ---- every copy: note events

void ug_midi_to_cv::NoteOn(int channel, int note, int velocity) {
  ug_notesource::NoteOn(channel, note, velocity);
  InstallOutputsRoutine();
  const int64_t now = SampleClock();

  const float bend = table_ ? table_[channel & 15].pitch_bend : 0.0f;
  bend_.Hold(bend * static_cast<float>(bend_range_) / 120.0f);

  if (retrigger_ || !mono_) gate_out_.SetValue(now, 0.0f, 1);
  gate_level_ = 1.0f;
  ScheduleCall(now + kGateDipSamples, &ug_midi_to_cv::SetGateToLevel);

  const float target = static_cast<float>(velocity) / 127.0f;
  if (!mono_) {
    velocity_out_.SetValue(now, target, 1);
  } else {
    const float distance = std::fabs(target - velocity_out_.Value());
    velocity_out_.SetValue(now, target, static_cast<int>((distance + 1.0f) * 60.0f));
  }
}

void ug_midi_to_cv::NoteOff(int /*channel*/, int /*note*/, int /*velocity*/) {
  InstallOutputsRoutine();
  const int64_t now = SampleClock();
  gate_level_ = 0.0f;
  gate_out_.SetValue(now, 0.0f, 1);
  ScheduleCall(now + kGateDipSamples, &ug_midi_to_cv::SetGateToLevel);
}

void ug_midi_to_cv::SetGateToLevel() {
  InstallOutputsRoutine();
  gate_out_.SetValue(SampleClock(), gate_level_, 1);
}

void ug_midi_to_cv::RetriggerOff(int channel, int note, int velocity) {
  for (ug_base* envelope : envelopes_)
    envelope->PostEvent(SampleClock(), UET_NOTE_RETRIGGER, channel, note,
                        reinterpret_cast<void*>(static_cast<intptr_t>(velocity)), nullptr, true);
}

void ug_midi_to_cv::StartGlide(float start, float target) {
  InstallOutputsRoutine();
  pitch_.Hold(target);
  float rate;
  int32_t steps;
  GlideFor(target - start, rate, steps);
  if (steps > 0) {
    pitch_.start = pitch_.current = start;
    pitch_.rate = rate;
    pitch_.steps = steps;
  }
  const bool moving = pitch_.rate != 0.0f || bend_.rate != 0.0f;
  GetPlug(PN_PITCH)->TransmitState(SampleClock(), moving ? ST_RUN : ST_STATIC);
  ResetSleepCountdown();
}

void ug_midi_to_cv::OnPitchBend(float value) {
  InstallOutputsRoutine();
  const bool was_moving = bend_.rate != 0.0f;
  const float from = bend_.current;
  const float target = static_cast<float>(bend_range_) * value / 120.0f;
  // Every bend change is reached in 1/60 s.
  const auto rate = static_cast<float>((target - from) / (SampleRate() / 60.0));
  bend_.Hold(target);
  const int32_t steps = rate != 0.0f ? GlideSteps(target - from, rate) : 0;
  if (steps > 0) {
    bend_.start = bend_.current = from;
    bend_.rate = rate;
    bend_.steps = steps;
  }
  ResetSleepCountdown();
  if (bend_.rate != 0.0f) {
    if (!was_moving) GetPlug(PN_PITCH)->TransmitState(SampleClock(), ST_RUN);
  } else if (was_moving && pitch_.rate == 0.0f) {
    GetPlug(PN_PITCH)->TransmitState(SampleClock(), ST_STOP);
  }
}

void ug_midi_to_cv::OnChannelPressure(float value) {
  InstallOutputsRoutine();
  aftertouch_out_.SetValueDefault(SampleClock(), value);
}

// ---- output

void ug_midi_to_cv::PitchGlideRun(int start, int count) {
  float* out = pitch_out_ + start;
  int written = 0;
  while (written < count) {
    int e = count - written;
    if (pitch_.rate != 0.0f) e = std::min(e, pitch_.steps - pitch_.done);
    if (bend_.rate != 0.0f) e = std::min(e, bend_.steps - bend_.done);
    const float ps = pitch_.start, pr = pitch_.rate;
    const float bs = bend_.start, br = bend_.rate;
    const int32_t pd = pitch_.done + 1, bd = bend_.done + 1;
    float* o = out + written;
    for (int i = 0; i < e; ++i)
      o[i] = (ps + pr * static_cast<float>(pd + i)) + (bs + br * static_cast<float>(bd + i));
    written += e;
    bool ended = false;
    for (Glide* g : {&pitch_, &bend_}) {
      if (g->rate == 0.0f) continue;
      g->done += e;
      g->current = g->start + g->rate * static_cast<float>(g->done);
      if (g->done >= g->steps) {
        g->Hold(g->target);
        ended = true;
      }
    }
    // From here on the output holds still; the stop is announced one
    // sample after the first sample of the held value.
    if (ended && pitch_.rate == 0.0f && bend_.rate == 0.0f) {
      GetPlug(PN_PITCH)->TransmitState(SampleClock() + written + 1, ST_STOP);
      // The held value fills a sub-block before the module may sleep, so
      // that inputs reading it later (the stop comes after this run's last
      // sample when the glide ends there) find it in the buffer.
      ResetSleepCountdown();
    }
  }
}

void ug_midi_to_cv::ProcessOutputs(int start, int count) {
  bool can_sleep = true;
  if (pitch_.rate != 0.0f || bend_.rate != 0.0f) {
    can_sleep = false;
    PitchGlideRun(start, count);
  } else if (sleep_countdown_ > 0) {
    std::fill(pitch_out_ + start, pitch_out_ + start + count, pitch_.current + bend_.current);
    sleep_countdown_ -= count;
    if (sleep_countdown_ > 0) can_sleep = false;
  }
  gate_out_.Process(start, count, can_sleep);
  velocity_out_.Process(start, count, can_sleep);
  aftertouch_out_.Process(start, count, can_sleep);
  if (can_sleep) SetProcessRoutine(&ug_base::SleepRoutine);
}
