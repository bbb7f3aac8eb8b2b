// lock_free_fifo: a single-reader, single-writer byte ring that carries whole
// messages. The writer fills a message past the published write position and
// publishes it in one release store when the message is complete, so the
// reader only ever sees complete messages. Inside the ring each message is
// preceded by a 32-bit length, which lets the reader skip what a target leaves
// unread (or a message for nobody) without losing its place.
//
// A message that does not fit is dropped whole and counted. A writer may be
// allowed to wait for room (GUI thread) and the queue may have an overflow
// action that makes room on the writer's thread; a writer that must never
// wait (audio thread) is given no wait and no overflow.
//
// Threads: one writer and one reader at a time; each position is stored by
// one side only. Writing and reading never allocate.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class lock_free_fifo {
 public:
  // A ring of `size` bytes holds at most size - 1 bytes (length words
  // included). Allocates.
  explicit lock_free_fifo(int32_t size);
  virtual ~lock_free_fifo();
  lock_free_fifo(const lock_free_fifo&) = delete;
  lock_free_fifo& operator=(const lock_free_fifo&) = delete;

  // Writer thread: a message was published.
  virtual void Notify() {}
  // Writer thread: the queue stayed full. Returns true when it made room.
  virtual bool OnOverflow() { return false; }

  int32_t Size() const { return size_; }
  // Largest message (target, id and payload) that can ever fit.
  int32_t MaxMessageBytes() const { return size_ - 1 - kLengthBytes; }

  // How long a writer that finds the queue full waits for the reader before
  // the overflow action: `tries` sleeps of `ms` milliseconds. 0 tries: never
  // waits (the default).
  void SetWriterWait(int tries, int ms) {
    wait_tries_ = tries;
    wait_ms_ = ms;
  }

  // ---- writer side
  // Opens a message. False while another message is open on this queue (a
  // nested writer on the same thread); that nested message is refused and
  // counted, and its writes and commit do nothing.
  bool BeginMessage();
  // Appends to the open message. False when the message failed (no room).
  bool WriteBytes(const void* bytes, std::size_t count);
  // Publishes the open message whole; false when it was dropped.
  bool CommitMessage();
  // Forgets the open message.
  void AbortMessage();
  bool IsWriting() const { return writing_; }

  // ---- reader side
  // Starts on the oldest complete message; false when there is none. Every
  // successful BeginRead must be followed by EndRead.
  bool BeginRead();
  // Copies up to `count` bytes of the current message; returns the bytes
  // copied (fewer only at the end of the message).
  std::size_t ReadBytes(void* out, std::size_t count);
  std::size_t UnreadInMessage() const { return msg_remaining_; }
  // Frees the current message, skipping what was not read.
  void EndRead();
  bool HasMessage() const;
  bool IsReading() const { return reading_; }

  // ---- both sides stopped
  // Empties the queue: both positions back to the start of the buffer, an
  // open or half-read message forgotten; the drop count stays. Only valid
  // while neither a writer nor a reader runs (the engine that writes it is
  // gone and the thread that reads it is the caller).
  void Reset();

  // Bytes published and not yet freed (either thread; a snapshot).
  int32_t UsedBytes() const;
  // Messages dropped whole because they did not fit, or were nested.
  int64_t DroppedMessages() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  static constexpr int32_t kLengthBytes = 4;
  int32_t Advance(int32_t pos, std::size_t n) const {
    return static_cast<int32_t>((static_cast<std::size_t>(pos) + n) %
                                static_cast<std::size_t>(size_));
  }
  int32_t FreeFrom(int32_t pos) const;  // writer: room after pos
  void CopyIn(int32_t pos, const void* bytes, std::size_t count);
  void CopyOut(int32_t pos, void* out, std::size_t count) const;
  bool MakeRoom(std::size_t count);

  const int32_t size_;
  std::unique_ptr<unsigned char[]> data_;
  std::atomic<int32_t> read_pos_{0};   // stored by the reader only
  std::atomic<int32_t> write_pos_{0};  // stored by the writer only
  std::atomic<int64_t> dropped_{0};

  // Writer's own state.
  bool writing_ = false;
  int nested_ = 0;  // refused inner messages still open
  bool failed_ = false;
  int32_t msg_start_ = 0;  // where the length word goes
  int32_t cursor_ = 0;     // next byte to write
  std::size_t msg_bytes_ = 0;
  int wait_tries_ = 0;
  int wait_ms_ = 0;

  // Reader's own state.
  bool reading_ = false;
  int32_t read_cursor_ = 0;
  int32_t msg_end_ = 0;
  std::size_t msg_remaining_ = 0;
};
