// Scheduler: sub-block size, slicing on the grid, execution order, feedback,
// sleeping and waking in the active list, independent instances.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/mv_exception.h"
#include "engine/sort_order.h"
#include "platform/mfc/file.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Runs small graphs of test modules through the audio master and compares what a probe recorded,
// sample by sample, with the expected signal. A test adds and connects modules, attaches the
// probe, calls Start and then Run with a total length and a host block size. The sort order tests
// call CalcSortOrder directly on the connected modules, and the sleep tests look at the active
// list between runs, so their run lengths are chosen to stop just before or after a change. The
// last test checks how the master resolves file names.
TEST(Scheduler, ChooseSubBlockSize) {
  // Each result divides its host block exactly and none exceeds 128. It is not simply the largest
  // such divisor: 4410 gives 98 (45 slices), although 126 would also fit 35 times.
  const std::pair<int, int> cases[] = {{64, 64},   {441, 63},  {512, 128}, {1024, 128},
                                       {4410, 98}, {300, 100}, {1, 1},     {95, 95}};
  for (auto [host, sub] : cases) EXPECT_EQ(MvAudioMaster::ChooseSubBlockSize(host), sub) << host;
}

TEST(Scheduler, NoHostBlockSizeGivesTheDefault) {
  for (int n : {0, -1, -4096})
    EXPECT_EQ(MvAudioMaster::ChooseSubBlockSize(n), MvAudioMaster::kDefaultSubBlockSize);
  GraphHarness h(0);
  auto* src = h.Add<ug_test_signal>();
  auto* probe = h.Probe(src, 0);
  h.Start();
  // Blocks of 333 leave a last block of one sample, and the probe must still receive all 1000.
  h.Run(1000, 333);
  ASSERT_EQ(probe->samples.size(), 1000u);
}

TEST(Scheduler, SlicesEndAtGridPointsAndBlockEnds) {
  GraphHarness h(128);
  auto* src = h.Add<ug_test_signal>();
  auto* probe = h.Probe(src, 0);
  h.Start();
  h.Run(300, 100);
  // Slices are cut at the block ends 100, 200 and 300 and at the grid points 128 and 256. The grid
  // counts from time 0, not from the start of a block, hence the 28 samples after the first 100.
  EXPECT_EQ(probe->runs,
            (std::vector<RunRecord>{{0, 100}, {100, 28}, {128, 72}, {200, 56}, {256, 44}}));
}

// Two instances with different sub-block sizes run side by side.
TEST(Scheduler, InstancesKeepTheirOwnSubBlockSize) {
  GraphHarness a(64), b(1024);
  ASSERT_EQ(a.SubBlockSize(), 64);
  ASSERT_EQ(b.SubBlockSize(), 128);
  auto* pa = a.Probe(a.Add<ug_test_pass>(), 1);
  auto* pb = b.Probe(b.Add<ug_test_pass>(), 1);
  auto* sa = a.Add<ug_test_signal>();
  auto* sb = b.Add<ug_test_signal>();
  // The pass module was the first one added to each harness, so it is found at index 0.
  a.Connect(sa, 0, a.Modules()[0], 0);
  b.Connect(sb, 0, b.Modules()[0], 0);
  a.Start();
  b.Start();
  // Both advance by 1024 samples a turn, a in 16 blocks and b in one. Taking turns on one thread
  // would expose any block state the two instances shared.
  for (int i = 0; i < 8; ++i) {
    a.Run(1024, 64);
    b.Run(1024, 1024);
  }
  ASSERT_EQ(pa->samples.size(), 8192u);
  ASSERT_EQ(pa->samples, pb->samples);
  for (int t = 0; t < 8192; ++t) ASSERT_EQ(pa->samples[t], ug_test_signal::At(t)) << t;
}

TEST(SortOrder, EveryModuleRunsAfterItsSources) {
  GraphHarness h(64);
  // A small web: two sources, a diamond, a fan-out, an adder inserted.
  auto* s1 = h.Add<ug_test_signal>();
  auto* s2 = h.Add<ug_test_steps>();
  ug_test_pass* p[6];
  for (auto*& m : p) m = h.Add<ug_test_pass>();
  h.Connect(s1, 0, p[0], 0);
  h.Connect(p[0], 1, p[1], 0);
  h.Connect(p[0], 1, p[2], 0);
  h.Connect(p[1], 1, p[3], 0);
  h.Connect(p[2], 1, p[3], 0);  // second source: adder
  h.Connect(s2, 0, p[3], 0);    // third source: same adder
  h.Connect(p[3], 1, p[4], 0);
  h.Connect(p[5], 1, p[4], 0);  // p[5] unconnected input
  auto* probe = h.Probe(p[4], 1);
  CalcSortOrder(h.Modules());
  for (ug_base* m : h.Modules()) {
    for (int i = 0; i < m->PlugCount(); ++i) {
      UPlug* out = m->GetPlug(i);
      if (out->Direction() != DR_OUT) continue;
      // A higher number runs earlier, so a module must rank above each module that reads its
      // output.
      for (connector* c : out->Connections())
        EXPECT_GT(m->SortOrder(), c->input->UG()->SortOrder());
    }
  }
  // Nothing reads the probe, so it gets the lowest number and runs last.
  EXPECT_EQ(probe->SortOrder(), 0);
  h.Start();
  auto list = h.ActiveList();
  // The active list is kept in descending sort order, and equal numbers are allowed.
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_GE(list[i - 1]->SortOrder(), list[i]->SortOrder());
}

TEST(SortOrder, RunsEarlyModulesGetTwoHundredMore) {
  GraphHarness h(64);
  auto* src = h.Add<ug_test_signal>();
  src->SetFlag(UGF_RUNS_EARLY);
  auto* a = h.Add<ug_test_pass>();
  auto* b = h.Add<ug_test_pass>();
  h.Connect(src, 0, a, 0);
  h.Connect(a, 1, b, 0);
  CalcSortOrder(h.Modules());
  EXPECT_EQ(b->SortOrder(), 0);
  EXPECT_EQ(a->SortOrder(), 1);
  // Two connections away from the end gives 2, and the early flag adds 200. Modules after it keep
  // their normal numbers.
  EXPECT_EQ(src->SortOrder(), 202);
}

TEST(SortOrder, FeedbackPathRaisesCodeOne) {
  GraphHarness h(64);
  auto* a = h.Add<ug_test_pass>();
  auto* b = h.Add<ug_test_pass>();
  auto* c = h.Add<ug_test_pass>();
  h.Connect(a, 1, b, 0);
  h.Connect(b, 1, c, 0);
  h.Connect(c, 1, a, 0);
  try {
    CalcSortOrder(h.Modules());
    FAIL() << "no exception";
  } catch (const MvException& e) {
    EXPECT_EQ(e.Code(), 1);
    const std::set<ug_base*> cycle{a, b, c};
    EXPECT_TRUE(cycle.count(e.First()));
    EXPECT_TRUE(cycle.count(e.Second()));
    // Which two modules are named depends on where the search enters the loop, so the test only
    // asks for two different members of it.
    EXPECT_NE(e.First(), e.Second());
  }
}

TEST(SortOrder, ModuleWiredToItselfIsNamedTwice) {
  GraphHarness h(64);
  auto* a = h.Add<ug_test_pass>();
  h.Connect(a, 1, a, 0);
  try {
    CalcSortOrder(h.Modules());
    FAIL() << "no exception";
  } catch (const MvException& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.First(), a);
    EXPECT_EQ(e.Second(), a);
  }
}

// Steps -> pass -> probe: once the steps are static, both modules write one
// more sub-block and leave the active list; a new step wakes them and they
// rejoin in execution order.
TEST(Sleep, StaticInputsSleepAndEventsWakeInOrder) {
  GraphHarness h(64);
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{100, 0.25f}};
  auto* pass = h.Add<ug_test_pass>();
  h.Connect(steps, 0, pass, 0);
  auto* probe = h.Probe(pass, 1);
  h.Start();
  // The step at 100 starts a last sub-block covering 100..163. Stopping after 163 samples leaves
  // one still to write, so pass must be awake.
  h.Run(100 + 64 - 1, 50);
  EXPECT_TRUE(h.IsAwake(pass));  // still writing its last sub-block
  h.Run(200, 50);
  EXPECT_FALSE(h.IsAwake(steps));
  EXPECT_FALSE(h.IsAwake(pass));
  EXPECT_EQ(h.ActiveList(), (std::vector<EventProcessor*>{probe}));

  steps->Step(1000, 0.5f);  // wakes it; the change reaches pass at 1000
  // A posted event wakes its module at once, even with its time still ahead. Pass stays asleep
  // until steps handles the event and sends the change on.
  EXPECT_EQ(h.ActiveList(), (std::vector<EventProcessor*>{steps, probe}));
  // The clock goes from 363 to 1063, again one sample short of the end of the sub-block that began
  // at 1000.
  h.Run(700, 50);
  EXPECT_EQ(h.ActiveList(), (std::vector<EventProcessor*>{steps, pass, probe}));
  h.Run(300, 50);
  EXPECT_EQ(h.ActiveList(), (std::vector<EventProcessor*>{probe}));

  // The four runs add up: 163 + 200 + 700 + 300.
  ASSERT_EQ(probe->samples.size(), 1363u);
  for (int t = 0; t < 1363; ++t) {
    const float want = t < 100 ? 0.0f : t < 1000 ? 0.25f : 0.5f;
    ASSERT_EQ(probe->samples[t], want) << t;
  }
  // At 0: the probe's own start-up state, then pass announcing its input's.
  EXPECT_EQ(probe->states,
            (std::vector<StateRecord>{
                {0, ST_STATIC}, {0, ST_STATIC}, {100, ST_STATIC}, {1000, ST_STATIC}}));
}

// Calls a step on another module at a given time from inside its own slice.
class ug_poker : public ug_base {
 public:
  ug_base* Create() override { return new ug_poker(); }
  int Open() override {
    SetProcessRoutine(&ug_base::EmptyRoutine);
    ug_base::Open();
    // The time is read here, so when must be set before the engine opens the module. The target is
    // needed only once Poke runs.
    ScheduleCall(when, &ug_poker::Poke);
    return 0;
  }
  void Poke() { target->Step(SampleClock(), 0.75f); }
  ug_test_steps* target = nullptr;
  int64_t when = 0;
};

TEST(Sleep, WokenByUpstreamModuleRunsInTheSameSlice) {
  GraphHarness h(64);
  auto* steps = h.Add<ug_test_steps>();
  auto* pass = h.Add<ug_test_pass>();
  h.Connect(steps, 0, pass, 0);
  auto* probe = h.Probe(pass, 1);
  steps->initial_steps = {{10, 0.25f}, {300, 0.5f}};
  h.Start();
  h.Run(290, 64);
  // The step at 10 was finished with by about 74, so pass has long been asleep when the second
  // step comes.
  EXPECT_FALSE(h.IsAwake(pass));
  h.Run(200, 64);  // steps (upstream) wakes pass at 300, inside the slice 256..320
  EXPECT_EQ(probe->samples[299], 0.25f);
  EXPECT_EQ(probe->samples[300], 0.5f);
}

TEST(Sleep, WokenByDownstreamModuleStartsAtTheSliceEnd) {
  GraphHarness h(64);
  auto* steps = h.Add<ug_test_steps>();
  auto* pass = h.Add<ug_test_pass>();
  h.Connect(steps, 0, pass, 0);
  auto* probe = h.Probe(pass, 1);
  auto* poker = h.Add<ug_poker>();  // sort order 0: runs after steps
  poker->target = steps;
  // Time 300 lies inside the slice 256..320. Steps has already had its turn there, so the change
  // is heard 20 samples late, at 320.
  poker->when = 300;
  h.Start();
  h.Run(600, 64);
  EXPECT_EQ(probe->samples[319], 0.0f);
  EXPECT_EQ(probe->samples[320], 0.75f);  // the slice 256..320 had already run steps
}

}  // namespace

namespace {
std::string FreshFolder(const char* tag) {
  // The process id keeps test programs running side by side out of each other's folders. Ids come
  // round again, so leftovers are removed first.
  std::string folder = testing::TempDir() + tag + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}
}  // namespace

TEST(OpenFile, WritesStayInTheDefaultFolder) {
  mvtest::GraphHarness h;
  h.data_folder = FreshFolder("openfile_");
  CFile file;
  std::string error;
  // The folder part of the name is dropped and the extension added, so the file is created
  // directly in the data folder.
  ASSERT_TRUE(h.Master().OpenFile(file, "renders\\take", "wav",
                                  CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(file.GetFilePath(), h.data_folder + "/take.wav");
  file.Close();
  // An empty name, an absolute path, a step up to the parent and a drive letter are refused
  // outright, not shortened to their last part as above.
  for (const char* refused : {"", "/tmp/x.wav", "../x", "C:\\x.wav"}) {
    CFile other;
    EXPECT_FALSE(
        h.Master().OpenFile(other, refused, "wav", CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_NE(error.find("is not a file name"), std::string::npos) << refused;
    EXPECT_FALSE(other.IsOpen());
  }
  // Reading may name any file; a missing one reports its path.
  CFile in;
  EXPECT_TRUE(h.Master().OpenFile(in, h.data_folder + "/take.wav", "wav", CFile::modeRead, &error));
  CFile missing;
  EXPECT_FALSE(h.Master().OpenFile(missing, "absent", "wav", CFile::modeRead, &error));
  // A bare name is completed with the data folder and the extension before the open is tried, and
  // the error holds that full path.
  EXPECT_EQ(error, h.data_folder + "/absent.wav");
  std::filesystem::remove_all(h.data_folder);
}
