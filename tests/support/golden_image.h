// Golden-image comparison for panel snapshots. An image matches its golden
// PNG (tests/golden/<name>.png) when sizes agree and no colour channel of
// any pixel differs by more than the tolerance. A mismatch writes
// <name>.actual.png and <name>.diff.png (differences scaled x16 on black)
// into $MV_BINARY_DIR/golden_failures/. With MV_UPDATE_GOLDEN=1 the golden
// file is (re)written from the image and the comparison passes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/bitmap.h"

namespace testsupport {

constexpr int kGoldenTolerance = 2;

::testing::AssertionResult MatchesGolden(const gfx::Bitmap& image, const std::string& name,
                                         int tolerance = kGoldenTolerance);

}  // namespace testsupport
