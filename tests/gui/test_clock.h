// One fake millisecond clock for every GUI test that presses the mouse:
// the time of the last press is process-wide, so all fixtures move one
// clock forward and a press in one test never makes a double click in the
// next.
#pragma once

#include <cstdint>

namespace guitest {

inline std::uint32_t g_now = 100000;
inline std::uint32_t FakeClock() { return g_now; }

}  // namespace guitest
