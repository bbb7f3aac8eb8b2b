// ug_midi_recorder ("MIDI Recorder"): writes the MIDI that reaches its input
// to a Standard MIDI File, format 0 with one track, one tick per
// millisecond (SMPTE division -25 frames of 40 ticks). The file is created
// at open in the default folder (only the name's final part is used) with
// a header that already reads as an empty song, and completed at close. The
// audio thread never touches the file: events are encoded into a buffer
// reserved at open and written out at close; events that no longer fit are
// dropped and counted.
// Open, Close: building thread (file system); events: audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/control/midi/ug_midi_device.h"

class CFile;

class ug_midi_recorder : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "MIDI Recorder";
  // Track bytes kept in memory: about a million events.
  static constexpr std::size_t kTrackBytes = 4u << 20;
  static constexpr int kHeaderBytes = 24;
  enum PlugIndex { PN_FILE_NAME = 0, PN_MIDI_IN, PN_CHANNEL };

  ug_midi_recorder();
  ~ug_midi_recorder() override;
  ug_base* Create() override { return new ug_midi_recorder(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  int Close() override;
  void OnMidiData(int64_t time, uint32_t message) override;

  int64_t DroppedEvents() const { return dropped_; }

 private:
  void WriteHeader(uint32_t track_bytes);
  void Put(uint8_t byte) { track_[count_++] = byte; }

  std::string file_name_;
  std::unique_ptr<CFile> file_;
  std::vector<uint8_t> track_;
  std::size_t count_ = 0;
  uint32_t last_ms_ = 0;
  int64_t dropped_ = 0;
};
