// Text dumps against golden files: a dump matches tests/golden/<name>.txt
// when the two are equal byte for byte. A mismatch names the first line
// that differs and writes <name>.actual.txt into
// $MV_BINARY_DIR/golden_failures/. With MV_UPDATE_GOLDEN=1 the golden file
// is (re)written from the dump and the comparison passes.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name);

}  // namespace testsupport
