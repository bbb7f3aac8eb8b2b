// Voice test modules.
#include "support/voice_test_modules.h"

#include <cmath>
#include <cstring>

#include "engine/audio_master.h"

namespace mvtest {

// ---- ug_test_notesource

void ug_test_notesource::DescribePlugs(InterfaceObjectArray& list) {
  // The base class lists its own plugs first, which puts Gate at index 2 and Pitch at index 3.
  // Open, SetGate, NoteOn and the PolySynth wiring all use those numbers, so a plug added before
  // these two would shift them.
  ug_notesource::DescribePlugs(list);
  list.emplace_back(nullptr, 0, "Gate", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &gate_out_);
  list.emplace_back(nullptr, 0, "Pitch", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &pitch_out_);
}

int ug_test_notesource::Open() {
  ug_notesource::Open();
  GetPlug(2)->TransmitState(SampleClock(), ST_STATIC);
  GetPlug(3)->TransmitState(SampleClock(), ST_STATIC);
  return 0;
}

void ug_test_notesource::ProcessOutputs(int start, int count) {
  for (int i = start; i < start + count; ++i) {
    gate_out_[i] = gate_;
    pitch_out_[i] = pitch_;
  }
}

void ug_test_notesource::SetGate(float gate) {
  gate_ = gate;
  GetPlug(2)->TransmitState(SampleClock(), ST_STATIC);
}

void ug_test_notesource::GateDown() { SetGate(0.0f); }

void ug_test_notesource::NoteOn(int channel, int note, int velocity) {
  ug_notesource::NoteOn(channel, note, velocity);
  if (log_) log_->notes.push_back({SampleClock(), VoiceNumber(), '+', channel, note, velocity});
  // Pitch is stored and announced before the gate, so a gate rise never goes out ahead of the
  // pitch it belongs to. Note 60 at velocity 127 gives pitch 60 / 128 = 0.46875 and gate 1.0; the
  // oscillator multiplies the pitch by 128 to get 60 back.
  pitch_ = static_cast<float>(note) / 128.0f;
  GetPlug(3)->TransmitState(SampleClock(), ST_STATIC);
  SetGate(static_cast<float>(velocity) / 127.0f);
  if (log_) {
    // An entry such as {60, 1000} drops the gate 1000 samples after the note-on with no note-off,
    // like a sound that decays by itself.
    auto it = log_->decay_after_on.find(note);
    if (it != log_->decay_after_on.end())
      ScheduleCall(SampleClock() + it->second, &ug_test_notesource::GateDown);
  }
}

void ug_test_notesource::NoteOff(int channel, int note, int velocity) {
  if (log_) log_->notes.push_back({SampleClock(), VoiceNumber(), '-', channel, note, velocity});
  int tail = 0;
  if (log_) {
    // The tail is looked up by the note the voice holds, not by the note argument. Without an
    // entry, or with a tail of 0, the gate falls at once.
    auto it = log_->release_tail.find(CurrentNote());
    if (it != log_->release_tail.end()) tail = it->second;
  }
  if (tail > 0)
    ScheduleCall(SampleClock() + tail, &ug_test_notesource::GateDown);
  else
    GateDown();
}

void ug_test_notesource::RetriggerOff(int channel, int note, int velocity) {
  if (log_) log_->notes.push_back({SampleClock(), VoiceNumber(), 'r', channel, note, velocity});
  // Unlike NoteOff, this ignores release_tail: the gate falls at once.
  GateDown();
}

void ug_test_notesource::OnPitchBend(float value) {
  if (log_) log_->bends.push_back({VoiceNumber(), value});
}

void ug_test_notesource::OnProgramChange(int /*channel*/, int /*program*/) {
  if (log_) log_->programs.push_back(VoiceNumber());
}

// ---- ug_test_voice_osc

void ug_test_voice_osc::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, "0", "", 0, "", &gate_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "0", "", 0, "", &pitch_);
  list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
}

int ug_test_voice_osc::Open() {
  SetProcessRoutine(&ug_test_voice_osc::Run);
  return ug_base::Open();
}

void ug_test_voice_osc::OnPlugStateChange(int64_t time, connector* /*c*/, state_type /*state*/) {
  const int pos = BlockPosition();
  // A running gate counts as high even when its sample at this position is 0, because it may rise
  // later in the block.
  const bool high = gate_[pos] > 0.0f || GetPlug(0)->State() == ST_RUN;
  // low_announced_ starts false, so the first low state still goes through and announces a static
  // output; further low states return here until a high one clears the flag.
  if (!high && !sounding_ && low_announced_) return;  // already silent
  SetProcessRoutine(&ug_test_voice_osc::Run);
  low_announced_ = !high;
  if (high) {
    // Only a rise from silence restarts the phase. A pitch or gate change while sounding alters
    // the increment alone, so the wave continues without a jump.
    if (!sounding_) phase_ = 0.0;
    sounding_ = true;
    const double note = pitch_[pos] * 128.0;
    const double rate = AudioMaster() ? AudioMaster()->SampleRate() : 44100.0;
    // Equal temperament around note 69 = 440 Hz: note 81 gives 880 Hz. At 44100 samples per
    // second, note 69 advances the phase by about 0.0627 radians per sample.
    increment_ = 2.0 * M_PI * 440.0 * std::pow(2.0, (note - 69.0) / 12.0) / rate;
    GetPlug(2)->TransmitState(time, ST_RUN);
  } else {
    sounding_ = false;
    GetPlug(2)->TransmitState(time, ST_STATIC);
    SwitchToStaticOutput();
  }
}

void ug_test_voice_osc::Run(int start, int count) {
  for (int i = start; i < start + count; ++i) {
    out_[i] = gate_[i] * static_cast<float>(std::sin(phase_));
    phase_ += increment_;
  }
}

// ---- ug_test_shared_sink

void ug_test_shared_sink::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "In", DR_IN, DT_FSAMPLE, "0", "", 0, "", &in_);
}

int ug_test_shared_sink::Open() {
  SetProcessRoutine(&ug_test_shared_sink::Record);
  return ug_base::Open();
}

void ug_test_shared_sink::Record(int start, int count) {
  // The clock serves as the index, so samples[n] is the input at time n. A first call at clock 128
  // with count 64 grows the vector to 192 and leaves entries 0 to 127 at zero.
  const auto t = static_cast<size_t>(SampleClock());
  if (samples.size() < t + count) samples.resize(t + count);
  std::memcpy(samples.data() + t, in_ + start, sizeof(float) * count);
}

// ---- PolySynth

PolySynth::PolySynth(int voices, int sub_block) {
  h.SetSubBlockSize(sub_block);
  c = h.AddContainer(voices);
  midi = h.Add<ug_test_midi_source>();
  // Create passes the log pointer on, so the copies made for other voices append to this same log.
  ns = h.AddTo<ug_test_notesource>(c, &log);
  osc = h.AddTo<ug_test_voice_osc>(c);
  mix = h.AddTo<ug_voice_combiner>(c);
  h.Connect(midi, 0, ns, 0);
  h.Connect(ns, 2, osc, 0);
  h.Connect(ns, 3, osc, 1);
  h.Connect(osc, 2, mix, 1);
  probe = h.Probe(mix, 0);
  h.Start();
}

ug_base* PolySynth::InVoice(ug_base* model, int v) const {
  // The walk begins with the model itself and ends in null when no copy carries the number v.
  for (ug_base* m = model; m; m = m->NextClone())
    if (m->VoiceNumber() == v) return m;
  return nullptr;
}

}  // namespace mvtest
