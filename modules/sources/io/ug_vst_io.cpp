// Host audio and MIDI ports.
#include "modules/sources/io/ug_vst_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio_master.h"
#include "engine/dsp_factory.h"

namespace {

// Moves sample blocks between the host's channel pointers and the audio plugs' buffers, and passes
// short MIDI messages in both directions. AddChannel builds the plugs; Open then looks up the
// effect through the audio master, registers the port with it and sizes one pointer slot per
// channel. SetBuffers refills the host pointers for a block, and the process routines move them
// forward piece by piece. Close withdraws the registration and clears shell_, which the
// destructors test.
constexpr uint32_t kInputSpareFlags = IO_AUTODUPLICATE;
constexpr uint32_t kOutputSpareFlags = IO_AUTODUPLICATE | IO_BARE | IO_NO_VOICE;

// The effect of this engine instance, through the application that owns it.
VstPortHost* FindPortHost(MvAudioMaster* master) {
  // A null master, a null host and a host that does not implement VstPortHostProvider all end in
  // null; the ports then open unregistered.
  auto* provider = master ? dynamic_cast<VstPortHostProvider*>(master->Host()) : nullptr;
  return provider ? provider->GetVstPortHost() : nullptr;
}

// A plug like the module's spare "Audio" descriptor (index 1).
int AddSparePlug(ug_base* m) {
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  // The described plugs must exist before one is appended, so that MIDI keeps index 0;
  // ChannelCount and the k + 1 lookups in Open rest on that.
  if (m->PlugCount() == 0) m->CreatePlugsFromDescriptors();
  m->AddPlug(new UPlug(m, list.at(1)));
  m->SetupPlugs();
  return m->PlugCount() - 1;
}

}  // namespace

// ---- ug_vst_in

ug_vst_in::~ug_vst_in() {
  // Close clears shell_, so this acts just for a port destroyed while still open, which would
  // leave the effect a dangling pointer.
  if (shell_) shell_->SetInputPort(nullptr);
}

void ug_vst_in::DescribePlugs(InterfaceObjectArray& list) {
  // The order matters: AddSparePlug takes entry 1 as its audio template. That entry binds no
  // member, since Open fetches the buffers by plug index.
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "0", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Audio", DR_OUT, DT_FSAMPLE, "", "", kInputSpareFlags, "", nullptr);
}

int ug_vst_in::AddChannel() { return AddSparePlug(this); }

int ug_vst_in::Open() {
  SetProcessRoutine(&ug_vst_in::InputRoutine);
  shell_ = FindPortHost(audio_master_);
  if (shell_) shell_->SetInputPort(this);
  ug_base::Open();
  const int n = ChannelCount();
  // The slot count is fixed here, and SetBuffers and InputRoutine loop over it, so a channel added
  // later would not be served before the next Open.
  channels_.assign(static_cast<size_t>(n), nullptr);
  plug_buffers_.assign(static_cast<size_t>(n), nullptr);
  for (int k = 0; k < n; ++k)
    plug_buffers_[static_cast<size_t>(k)] = GetPlug(k + 1)->GetSamplePtr();
  // The host's inputs always stream.
  for (int k = 0; k < n; ++k) GetPlug(k + 1)->TransmitState(SampleClock(), ST_RUN);
  ScheduleCall(SampleClock(), &ug_vst_in::Heartbeat);
  return 0;
}

int ug_vst_in::Close() {
  ug_base::Close();
  if (shell_) shell_->SetInputPort(nullptr);
  shell_ = nullptr;
  return 0;
}

void ug_vst_in::SetBuffers(float* const* channels, int32_t count) {
  // Every slot is rewritten, so no pointer survives from the block before: with four channels and
  // a count of 2, slots 2 and 3 become null.
  for (size_t k = 0; k < channels_.size(); ++k)
    channels_[k] = channels && static_cast<int64_t>(k) < count ? channels[k] : nullptr;
}

void ug_vst_in::DeliverHostEvents(const VstEvents* events) {
  if (!events) return;
  // The record declares two entries; the host's list runs to numEvents.
  VstEvent* const* list = events->events;
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = list[i];
    if (!e || e->type != kVstMidiType) continue;
    // The cast is valid only after the type check above.
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    SendHostMidi(m->deltaFrames, PackVstMidi(*m));
  }
  WakeMidiReceivers();
}

void ug_vst_in::SendHostMidi(int32_t delta_frames, uint32_t message) {
  // The offset counts from the current clock, so this must run before the block advances it: 37
  // lands 37 samples on, -5 on the clock itself.
  midi_out_.Send(SampleClock() + std::max(delta_frames, 0), message);
}

void ug_vst_in::WakeMidiReceivers() {
  if (midi_out_.plug) midi_out_.plug->WakeConnected();
}

// `start` offsets the plug's buffer only, because the host pointer has already moved. Calls (0,
// 40) and (40, 24) read host samples 0 to 39, then 40 to 63.
void ug_vst_in::InputRoutine(int start, int count) {
  const size_t bytes = sizeof(float) * static_cast<size_t>(count);
  for (size_t k = 0; k < channels_.size(); ++k) {
    float* dst = plug_buffers_[k];
    if (!dst) continue;
    const float* src = channels_[k];
    if (src) {
      std::memcpy(dst + start, src, bytes);
      channels_[k] = src + count;
    } else {
      // The plug's buffer still holds earlier samples, so silence has to be written.
      std::fill(dst + start, dst + start + count, 0.0f);
    }
  }
}

void ug_vst_in::Heartbeat() {
  // Each call books exactly one successor, so the chain started in Open neither stops nor
  // multiplies. At 44100 Hz the step is 11025 samples.
  if (audio_master_) audio_master_->SetDeferredMode(true);
  // A quarter second, from the integer part of the rate.
  ScheduleCall(ClockAfter(std::floor(SampleRate()) / 4), &ug_vst_in::Heartbeat);
}

// ---- ug_vst_out

ug_vst_out::ug_vst_out() {
  SetFlag(UGF_NO_PROPAGATION);  // voice marking stops here
  fifo_.SetCapacity(kMidiFifoEvents);
}

ug_vst_out::~ug_vst_out() {
  if (shell_) shell_->SetOutputPort(nullptr);
}

void ug_vst_out::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Audio", DR_IN, DT_FSAMPLE, "", "", kOutputSpareFlags, "", nullptr);
}

int ug_vst_out::AddChannel() { return AddSparePlug(this); }

int ug_vst_out::Open() {
  shell_ = FindPortHost(audio_master_);
  if (shell_) shell_->SetOutputPort(this);
  ug_base::Open();
  SetProcessRoutine(&ug_vst_out::OutputRoutine);
  const int n = ChannelCount();
  channels_.assign(static_cast<size_t>(n), nullptr);
  plug_buffers_.assign(static_cast<size_t>(n), nullptr);
  // Without a master there is no silent block, and an unwired channel keeps a null source;
  // ReplaceRoutine then writes zeros and AccumulateRoutine adds nothing.
  const USampBlock* silence = audio_master_ ? audio_master_->SilentBlock() : nullptr;
  for (int k = 0; k < n; ++k) {
    const float* data = GetPlug(k + 1)->GetSamplePtr();
    // An unwired channel gives silence.
    if (!data && silence) data = silence->GetBlock();
    plug_buffers_[static_cast<size_t>(k)] = data;
  }
  return 0;
}

int ug_vst_out::Close() {
  ug_base::Close();
  if (shell_) shell_->SetOutputPort(nullptr);
  shell_ = nullptr;
  return 0;
}

void ug_vst_out::SetBuffers(float* const* channels, int32_t count) {
  for (size_t k = 0; k < channels_.size(); ++k)
    channels_[k] = channels && static_cast<int64_t>(k) < count ? channels[k] : nullptr;
}

void ug_vst_out::ReserveMidiEvents(int32_t events) {
  // A ring keeps one slot free.
  const int32_t capacity = std::max(events, kMidiFifoEvents - 1) + 1;
  // A request for 100 events gives 400, the constructor's capacity, and changes nothing; 1000
  // gives 1001.
  if (capacity != fifo_.GetCapacity()) fifo_.SetCapacity(capacity);
}

void ug_vst_out::OnMidiData(int64_t time, uint32_t message) {
  const bool pushed = fifo_.Push({time, 0, static_cast<int32_t>(message)});
  const uint8_t kind = message & 0xF0;
  if (kind != 0x80 && kind != 0x90) return;
  const unsigned channel = message & 0x0F;
  const unsigned key = (message >> 8) & 0x7F;
  // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
  const bool note_on = kind == 0x90 && ((message >> 16) & 0x7F) != 0;
  std::bitset<128>& refused = refused_notes_[channel];
  if (note_on) {
    // This also clears an old mark when the new note-on got in, so that losing its note-off counts
    // again.
    refused.set(key, !pushed);
    return;
  }
  // A note-off of a refused note-on is not missed; any other lost one is
  // made good by an "all notes off" once the fifo has been read.
  if (!pushed && !refused.test(key)) channels_to_silence_ |= static_cast<uint16_t>(1u << channel);
  // The note-off ends the key's history whether or not it was pushed; the next note-on decides
  // afresh.
  refused.reset(key);
}

uint16_t ug_vst_out::TakeChannelsToSilence() {
  const uint16_t channels = channels_to_silence_;
  channels_to_silence_ = 0;
  return channels;
}

void ug_vst_out::OutputRoutine(int start, int count) {
  // The flag is asked on each call; with no effect registered, the output is overwritten.
  if (!shell_ || shell_->IsReplacing())
    ReplaceRoutine(start, count);
  else
    AccumulateRoutine(start, count);
}

void ug_vst_out::ReplaceRoutine(int start, int count) {
  const size_t bytes = sizeof(float) * static_cast<size_t>(count);
  for (size_t k = 0; k < channels_.size(); ++k) {
    float* dst = channels_[k];
    if (!dst) continue;
    const float* src = plug_buffers_[k];
    if (src)
      std::memcpy(dst, src + start, bytes);
    else
      std::fill(dst, dst + count, 0.0f);
    // The pointer advances for a silent source too, so the next piece of the block lands right
    // behind this one.
    channels_[k] = dst + count;
  }
}

void ug_vst_out::AccumulateRoutine(int start, int count) {
  for (size_t k = 0; k < channels_.size(); ++k) {
    float* dst = channels_[k];
    if (!dst) continue;
    if (const float* src = plug_buffers_[k]) {
      src += start;
      for (int i = 0; i < count; ++i) dst[i] += src[i];
    }
    channels_[k] = dst + count;
  }
}
