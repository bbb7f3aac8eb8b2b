// Frees the font caches after the last test so that the leak check at exit
// sees only what the tests themselves left behind.
#include <gtest/gtest.h>

#include "platform/gfx/device_context.h"

namespace {

class FontCacheEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { gfx::ReleaseFontCaches(); }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

}  // namespace
