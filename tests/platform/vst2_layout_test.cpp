// The VST 2 records must match what hosts and plug-ins built elsewhere expect.
#include <gtest/gtest.h>

#include "platform/vst2/aeffect.h"

TEST(Vst2Layout, FourCharacterCodesPutTheFirstCharacterInTheTopByte) {
  EXPECT_EQ(kEffectMagic, 0x56737450);
  EXPECT_EQ(cMagic, 0x43636E4B);
  EXPECT_EQ(chunkBankMagic, 0x46424368);
}

TEST(Vst2Layout, OpcodeNumbersMatchTheBinaryInterface) {
  EXPECT_EQ(effMainsChanged, 12);
  EXPECT_EQ(effProcessEvents, 25);
  EXPECT_EQ(effGetEffectName, 45);
  EXPECT_EQ(effIdle, 53);
  EXPECT_EQ(audioMasterGetTime, 7);
  EXPECT_EQ(audioMasterUpdateDisplay, 42);
  EXPECT_EQ(audioMasterGetInputSpeakerArrangement, 49);
}
