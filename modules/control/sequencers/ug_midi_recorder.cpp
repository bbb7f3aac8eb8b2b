// MIDI Recorder: events encoded in memory, the file completed at close.
#include "modules/control/sequencers/ug_midi_recorder.h"

#include <algorithm>

#include "engine/audio_master.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace {
// Turns channel messages into the bytes of one MIDI track and writes the header twice. Open
// creates the file with track length 0, OnMidiData appends a time delta and a message to track_,
// and Close rewrites the header with the true length, then puts the track behind it. While file_
// is null, events are ignored and Close writes nothing. count_ is both the write position in
// track_ and the final track length.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr int kMaxEventBytes = 4 + 3;  // a 28-bit delta and a three-byte message

void PutBe(uint8_t* out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) *out++ = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

// Defined here because unique_ptr needs the complete CFile to destroy it, and the header only
// declares that class.
ug_midi_recorder::ug_midi_recorder() = default;
ug_midi_recorder::~ug_midi_recorder() = default;

void ug_midi_recorder::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&file_name_, 0, "File Name", DR_IN, DT_TEXT, "moduvan", "mid", IO_FILE_NAME,
                    "A MIDI (*.mid) file.", nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "", nullptr);
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, 3, "MIDI Channel",
                    nullptr);
}

void ug_midi_recorder::WriteHeader(uint32_t track_bytes) {
  uint8_t h[kHeaderBytes] = {'M',  'T',  'h', 'd', 0,   0,  0, 8,  // header data length 8
                             0,    0,                              // format 0
                             0,    1,                              // one track
                             0xE7, 0x28,  // -25 frames x 40 ticks: 1 ms a tick
                             0,    0,    'M', 'T', 'r', 'k'};
  // MTrk fills bytes 16 to 19, so its length goes at 20, high byte first: 500 becomes 00 00 01 F4.
  PutBe(h + 20, track_bytes, 4);
  file_->SeekToBegin();
  file_->Write(h, kHeaderBytes);
}

int ug_midi_recorder::Open() {
  ug_midi_device::Open();
  count_ = 0;
  last_ms_ = 0;
  dropped_ = 0;
  MvAudioMaster* master = AudioMaster();
  if (!master) return 0;
  auto file = std::make_unique<CFile>();
  std::string error;
  if (!master->OpenFile(*file, file_name_, "mid", CFile::modeCreate | CFile::modeWrite, &error)) {
    Message("File open error : " + error);
    master->Halt();
    return 0;
  }
  file_ = std::move(file);
  // Sized in full now, so that Put can store by index without allocating on the audio thread.
  track_.assign(kTrackBytes, 0);
  try {
    WriteHeader(0);
  } catch (const CException&) {
    Message("Error writing file");
    file_.reset();
    master->Halt();
  }
  return 0;
}

void ug_midi_recorder::OnMidiData(int64_t time, uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  if (!file_ || status >= 0xF0) return;  // system messages are not recorded
  // Put does not check bounds, so room for the largest event is required first. count_ never
  // shrinks while recording, so once this holds, each later event is dropped too.
  if (track_.size() - count_ < kMaxEventBytes) {
    ++dropped_;
    return;
  }
  const int rate = static_cast<int>(SampleRate());
  const uint64_t ms = rate > 0 ? static_cast<uint64_t>(std::max<int64_t>(time, 0)) * 1000u /
                                     static_cast<uint64_t>(rate)
                               : 0;
  // A delta is at most 28 bits (about 74 hours); later events keep the
  // largest one.
  const uint64_t delta = ms > last_ms_ ? std::min<uint64_t>(ms - last_ms_, 0x0FFFFFFF) : 0;
  // Seven bits a group, lowest first, then sent highest first with bit 7 set on all but the last:
  // 500 ms gives groups 0x74, 0x03 and is written as 83 74.
  uint8_t groups[4];
  int n = 0;
  uint64_t d = delta;
  do {
    groups[n++] = static_cast<uint8_t>(d & 0x7F);
    d >>= 7;
  } while (d);
  while (n > 1) Put(groups[--n] | 0x80);
  Put(groups[0]);
  int kind = status & 0xF0;
  const uint8_t d1 = static_cast<uint8_t>((message >> 8) & 0x7F);
  const uint8_t d2 = static_cast<uint8_t>((message >> 16) & 0x7F);
  if (kind == 0x90 && d2 == 0) kind = 0x80;
  Put(static_cast<uint8_t>(kind));  // every event on the first channel
  Put(d1);
  if (kind != 0xC0 && kind != 0xD0) Put(d2);
  // Advances by the delta written, not to ms, so an event with an earlier time does not move the
  // track's time back.
  last_ms_ = static_cast<uint32_t>(last_ms_ + delta);
}

int ug_midi_recorder::Close() {
  if (file_) {
    try {
      WriteHeader(static_cast<uint32_t>(count_));
      // WriteHeader has left the file position just behind the header, where the track data must
      // start.
      if (count_ > 0) file_->Write(track_.data(), static_cast<UINT>(count_));
      file_->Close();
    } catch (const CException&) {
      Message("Error writing file");
      if (AudioMaster()) AudioMaster()->Halt();
    }
    file_.reset();
    if (dropped_ > 0)
      Message(std::to_string(dropped_) + " MIDI events were not recorded (recording full)");
  }
  track_ = {};
  return ug_midi_device::Close();
}
