// Reference renders: a rendered channel matches its golden WAVE file
// (tests/golden/<name>.wav, 16-bit mono) when the lengths and sample rates
// agree and neither the largest sample difference nor the RMS of the
// differences passes its limit. A mismatch writes <name>.actual.wav into
// $MV_BINARY_DIR/golden_failures/. With MV_UPDATE_GOLDEN=1 the golden file is
// (re)written from the render and the comparison passes.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace testsupport {

struct AudioLimits {
  double peak;  // largest |render - golden|, full scale 1.0
  double rms;   // RMS of the differences over the whole render
};

// 16-bit storage alone differs by up to half a step (1.5e-5).
constexpr AudioLimits kReferenceRenderLimits{1e-3, 1e-4};

::testing::AssertionResult MatchesGoldenAudio(std::span<const float> mono, int sample_rate,
                                              const std::string& name,
                                              AudioLimits limits = kReferenceRenderLimits);

}  // namespace testsupport
