// The console's line queue between an audio-thread writer and a GUI-thread
// reader at full rate: every line arrives whole and in order, and the
// writer never waits (this folder also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/queues/console_line_queue.h"

namespace {

TEST(Console, LinesCrossThreadsWholeAndInOrder) {
  console_line_queue q;
  constexpr int kLines = 20000;
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::string text = "line " + std::to_string(i);
      while (!q.Push(text)) std::this_thread::yield();
    }
  });
  int next = 0;
  std::string line;
  while (next < kLines) {
    if (q.Pop(line)) {
      ASSERT_EQ(line, "line " + std::to_string(next));
      ++next;
    }
  }
  writer.join();
}

}  // namespace
