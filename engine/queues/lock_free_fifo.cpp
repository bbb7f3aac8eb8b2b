// Message ring: tentative writes past the published position, one release
// store per message.
#include "engine/queues/lock_free_fifo.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The smallest ring is 6 bytes: a 4-byte length word, one payload byte and the one byte that
// always stays free.
lock_free_fifo::lock_free_fifo(int32_t size)
    : size_(std::max<int32_t>(size, kLengthBytes + 2)), data_(new unsigned char[size_]()) {}

lock_free_fifo::~lock_free_fifo() = default;

int32_t lock_free_fifo::FreeFrom(int32_t pos) const {
  const int32_t r = read_pos_.load(std::memory_order_acquire);
  // One byte is kept empty, because equal positions mean an empty ring. With size 16, reader at 3
  // and pos 10, the room is (3 - 10 - 1 + 16) % 16 = 8 bytes.
  return (r - pos - 1 + size_) % size_;
}

int32_t lock_free_fifo::UsedBytes() const {
  const int32_t w = write_pos_.load(std::memory_order_acquire);
  const int32_t r = read_pos_.load(std::memory_order_acquire);
  return (w - r + size_) % size_;
}

void lock_free_fifo::CopyIn(int32_t pos, const void* bytes, std::size_t count) {
  if (count == 0) return;
  const auto* src = static_cast<const unsigned char*>(bytes);
  // Splits a copy that crosses the end of the buffer: with size 16, pos 14 and count 5, two bytes
  // go to the end and three to the start. Room is not checked here; MakeRoom must have been asked
  // first.
  const std::size_t first = std::min(count, static_cast<std::size_t>(size_ - pos));
  std::memcpy(data_.get() + pos, src, first);
  std::memcpy(data_.get(), src + first, count - first);
}

void lock_free_fifo::CopyOut(int32_t pos, void* out, std::size_t count) const {
  if (count == 0) return;
  auto* dst = static_cast<unsigned char*>(out);
  const std::size_t first = std::min(count, static_cast<std::size_t>(size_ - pos));
  std::memcpy(dst, data_.get() + pos, first);
  std::memcpy(dst + first, data_.get(), count - first);
}

// ---- writer

bool lock_free_fifo::BeginMessage() {
  if (writing_) {
    ++nested_;  // refuse the inner message, keep the outer one intact
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  writing_ = true;
  failed_ = false;
  msg_bytes_ = 0;
  msg_start_ = write_pos_.load(std::memory_order_relaxed);
  // The payload starts after a gap for the length word, which CommitMessage fills in once the
  // total is known.
  cursor_ = Advance(msg_start_, kLengthBytes);
  if (!MakeRoom(0)) failed_ = true;  // room for the length word
  return true;
}

// Waits, then overflows, until `count` more bytes fit after the cursor.
bool lock_free_fifo::MakeRoom(std::size_t count) {
  // Counted from msg_start_, not from the cursor, since the bytes already written are unpublished
  // and FreeFrom(msg_start_) still counts them as free.
  const std::size_t needed = msg_bytes_ + kLengthBytes + count;
  if (needed > static_cast<std::size_t>(size_ - 1)) return false;  // can never fit
  auto room = [&] { return static_cast<std::size_t>(FreeFrom(msg_start_)) >= needed; };
  int waited = 0;
  while (!room()) {
    // The count of sleeps is not reset after an overflow, so once the tries are used up the loop
    // goes on only while OnOverflow reports that it made room.
    if (waited < wait_tries_) {
      ++waited;
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms_));
      continue;
    }
    if (!OnOverflow()) return false;
  }
  return true;
}

bool lock_free_fifo::WriteBytes(const void* bytes, std::size_t count) {
  if (!writing_ || nested_ > 0) return false;
  // A failure sticks until the message ends; otherwise a later, smaller write could fit and
  // publish a message with a hole in it.
  if (failed_) return false;
  if (count == 0) return true;
  if (!MakeRoom(count)) {
    failed_ = true;
    return false;
  }
  CopyIn(cursor_, bytes, count);
  cursor_ = Advance(cursor_, count);
  msg_bytes_ += count;
  return true;
}

bool lock_free_fifo::CommitMessage() {
  // Closes only the refused inner message; the outer one stays open and can be written again when
  // the count is back to zero.
  if (nested_ > 0) {
    --nested_;
    return false;
  }
  if (!writing_) return false;
  writing_ = false;
  // write_pos_ has not moved, so the next message simply overwrites what was written.
  if (failed_) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const auto length = static_cast<uint32_t>(msg_bytes_);
  unsigned char head[kLengthBytes];
  // Low byte first: a length of 300 is stored as 44, 1, 0, 0.
  for (int i = 0; i < kLengthBytes; ++i) head[i] = static_cast<unsigned char>(length >> (8 * i));
  CopyIn(msg_start_, head, kLengthBytes);
  // Must come after the payload and length word are in place: the reader's acquire load of this
  // position is what makes those bytes visible to it.
  write_pos_.store(cursor_, std::memory_order_release);
  Notify();
  return true;
}

void lock_free_fifo::AbortMessage() {
  if (nested_ > 0) {
    --nested_;
    return;
  }
  writing_ = false;
  failed_ = false;
}

// ---- reader

bool lock_free_fifo::HasMessage() const {
  return write_pos_.load(std::memory_order_acquire) != read_pos_.load(std::memory_order_relaxed);
}

bool lock_free_fifo::BeginRead() {
  if (reading_) return false;
  const int32_t w = write_pos_.load(std::memory_order_acquire);
  const int32_t r = read_pos_.load(std::memory_order_relaxed);
  if (w == r) return false;
  unsigned char head[kLengthBytes];
  CopyOut(r, head, kLengthBytes);
  uint32_t length = 0;
  for (int i = kLengthBytes - 1; i >= 0; --i) length = (length << 8) | head[i];
  const auto used = static_cast<uint32_t>((w - r + size_) % size_);
  // The writer publishes whole messages; a length that overruns what was
  // published cannot come from it, so the rest of the ring is given up.
  if (length > used - kLengthBytes) {
    read_pos_.store(w, std::memory_order_release);
    return false;
  }
  reading_ = true;
  read_cursor_ = Advance(r, kLengthBytes);
  msg_remaining_ = length;
  // Fixed before any reading, so EndRead lands on the next length word however little was read.
  msg_end_ = Advance(read_cursor_, length);
  return true;
}

std::size_t lock_free_fifo::ReadBytes(void* out, std::size_t count) {
  if (!reading_) return 0;
  const std::size_t n = std::min(count, msg_remaining_);
  CopyOut(read_cursor_, out, n);
  read_cursor_ = Advance(read_cursor_, n);
  msg_remaining_ -= n;
  return n;
}

void lock_free_fifo::EndRead() {
  if (!reading_) return;
  reading_ = false;
  msg_remaining_ = 0;
  // Hands the bytes back to the writer, so it must follow the last copy out of the message.
  read_pos_.store(msg_end_, std::memory_order_release);
}

// ---- both sides stopped

void lock_free_fifo::Reset() {
  writing_ = false;
  nested_ = 0;
  failed_ = false;
  msg_start_ = 0;
  cursor_ = 0;
  msg_bytes_ = 0;
  reading_ = false;
  read_cursor_ = 0;
  msg_end_ = 0;
  msg_remaining_ = 0;
  write_pos_.store(0, std::memory_order_release);
  read_pos_.store(0, std::memory_order_release);
}
