// The host ports: ug_vst_in ("VST Input") hands the host's input channels and
// its MIDI into the patch, ug_vst_out ("VST Output") hands the patch's audio
// back to the host's output channels and collects the MIDI the patch sends to
// the host. Samples cross unchanged (a host sample of 1.0 is the buffer value
// 1.0, read as 10 V); no gain, clipping or conversion either way.
//
// Plug 0 of each port is its MIDI plug; plug k + 1 is host channel k (one
// audio plug per wired channel, added while building). Before each block the
// effect hands both ports the host's channel pointers; the routines copy (or
// add) straight through them and advance them, so a block the scheduler cuts
// at sub-block boundaries and event times is consumed once, in order. Both
// ports stream in every sub-block and never sleep. The input port also keeps
// the engine in deferred mode with a heartbeat every quarter second.
// Audio thread, except building, Open and Close (engine start and stop).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "engine/queues/midi_event_ring.h"
#include "engine/ug_base.h"
#include "modules/control/midi/ug_midi_device.h"
#include "platform/vst2/aeffect.h"

class ug_vst_in;
class ug_vst_out;

// A host MIDI event as a packed short message: status in the low byte, then
// data 1, then data 2.
inline uint32_t PackVstMidi(const VstMidiEvent& m) {
  return static_cast<uint8_t>(m.midiData[0]) |
         static_cast<uint32_t>(static_cast<uint8_t>(m.midiData[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(m.midiData[2])) << 16;
}

// What the ports need of the effect that drives them.
class VstPortHost {
 public:
  virtual ~VstPortHost() = default;
  // Engine start and stop: the port that is open now, or null after Close.
  virtual void SetInputPort(ug_vst_in* port) = 0;
  virtual void SetOutputPort(ug_vst_out* port) = 0;
  // Audio thread: true while the current process call overwrites the host's
  // outputs (processReplacing), false while it adds to them (process).
  virtual bool IsReplacing() const = 0;
};

// Offered by the application that owns the engine (beside EngineHost): the
// effect of this instance, or null when there is none.
class VstPortHostProvider {
 public:
  virtual ~VstPortHostProvider() = default;
  virtual VstPortHost* GetVstPortHost() = 0;
};

class ug_vst_in : public ug_base {
 public:
  static constexpr const char* kTypeName = "VST Input";

  ug_vst_in() = default;
  ~ug_vst_in() override;
  ug_base* Create() override { return new ug_vst_in(); }
  // "MIDI Out", then the automatic spare "Audio".
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  int Close() override;

  // Building: adds the audio plug of the next host channel; returns its index.
  int AddChannel();
  int ChannelCount() const { return PlugCount() > 1 ? PlugCount() - 1 : 0; }

  // Audio thread, before each block: the host's input channels. Channels
  // beyond `count`, and null arrays or channels, read silence.
  void SetBuffers(float* const* channels, int32_t count);
  // Audio thread, before each block: sends the block's host MIDI through
  // "MIDI Out", each at its offset in the block (negative offsets at the
  // first sample), and wakes the receivers. Other event kinds are skipped.
  void DeliverHostEvents(const VstEvents* events);
  // The same, one message at a time: each at its offset in the block, then
  // WakeMidiReceivers once.
  void SendHostMidi(int32_t delta_frames, uint32_t message);
  void WakeMidiReceivers();

  void InputRoutine(int start, int count);
  // Timed self-call: deferred mode on, again a quarter second later.
  void Heartbeat();

 private:
  midi_output midi_out_;
  std::vector<const float*> channels_;  // next unread host sample, per channel
  std::vector<float*> plug_buffers_;    // the audio plugs' blocks
  VstPortHost* shell_ = nullptr;
};

class ug_vst_out : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "VST Output";
  static constexpr int32_t kMidiFifoEvents = 400;

  ug_vst_out();
  ~ug_vst_out() override;
  ug_base* Create() override { return new ug_vst_out(); }
  // "MIDI In", then the automatic spare "Audio".
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  int Close() override;
  void OnMidiData(int64_t time, uint32_t message) override;

  // Building: adds the audio plug of the next host channel; returns its index.
  int AddChannel();
  int ChannelCount() const { return PlugCount() > 1 ? PlugCount() - 1 : 0; }

  // Audio thread, before each block: the host's output channels. Channels
  // beyond `count`, and null arrays or channels, are not written.
  void SetBuffers(float* const* channels, int32_t count);
  // The MIDI that reached "MIDI In", {sample time, 0, message} each; the
  // effect reads it after every block. A full fifo refuses (and counts) new
  // messages and keeps the unread ones. A refused note-off whose note-on got
  // in marks its channel for an "all notes off" (TakeChannelsToSilence), so
  // the host is never left with a hanging key.
  midi_event_fifo& MidiFifo() { return fifo_; }
  // Engine start (not the audio thread): room for `events` unread events.
  void ReserveMidiEvents(int32_t events);
  // Audio thread, once the fifo is read up to its write index: the channels
  // (bit n = channel n) that need an "all notes off", cleared.
  uint16_t TakeChannelsToSilence();

  // Follows the effect's replacing flag, block by block.
  void OutputRoutine(int start, int count);
  void ReplaceRoutine(int start, int count);
  void AccumulateRoutine(int start, int count);

 private:
  midi_event_fifo fifo_;
  uint16_t channels_to_silence_ = 0;
  // Per channel, the keys whose latest note-on was refused.
  std::array<std::bitset<128>, 16> refused_notes_{};
  std::vector<float*> channels_;            // next host sample to write, per channel
  std::vector<const float*> plug_buffers_;  // what each audio plug reads
  VstPortHost* shell_ = nullptr;
};

// Makes "VST Input" and "VST Output" known to the engine's factory table.
