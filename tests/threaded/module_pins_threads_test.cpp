// The built-in types describe their plugs at the first use of their pins:
// instances loading documents on several threads at once ask for the same
// types together, and every thread gets the same complete descriptors
// (this folder also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "registry/module_registry.h"

namespace {

// Per type, in id order: the names of its plugs joined.
std::vector<std::string> DescribeAll() {
  std::vector<std::string> described;
  for (const auto& [id, type] : GetModuleRegistry().Types()) {
    std::string names = id + ":";
    for (const InterfaceObject& pin : type->GetPins()) names += pin.GetName() + ",";
    described.push_back(std::move(names));
  }
  return described;
}

TEST(ModulePins, ThreadsAskingTogetherGetTheSameDescriptors) {
  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = DescribeAll(); });
  for (std::thread& t : threads) t.join();
  ASSERT_FALSE(seen[0].empty());
  // The oscillator's plugs are known (a type with a prototype of its own).
  const auto osc = GetModuleRegistry().FindModule("Oscillator");
  ASSERT_NE(osc, nullptr);
  EXPECT_FALSE(osc->GetPins().empty());
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
}

}  // namespace
