// WaveWriter: moves a recorder's bytes from the audio thread to a file.
// The audio thread hands whole blocks to a single-producer, single-consumer
// ring of fixed slots (a copy into a free slot and one atomic store; a full
// ring drops the block and counts it, never waits); a writer thread of its
// own takes them from the ring and writes them to the file. The file is
// created under a temporary name beside the final one: Finish writes the
// header through a callback, closes the file and renames it into place, so
// a file by the final name is always complete.
// Start and Finish: the thread that builds and stops the engine. Push: the
// audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/mfc/file.h"

class WaveWriter {
 public:
  static constexpr std::size_t kBlockBytes = 2048;
  static constexpr std::size_t kSlots = 512;  // 1 MiB in flight
  // RIFF sizes are 32-bit: data beyond this is not written (and counted).
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  WaveWriter();
  ~WaveWriter();
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;

  // Takes an open file (at the temporary path), writes `header_bytes`
  // zero bytes to reserve the header, and starts the writer thread. False
  // when the reservation cannot be written.
  bool Start(std::unique_ptr<CFile> file, std::string final_path, std::size_t header_bytes);
  bool IsStarted() const { return file_ != nullptr; }

  // Audio thread: queues `count` (at most kBlockBytes) bytes. False when
  // the ring was full and the bytes were dropped.
  bool Push(const uint8_t* bytes, std::size_t count);

  // Waits for the writer thread to write every queued block and stops it,
  // then writes the header (`header(data_bytes)`, from offset 0), closes
  // the file and renames it to the final path. An empty text on success,
  // else what went wrong. The file is finished in every case.
  using HeaderMaker = std::function<std::string(uint64_t data_bytes)>;
  std::string Finish(const HeaderMaker& header);

  // Data bytes in the file so far (written by the thread).
  uint64_t DataBytes() const { return data_bytes_.load(std::memory_order_acquire); }
  // Any thread: a write failed (the thread stops writing).
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  uint64_t DroppedBytes() const { return dropped_bytes_.load(std::memory_order_relaxed); }
  // Blocks waiting for the writer thread.
  std::size_t QueuedBlocks() const {
    return (head_.load(std::memory_order_acquire) + kSlots -
            tail_.load(std::memory_order_acquire)) %
           kSlots;
  }
  const std::string& FinalPath() const { return final_path_; }
  const std::string& TemporaryPath() const;

 private:
  struct Slot {
    std::size_t count = 0;
    std::array<uint8_t, kBlockBytes> bytes{};
  };
  void Run();
  // Writer thread: writes every queued slot; false when none was queued.
  bool WriteQueued();

  std::unique_ptr<CFile> file_;
  std::string final_path_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> head_{0};  // next slot the audio thread fills
  std::atomic<std::size_t> tail_{0};  // next slot the writer thread takes
  std::atomic<uint64_t> data_bytes_{0};
  std::atomic<uint64_t> dropped_bytes_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
