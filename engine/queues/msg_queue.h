// Messages between the GUI half and the DSP half of one instance. A message
// names its target by a 32-bit handle (the instance's handle table, never an
// address), carries a four-character id and a payload that the target reads
// itself through a stream:
//
//   target handle (int32) | id (FourCCToInt, int32) | payload
//
// all integers little-endian; text in a payload is an int32 count (length
// + 1) followed by that many UTF-16 units, the terminating zero included.
// Inside the ring the message also carries its length (lock_free_fifo), so a
// reader always stops at the end of the message it was given: reading past
// it yields zeros and marks the stream failed.
//
// The GUI-to-DSP queue (ui_to_dsp_que) belongs to the audio master; the
// DSP-to-GUI queue is a plain lock_free_fifo that belongs to the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/queues/lock_free_fifo.h"

class MvAudioMaster;

// Message ids: four characters packed as FourCCToInt does (first character
// in the top byte; a three-letter id has its zero as the last character).
constexpr uint32_t MessageId(const char* s) {
  uint32_t v = 0;
  bool end = false;
  for (int i = 0; i < 4; ++i) {
    const char c = end ? '\0' : s[i];
    if (c == '\0') end = true;
    v = v * 256u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)) & 0xFF);
  }
  return v;
}
inline constexpr uint32_t kMsgInit = MessageId("init");
inline constexpr uint32_t kMsgPatchParamChange = MessageId("ppc");
inline constexpr uint32_t kMsgControllerId = MessageId("CCID");
inline constexpr uint32_t kMsgMetaData = MessageId("meta");
inline constexpr uint32_t kMsgLearn = MessageId("lern");
inline constexpr uint32_t kMsgNotify = MessageId("noti");
inline constexpr uint32_t kMsgSdk = MessageId("sdk");

class my_input_stream {
 public:
  virtual ~my_input_stream() = default;
  // Copies up to count bytes; returns how many were available.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
};

class my_output_stream {
 public:
  virtual ~my_output_stream() = default;
  virtual void Write(const void* buffer, std::size_t count) = 0;

  my_output_stream& operator<<(int32_t v);
  my_output_stream& operator<<(uint32_t v) { return *this << static_cast<int32_t>(v); }
  // Stream text form (UTF-8 in, UTF-16 on the wire).
  my_output_stream& operator<<(std::string_view text);
  my_output_stream& operator<<(const char* text) { return *this << std::string_view(text); }
  void WriteByte(uint8_t v) { Write(&v, 1); }
  void WriteInt16(int16_t v);
  void WriteFloat(float v);
  void WriteInt64(int64_t v);
};

// One message being read. Typed reads never run past the message: missing
// bytes read as zero and mark the stream failed.
class ui_msg_stream : public my_input_stream {
 public:
  int32_t ReadInt32();
  uint32_t ReadUInt32() { return static_cast<uint32_t>(ReadInt32()); }
  int16_t ReadInt16();
  uint8_t ReadByte();
  float ReadFloat();
  int64_t ReadInt64();
  // Stream text form to UTF-8. A count that is not positive or runs past the
  // message gives "" and fails the stream. Allocates for the text.
  std::string ReadText();
  bool Failed() const { return failed_; }
  virtual std::size_t Remaining() const = 0;

 protected:
  void ReadExact(void* out, std::size_t count);
  bool failed_ = false;
};

// Reads the message a fifo's reader has begun (lock_free_fifo::BeginRead).
class my_msg_que_input_stream : public ui_msg_stream {
 public:
  explicit my_msg_que_input_stream(lock_free_fifo* fifo) : fifo_(fifo) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Remaining() const override { return fifo_->UnreadInMessage(); }

 private:
  lock_free_fifo* fifo_;
};

// Reads a message held in memory (tests, the GUI pump's copies).
class memory_msg_stream : public ui_msg_stream {
 public:
  memory_msg_stream(const void* data, std::size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Remaining() const override { return size_ - pos_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Writes one message. With an id, the constructor writes the head (handle,
// id); Send publishes the message whole and tells the queue (Notify). A
// stream destroyed without Send leaves nothing in the queue.
class my_msg_que_output_stream : public my_output_stream {
 public:
  my_msg_que_output_stream(lock_free_fifo* fifo, uint32_t handle, uint32_t id);
  // Raw bytes: the caller writes the head itself.
  explicit my_msg_que_output_stream(lock_free_fifo* fifo);
  ~my_msg_que_output_stream() override;
  my_msg_que_output_stream(const my_msg_que_output_stream&) = delete;
  my_msg_que_output_stream& operator=(const my_msg_que_output_stream&) = delete;

  void Write(const void* buffer, std::size_t count) override;
  // False when the message was dropped (it did not fit).
  bool Send();

 private:
  lock_free_fifo* fifo_;
  bool open_ = false;
  bool sent_ = false;
};

// The GUI-to-DSP queue of an audio master (4096 bytes). Written on the GUI
// thread only. A completed message goes to the master (ServiceUiQueue);
// a queue that stays full leaves deferred mode and carries out its oldest
// message on the writing thread.
class ui_to_dsp_que : public lock_free_fifo {
 public:
  static constexpr int32_t kSize = 4096;
  static constexpr int kWaitTries = 50;
  static constexpr int kWaitMs = 10;

  explicit ui_to_dsp_que(MvAudioMaster* master, int32_t size = kSize);
  void Notify() override;
  bool OnOverflow() override;

 private:
  MvAudioMaster* master_;
};

// Size of the DSP-to-GUI queue that the application owns.
inline constexpr int32_t kDspToGuiQueueSize = 10000;

// UTF-16 units up to the first zero unit (or `count`) as UTF-8.
std::string Utf16UnitsToUtf8(const char16_t* units, std::size_t count);
