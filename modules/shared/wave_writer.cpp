// Recorder file writer; see wave_writer.h.
#include "modules/shared/wave_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/io/replace_file.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace {
// How long the writer thread rests when the ring is empty.
constexpr auto kIdleWait = std::chrono::milliseconds(1);
}  // namespace

WaveWriter::WaveWriter() = default;

WaveWriter::~WaveWriter() {
  // A writer dropped without Finish still joins its thread and puts the file in place. The empty
  // header leaves the zeros from Start at its front, and the problem text is lost.
  if (file_) Finish([](uint64_t) { return std::string(); });
}

const std::string& WaveWriter::TemporaryPath() const {
  // The function returns a reference, so the empty answer needs a string that outlives the call.
  static const std::string none;
  return file_ ? file_->GetFilePath() : none;
}

bool WaveWriter::Start(std::unique_ptr<CFile> file, std::string final_path,
                       std::size_t header_bytes) {
  file_ = std::move(file);
  final_path_ = std::move(final_path);
  slots_ = std::make_unique<Slot[]>(kSlots);
  head_ = tail_ = 0;
  data_bytes_ = dropped_bytes_ = 0;
  failed_ = stop_ = false;
  try {
    // Zeros hold the header's place, since its contents depend on the final data size; Finish
    // writes over them.
    const std::vector<uint8_t> zeros(header_bytes, 0);
    file_->Write(zeros.data(), static_cast<unsigned>(zeros.size()));
  } catch (const CException&) {
    failed_ = true;
    return false;
  }
  // The thread starts last, after the ring and counters are reset, so it never sees the values of
  // an earlier recording.
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool WaveWriter::Push(const uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  const std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t next = (head + 1) % kSlots;
  // One slot stays empty so that equal indices can only mean an empty ring; a ring of 8 slots
  // would hold 7 blocks. A full ring drops the block instead of waiting.
  if (!slots_ || next == tail_.load(std::memory_order_acquire)) {
    dropped_bytes_.fetch_add(count, std::memory_order_relaxed);
    return false;
  }
  Slot& slot = slots_[head];
  slot.count = count < kBlockBytes ? count : kBlockBytes;
  std::memcpy(slot.bytes.data(), bytes, slot.count);
  // The release publishes the slot's count and bytes together with the index; WriteQueued's
  // acquire load of head_ pairs with it.
  head_.store(next, std::memory_order_release);
  return true;
}

bool WaveWriter::WriteQueued() {
  std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  if (tail == head) return false;
  while (tail != head) {
    const Slot& slot = slots_[tail];
    const uint64_t done = data_bytes_.load(std::memory_order_relaxed);
    // After a failure the blocks are still taken off the ring and counted as dropped, so the ring
    // keeps draining.
    if (failed_.load(std::memory_order_relaxed) || done + slot.count > kMaxDataBytes) {
      dropped_bytes_.fetch_add(slot.count, std::memory_order_relaxed);
    } else {
      try {
        file_->Write(slot.bytes.data(), static_cast<unsigned>(slot.count));
        data_bytes_.store(done + slot.count, std::memory_order_release);
      } catch (const CException&) {
        failed_.store(true, std::memory_order_release);
        dropped_bytes_.fetch_add(slot.count, std::memory_order_relaxed);
      }
    }
    tail = (tail + 1) % kSlots;
    // The slot is handed back only after its bytes are written, because Push may overwrite it from
    // then on.
    tail_.store(tail, std::memory_order_release);
  }
  return true;
}

void WaveWriter::Run() {
  while (!stop_.load(std::memory_order_acquire)) {
    if (!WriteQueued()) std::this_thread::sleep_for(kIdleWait);
  }
  WriteQueued();  // what was pushed before the stop
}

std::string WaveWriter::Finish(const HeaderMaker& header) {
  if (!file_) return {};
  stop_.store(true, std::memory_order_release);
  // Once the thread is joined, file_ belongs to this thread alone and data_bytes_ is final, so the
  // header can be made from it.
  if (thread_.joinable()) thread_.join();
  std::string problem;
  if (failed_.load()) problem = "Error writing file";
  const std::string temporary = file_->GetFilePath();
  try {
    const std::string bytes = header(data_bytes_.load());
    if (!bytes.empty()) {
      file_->Seek(0, CFile::begin);
      file_->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    file_->Close();
  } catch (const CException&) {
    // The first problem is the one reported; a write error is not replaced by a later header
    // error.
    if (problem.empty()) problem = "Error writing file header";
    try {
      file_->Close();
    } catch (const CException&) {
    }
  }
  // With file_ empty, a second Finish returns at once and the destructor does nothing.
  file_.reset();
  std::string error;
  // A recording cannot be made again: when it cannot take its name it stays
  // where it was written.
  if (!PutFileInPlace(temporary, final_path_, error, OnFailure::kKeep) && problem.empty())
    problem = "Error writing file: cannot rename " + temporary + " to " + final_path_ + " (" +
              error + "); the recording is kept in " + temporary;
  return problem;
}
