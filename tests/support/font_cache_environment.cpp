// Linked into every test program. Each test leaves the process-wide skin
// list and add-on module types as it found them (a skin one test's
// document brought would otherwise change what a later test paints, and an
// add-on it brought would stay registered from a folder that test removed;
// test modules registered once per program stay). The font caches are
// freed after the last test so that the leak check at exit sees only what
// the tests themselves left behind.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/framework/skins/skin_registry.h"
#include "platform/gfx/device_context.h"
#include "registry/module_registry.h"

namespace {

class FontCacheEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { gfx::ReleaseFontCaches(); }
};

class SharedListsRestorer : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    skins_ = SkinRegistry::Instance().SkinCount();
    type_ids_.clear();
    for (const auto& [id, type] : GetModuleRegistry().Types()) type_ids_.insert(id);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    SkinRegistry::Instance().DropSkinsAfter(skins_);
    GetModuleRegistry().DropAddonTypesOtherThan(type_ids_);
  }

 private:
  int skins_ = 0;
  std::set<std::string> type_ids_;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

// Listeners can only be added once the framework runs; a static object's
// constructor comes before main, where the framework's listener list
// already exists.
const bool kListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SharedListsRestorer);
  return true;
}();

}  // namespace
