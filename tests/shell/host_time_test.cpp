// The outer host's time reaches the engine: a module that asks for the time
// in a sub-block inside a host block gets the host's tempo and the host's
// position moved on to that sub-block.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio_master.h"
#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"

namespace {

using mvtest::InProcessEffect;

// Stands in for a module that reads the time: asks once per slice it runs.
class TimeReader : public EventProcessor {
 public:
  explicit TimeReader(MvAudioMaster* master) : EventProcessor(master) {}
  void DoProcess(int n) override {
    const VstTimeInfo* t = audio_master_->GetTimeInfo(kVstPpqPosValid | kVstTempoValid);
    seen.push_back(t ? *t : VstTimeInfo{});
    answered.push_back(t != nullptr);
    sample_clock_ += n;
  }
  std::vector<VstTimeInfo> seen;
  std::vector<bool> answered;
};

TEST(HostTime, AModuleReadsTheHostsTimeAtItsSubBlock) {
  InProcessEffect fx(mvtest::PassThroughDocument(1));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  fx.time_info.samplePos = 44100.0;
  fx.time_info.sampleRate = 44100.0;
  fx.time_info.tempo = 90.0;
  fx.time_info.ppqPos = 1.5;  // one second at 90 bpm
  fx.time_info.flags = kVstTempoValid | kVstPpqPosValid;
  fx.answer_time = true;
  fx.Start(44100.0f, 512);  // sub-blocks of 128

  MvAudioMaster* master = e.Engine().Master();
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(master->SubBlockSize(), 128);
  TimeReader reader(master);
  master->InsertActive(&reader);
  std::vector<float> in(512, 0.0f), out(512);
  float* ip = in.data();
  float* op = out.data();
  e.processReplacing(&ip, &op, 512);
  master->RemoveActive(&reader);

  ASSERT_EQ(reader.seen.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(reader.answered[k]);
    const double offset = 128.0 * static_cast<double>(k);
    EXPECT_EQ(reader.seen[k].tempo, 90.0);
    EXPECT_EQ(reader.seen[k].samplePos, 44100.0 + offset);
    EXPECT_NEAR(reader.seen[k].ppqPos, 1.5 + offset / 44100.0 * 1.5, 1e-9);  // 1.5 beats a second
  }
}

}  // namespace
