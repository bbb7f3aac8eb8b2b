// Linked into every test program. Each test leaves the process-wide skin
// list as it found it (a skin one test's document brought would otherwise
// change what a later test paints), and the font caches are freed after
// the last test so that the leak check at exit sees only what the tests
// themselves left behind.
#include <gtest/gtest.h>

#include "gui/framework/skin_registry.h"
#include "platform/gfx/device_context.h"

namespace {

class FontCacheEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { gfx::ReleaseFontCaches(); }
};

class SkinListRestorer : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    skins_ = SkinRegistry::Instance().SkinCount();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    SkinRegistry::Instance().DropSkinsAfter(skins_);
  }

 private:
  int skins_ = 0;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

// Listeners can only be added once the framework runs; a static object's
// constructor comes before main, where the framework's listener list
// already exists.
const bool kListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkinListRestorer);
  return true;
}();

}  // namespace
