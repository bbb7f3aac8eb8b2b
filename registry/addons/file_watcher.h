// FileWatcher: watches folders of module files on a background thread and
// reports when the total size of the module libraries in them changed, so
// that the document can reload changed modules (hosted plug-ins reload in
// Ctl_VST_Plugin::OnFileUpdate). The plug-in's application owns one and
// never starts it: it stays idle.
//
// Threads: Start, Stop and the destructor on the owner's thread; the scan
// and the change callback on the watcher's own thread (the callback must
// hand the news to the GUI thread itself).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FileWatcher {
 public:
  using ChangeCallback = std::function<void()>;
  static constexpr std::chrono::milliseconds kDefaultPeriod{15000};

  explicit FileWatcher(ChangeCallback on_change = {},
                       std::chrono::milliseconds period = kDefaultPeriod);
  virtual ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Adds a folder and starts the thread when it is not running.
  void Start(const std::string& folder);
  // Ends the thread and waits for it.
  void Stop();
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

  // The total size of the module libraries in `folder` and below (files
  // ending in .so, .dll, .mvp or .mvm), 32-bit as the watcher counts it.
  uint32_t SumFolder(const std::string& folder);

 private:
  void Run();
  void SleepUntil(std::chrono::steady_clock::time_point end);

  ChangeCallback on_change_;
  std::chrono::milliseconds period_;
  std::mutex folders_mutex_;
  std::vector<std::string> folders_;
  size_t next_folder_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};
