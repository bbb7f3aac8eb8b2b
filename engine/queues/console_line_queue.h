// console_line_queue: text lines handed from the audio thread (the monitor
// modules) to the GUI thread (their console control) without a lock. A
// single-writer, single-reader ring of fixed slots: a line is written whole
// into a free slot and then published, the reader takes only published
// lines. When the ring is full the new line is dropped and counted, so the
// writer never waits. Newline characters are removed on the way in; a line
// longer than a slot is cut.
// Push: audio thread (no allocation, no lock). Pop, Dropped: GUI thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class console_line_queue {
 public:
  static constexpr int kSlots = 64;       // a power of two
  static constexpr int kLineBytes = 160;  // longer lines are cut

  // False when the ring was full: the line is dropped and counted.
  bool Push(std::string_view line) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    const uint32_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail == kSlots) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    Slot& s = slots_[head & (kSlots - 1)];
    uint32_t n = 0;
    for (char c : line) {
      if (c == '\n') continue;
      if (n == kLineBytes) break;
      s.text[n++] = c;
    }
    s.length = n;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Takes the oldest line; false when none waits.
  bool Pop(std::string& line) {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    const Slot& s = slots_[tail & (kSlots - 1)];
    line.assign(s.text, s.length);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  int64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    uint32_t length = 0;
    char text[kLineBytes];
  };
  Slot slots_[kSlots];
  alignas(64) std::atomic<uint32_t> head_{0};  // written by the audio thread
  alignas(64) std::atomic<uint32_t> tail_{0};  // written by the GUI thread
  std::atomic<int64_t> dropped_{0};
};
