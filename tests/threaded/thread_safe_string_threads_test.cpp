// A guarded text read while another thread replaces it: every reading is
// one of the texts written, whole, and a copy handed out does not change
// afterwards (this folder also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/thread_safe_string.h"

TEST(ThreadedGuardedString, ReadersSeeWholeTextsOnly) {
  MyThreadSafeString text;
  EXPECT_EQ(text.Get().str(), "");
  const CString a(std::string(200, 'a').c_str());
  const CString b(std::string(300, 'b').c_str());
  text.Set(a);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) text.Set(i % 2 ? b : a);
    done.store(true, std::memory_order_release);
  });
  int mixtures = 0;
  while (!done.load(std::memory_order_acquire)) {
    const CString seen = text.Get();
    if (seen.str() != a.str() && seen.str() != b.str()) ++mixtures;
  }
  writer.join();
  EXPECT_EQ(mixtures, 0);
  const CString copy = text.Get();
  text.Set(CString("later"));
  EXPECT_EQ(copy.str(), b.str());
  EXPECT_EQ(text.Get().str(), "later");
}
