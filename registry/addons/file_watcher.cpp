// Module folder watcher: one folder per cycle, a size sum compared with the
// last one.
#include "registry/addons/file_watcher.h"

#include <filesystem>

namespace {

// SleepUntil naps in steps of this length and checks stop_ between them, so Stop waits about 100
// ms at most for a sleeping thread, not a whole period.
constexpr std::chrono::milliseconds kSleepStep{100};
// Slept before each directory entry, so 500 entries take at least 10 s; with the default 15 s
// period Run then sleeps only the 5 s left.
constexpr std::chrono::milliseconds kPerEntry{20};  // keeps the scan in the background

// Compares the last extension only, case included: "a.so" counts, "a.so.1" and "a.SO" do not.
bool IsModuleFile(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".so" || ext == ".dll" || ext == ".mvp" || ext == ".mvm";
}

}  // namespace

FileWatcher::FileWatcher(ChangeCallback on_change, std::chrono::milliseconds period)
    : on_change_(std::move(on_change)), period_(period) {}

// Joins first, because destroying a std::thread that is still joinable ends the process.
FileWatcher::~FileWatcher() { Stop(); }

void FileWatcher::Start(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(folders_mutex_);
    folders_.push_back(folder);
  }
  // A running thread picks the new folder up from folders_ under the lock, so a second thread is
  // not needed.
  if (thread_.joinable()) return;
  stop_.store(false);
  running_.store(true, std::memory_order_release);
  thread_ = std::thread(&FileWatcher::Run, this);
}

void FileWatcher::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void FileWatcher::SleepUntil(std::chrono::steady_clock::time_point end) {
  while (!stop_.load() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kSleepStep, end - std::chrono::steady_clock::now()));
}

void FileWatcher::Run() {
  uint32_t last_sum = 0;
  while (!stop_.load()) {
    const auto start = std::chrono::steady_clock::now();
    std::string folder;
    {
      // The lock covers only the copy of the folder name; the slow scan runs without it, so Start
      // is not held up.
      std::lock_guard<std::mutex> lock(folders_mutex_);
      if (!folders_.empty()) {
        const size_t index = next_folder_ % folders_.size();
        folder = folders_[index];
        next_folder_ = index + 1;
      }
    }
    const uint32_t sum = folder.empty() ? 0 : SumFolder(folder);
    if (sum != last_sum) {
      // The first scan only takes the measure.
      if (last_sum != 0 && on_change_) on_change_();
      last_sum = sum;
    }
    SleepUntil(start + period_);
  }
  running_.store(false, std::memory_order_release);
}

uint32_t FileWatcher::SumFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  uint32_t sum = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (stop_.load()) break;
    std::this_thread::sleep_for(kPerEntry);
    if (!it->is_regular_file(ec) || !IsModuleFile(it->path())) continue;
    const uintmax_t size = it->file_size(ec);
    // Unsigned addition wraps at 2^32, which is harmless as sums are only compared for equality.
    if (!ec) sum += static_cast<uint32_t>(size);
  }
  return sum;
}
