// MIDI between modules: the base of modules that take MIDI (ug_midi_device)
// and the modules that only move it: "MIDI Filter", "MIDI In", "MIDI Out" and
// "MIDI Adder2". MIDI travels as timed events (UET_MIDI) carrying the packed
// message (status | data1 << 8 | data2 << 16), so everything here acts at the
// sample the message was stamped with. These modules sleep between events,
// except "MIDI In", which drains its ring once per slice.
// Audio thread, except building.
#pragma once

#include <cstdint>

#include "engine/queues/midi_event_ring.h"
#include "engine/ug_base.h"

class ug_midi_device : public ug_base {
 public:
  ug_midi_device();

  void HandleEvent(ug_event* e) override;
  // "Channel" (the input's channel filter), "MIDI In".
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  int Open() override;
  // A message that reached "MIDI In" (or the module's own MIDI input).
  virtual void OnMidiData(int64_t /*time*/, uint32_t /*message*/) {}

  int16_t ChannelFilter() const { return channel_; }

 protected:
  midi_input midi_in_;
  int16_t channel_ = -1;  // bound to "Channel": -1 all, 0-15 one channel
};

// "MIDI Filter": passes a message when its channel, note and velocity lie
// inside the set bounds (system messages and other channel messages pass).
class ug_midi_filter : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "MIDI Filter";
  ug_base* Create() override { return new ug_midi_filter(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnMidiData(int64_t time, uint32_t message) override;
  // The rule alone, for a message and the current bounds.
  bool Passes(uint32_t message) const;

 private:
  midi_output midi_out_;
  int16_t channel_hi_ = 16;
  int16_t channel_lo_ = 1;
  int16_t velocity_hi_ = 127;
  int16_t velocity_lo_ = 0;
  int16_t note_hi_ = 127;
  int16_t note_lo_ = 0;
};

// "MIDI In": sends the events a producer parked in its ring, each at its own
// time (late ones at the first sample of the slice); active sensing is
// dropped.
class ug_midi_in : public ug_base {
 public:
  static constexpr const char* kTypeName = "MIDI In";
  static constexpr int32_t kRingEvents = 400;

  ug_midi_in();
  ug_base* Create() override { return new ug_midi_in(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void DoProcess(int n) override;

  // Producer side (the thread that runs the engine): parks a message. One
  // stamped before the time floor is raised to it. False when the ring was
  // full (the message is dropped and counted by the ring).
  bool QueueMidi(int64_t time, uint32_t message);
  void SetTimeFloor(int64_t t) { time_floor_ = t; }
  const midi_event_fifo& Ring() const { return ring_; }

 private:
  int32_t read_position_ = 0;
  midi_output midi_out_;
  midi_event_fifo ring_;
  int64_t time_floor_ = 0;
};

// What "MIDI Out" hands its MIDI to when a device is attached.
class MidiOutDevice {
 public:
  virtual ~MidiOutDevice() = default;
  // Audio thread: one message at its sample time.
  virtual void SendMidi(int64_t time, uint32_t message) = 0;
};

// "MIDI Out": the end of a MIDI path. Without a device its MIDI is dropped.
class ug_midi_out : public ug_base {
 public:
  static constexpr const char* kTypeName = "MIDI Out";
  ug_base* Create() override { return new ug_midi_out(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void HandleEvent(ug_event* e) override;
  void SetDevice(MidiOutDevice* device) { device_ = device; }

 private:
  midi_input midi_in_;
  MidiOutDevice* device_ = nullptr;
};

// "MIDI Adder2": merges any number of MIDI sources; messages leave in the
// order their events were handled (time, then arrival).
class ug_adder_midi : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "MIDI Adder2";
  ug_base* Create() override { return new ug_adder_midi(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnMidiData(int64_t time, uint32_t message) override;

 private:
  midi_output midi_out_;
};
