// Message streams over the queues, the text form, and the GUI-to-DSP queue.
#include "engine/queues/msg_queue.h"

#include <cstring>

#include "engine/audio_master.h"
#include "platform/mfc/text_encoding.h"

namespace {
// Writes the low byte first whatever the machine's byte order: 0x1234 in two bytes becomes 0x34,
// 0x12. GetLe is the inverse.
void PutLe(unsigned char* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t GetLe(const unsigned char* in, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}
}  // namespace

std::string Utf16UnitsToUtf8(const char16_t* s, std::size_t count) {
  std::size_t length = 0;
  while (length < count && s[length] != 0) ++length;
  return mfc_text::Utf16ToUtf8(s, length);
}

// ---- my_output_stream

my_output_stream& my_output_stream::operator<<(int32_t v) {
  unsigned char b[4];
  PutLe(b, static_cast<uint32_t>(v), 4);
  Write(b, 4);
  return *this;
}

void my_output_stream::WriteInt16(int16_t v) {
  unsigned char b[2];
  PutLe(b, static_cast<uint16_t>(v), 2);
  Write(b, 2);
}

void my_output_stream::WriteFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  *this << bits;
}

void my_output_stream::WriteInt64(int64_t v) {
  unsigned char b[8];
  PutLe(b, static_cast<uint64_t>(v), 8);
  Write(b, 8);
}

// Text goes out as a 32-bit unit count that includes the closing zero, then the UTF-16 units: "Hi"
// sends 3, 'H', 'i', 0, which is 10 bytes.
my_output_stream& my_output_stream::operator<<(std::string_view text) {
  // Never allocates: the units are counted first, then written in small runs.
  const std::size_t units = mfc_text::Utf16Length(text);
  *this << static_cast<int32_t>(units + 1);
  unsigned char run[64];
  std::size_t fill = 0;
  auto put = [&](char16_t u) {
    PutLe(run + fill, u, 2);
    fill += 2;
    // Units are two bytes and the run is 64, so fill reaches the size exactly, after 32 units, and
    // never steps past it.
    if (fill == sizeof run) {
      Write(run, fill);
      fill = 0;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    char16_t pair[2];
    const std::size_t n = mfc_text::EncodeUtf16(mfc_text::DecodeUtf8(text, i), pair);
    for (std::size_t k = 0; k < n; ++k) put(pair[k]);
  }
  put(0);
  // Empty when the closing zero has just filled and flushed the run.
  if (fill) Write(run, fill);
  return *this;
}

// ---- ui_msg_stream

void ui_msg_stream::ReadExact(void* out, std::size_t count) {
  const std::size_t got = Read(out, count);
  // A short read is padded with zeros and marks the stream failed, so the typed readers return
  // defined values even past the end of a message.
  if (got < count) {
    std::memset(static_cast<unsigned char*>(out) + got, 0, count - got);
    failed_ = true;
  }
}

int32_t ui_msg_stream::ReadInt32() {
  unsigned char b[4];
  ReadExact(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(GetLe(b, 4)));
}

int16_t ui_msg_stream::ReadInt16() {
  unsigned char b[2];
  ReadExact(b, 2);
  return static_cast<int16_t>(static_cast<uint16_t>(GetLe(b, 2)));
}

uint8_t ui_msg_stream::ReadByte() {
  uint8_t b = 0;
  ReadExact(&b, 1);
  return b;
}

float ui_msg_stream::ReadFloat() {
  const uint32_t bits = ReadUInt32();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

int64_t ui_msg_stream::ReadInt64() {
  unsigned char b[8];
  ReadExact(b, 8);
  return static_cast<int64_t>(GetLe(b, 8));
}

std::string ui_msg_stream::ReadText() {
  const int32_t n = ReadInt32();
  // Checked before allocating: each unit takes two bytes, so with 10 bytes left a count above 5 is
  // refused. Zero is refused too, as even empty text carries its closing zero.
  if (failed_ || n <= 0 || static_cast<std::size_t>(n) > Remaining() / 2) {
    failed_ = true;
    return {};
  }
  std::u16string units(static_cast<std::size_t>(n), u'\0');
  for (int32_t i = 0; i < n; ++i)
    units[static_cast<std::size_t>(i)] = static_cast<char16_t>(ReadInt16());
  return Utf16UnitsToUtf8(units.data(), units.size());
}

std::size_t my_msg_que_input_stream::Read(void* buffer, std::size_t count) {
  return fifo_->ReadBytes(buffer, count);
}

std::size_t memory_msg_stream::Read(void* buffer, std::size_t count) {
  const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
  if (n == 0) return 0;
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

// ---- my_msg_que_output_stream

my_msg_que_output_stream::my_msg_que_output_stream(lock_free_fifo* fifo, uint32_t handle,
                                                   uint32_t id)
    : my_msg_que_output_stream(fifo) {
  // With id 0 the message is opened but gets no handle or id, leaving the caller to write the
  // whole content.
  if (id != 0) {
    *this << handle;
    *this << id;
  }
}

my_msg_que_output_stream::my_msg_que_output_stream(lock_free_fifo* fifo) : fifo_(fifo) {
  if (fifo_) open_ = fifo_->BeginMessage();
}

my_msg_que_output_stream::~my_msg_que_output_stream() {
  if (fifo_ && !sent_) {
    // Without a Send, an open message is discarded; a refused one still has to give back its
    // nested count, or the outer message could not be written any more.
    if (open_)
      fifo_->AbortMessage();
    else
      fifo_->CommitMessage();  // ends a refused nested message
  }
}

void my_msg_que_output_stream::Write(const void* buffer, std::size_t count) {
  if (fifo_ && open_ && !sent_) fifo_->WriteBytes(buffer, count);
}

bool my_msg_que_output_stream::Send() {
  if (!fifo_ || sent_) return false;
  // Set first, so neither a second Send nor the destructor can end the message again.
  sent_ = true;
  // CommitMessage has to be the left operand: it must run even when open_ is false, to end a
  // refused nested message.
  return fifo_->CommitMessage() && open_;
}

// ---- ui_to_dsp_que

ui_to_dsp_que::ui_to_dsp_que(MvAudioMaster* master, int32_t size)
    : lock_free_fifo(size), master_(master) {
  SetWriterWait(kWaitTries, kWaitMs);
}

// Reached from CommitMessage once the message is published, so servicing the queue here can
// already find it. master_ is used unchecked and must outlive the writing.
void ui_to_dsp_que::Notify() { master_->ServiceUiQueue(); }

// Called only after the sleeps set in the constructor run out; returning true makes MakeRoom test
// the space again, false drops the message.
bool ui_to_dsp_que::OnOverflow() { return master_->OnUiQueueOverflow(); }
