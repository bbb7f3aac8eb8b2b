// The module folder watcher: a change of the libraries' total size is
// reported, the first scan is not, and a watcher that never ran does not
// wait for a thread.
#include "registry/addons/file_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void WriteBytes(const fs::path& path, size_t n) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(n, 'x');
}

TEST(FileWatcher, ReportsAChangedLibrarySizeButNotTheFirstScan) {
  const fs::path dir = fs::temp_directory_path() / ("mv_watch_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  WriteBytes(dir / "a.so", 100);
  WriteBytes(dir / "sub/b.mvp", 20);
  WriteBytes(dir / "notes.txt", 1000);
  std::atomic<int> changes{0};
  FileWatcher watcher([&] { ++changes; }, 200ms);
  EXPECT_EQ(watcher.SumFolder(dir.string()), 120u);
  watcher.Start(dir.string());
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(changes.load(), 0);
  // Another file that is no library changes nothing; a library does.
  WriteBytes(dir / "other.txt", 5);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(changes.load(), 0);
  WriteBytes(dir / "sub/b.mvp", 30);
  for (int i = 0; i < 50 && changes.load() == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(changes.load(), 1);
  watcher.Stop();
  EXPECT_FALSE(watcher.IsRunning());
  fs::remove_all(dir);
}

TEST(FileWatcher, OneThatNeverRanStopsAndGoesAwayWithoutWaiting) {
  FileWatcher idle;
  EXPECT_FALSE(idle.IsRunning());
  idle.Stop();
}

}  // namespace
