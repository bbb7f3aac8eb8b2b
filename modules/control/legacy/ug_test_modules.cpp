// Test modules: plug lists only.
#include "modules/control/legacy/ug_test_modules.h"

#include "modules/shared/rand15.h"

// Declares the plugs of two test modules whose signal plugs have no buffer bound to them. Only the
// second one does anything at opening: it runs the base Open, then draws a random time for its
// next action.
void UFreqResp::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", nullptr);
  list.emplace_back(nullptr, 0, "Osc Freq", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Flt Freq", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  list.emplace_back(&test_points_, 0, "Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0,
                    "", nullptr);
}

void UThrasher::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT, "",
                    nullptr);
  list.emplace_back(nullptr, 0, "Freq", DR_OUT, DT_FSAMPLE, "", "", IO_AUDIO_INPUT_DEFAULT, "",
                    nullptr);
  list.emplace_back(nullptr, 0, "Resonance", DR_OUT, DT_FSAMPLE, "", "", IO_AUDIO_INPUT_DEFAULT, "",
                    nullptr);
  list.emplace_back(&test_points_, 0, "Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0,
                    "", nullptr);
}

int UThrasher::Open() {
  const int result = ug_base::Open();
  // Seeding has to come before the draw below.
  SeedProcessRand15FromClockOnce();
  // The mask keeps the low four bits, a delay of 0 to 15 samples: a draw of 37 gives 5.
  next_action_ = SampleClock() + (ProcessRand15() & 15);
  return result;
}
