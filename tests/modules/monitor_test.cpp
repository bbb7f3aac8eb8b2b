// "MIDI Monitor" and "Monitor": the lines a user reads in the console for
// each kind of message and state change, and the console's own rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/modules/console_control.h"
#include "engine/queues/console_line_queue.h"
#include "modules/control/analysis/ug_monitor.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Pops until the queue reports empty, so each call returns just the lines pushed since the
// previous one. The tests rely on that to compare one step's output at a time.
std::vector<std::string> Drain(console_line_queue& q) {
  std::vector<std::string> lines;
  std::string line;
  while (q.Pop(line)) lines.push_back(line);
  return lines;
}

// Both monitors hang on one MIDI source but write to separate consoles. Each message is sent, run
// and drained on its own and compared with a one-element list, so a missing line and a surplus
// line both fail.
TEST(MidiMonitor, PrintsEachKindOfMessage) {
  struct Case {
    // Status sits in the low byte, the first data byte above it and the second above that:
    // 0x7F3C90 is status 0x90, note 0x3C = 60, velocity 0x7F = 127.
    uint32_t message;
    const char* midi_monitor;
    const char* monitor;
  };
  // The two texts differ on purpose in places: for 0x05C3 one monitor prints program 6 and the
  // other 5. The bender row has data bytes 0 and 64, and 64 * 128 - 8192 gives the centre value 0.
  const Case cases[] = {
      {0x003C91, "C 2 Note Off ( 60,  0)", "Note Off ( 60,  0)"},  // velocity 0 is a note-off
      {0x7F3C90, "C 1 Note On  ( 60,127)", "Note On  ( 60,127)"},
      {0x10408F, "C16 Note Off ( 64, 16)", "Note Off ( 64, 16)"},
      {0x2040A0, "C 1 Pattern (64)", "Patern (64)"},
      {0x6407B0, "C 1 Cntlr: 7 - Volume (100)", "Control (7 - Volume 0x64 )"},
      {0x05C3, "C 4 Prg change (  6)", "Prg change (  5)"},
      {0x33D0, "C 1 Channel Pressure ( 51)", "Channel Pressure ( 51)"},
      {0x4000E0, "C 1 Bender (  0)", "Bender (  0)"},
      {0xF8, "CLOCK", "Byte = f0 00 00"},
      {0xFA, "CLOCK - Start", "Byte = f0 00 00"},
      {0xFB, "CLOCK - Continue", "Byte = f0 00 00"},
      {0xFC, "CLOCK - Stop", "Byte = f0 00 00"},
      {0x0102F2, "SYSTEM (102f2)", "Byte = f0 02 01"},
      {0x00, "C 1 Zeros bytes!", "Zeros bytes!"},
      {0x020140, "C 1 Byte = 40 01 02", "Byte = 40 01 02"},
  };
  GraphHarness h;
  auto* src = h.Add<ug_test_midi_source>();
  auto* midi_monitor = h.Add<ug_midi_monitor>();
  auto* monitor = h.Add<ug_monitor>();
  h.Connect(src, 0, midi_monitor, ug_midi_monitor::PN_MIDI_IN);
  h.Connect(src, 0, monitor, ug_monitor::PN_MIDI_IN);
  console_line_queue a, b;
  midi_monitor->SetConsole(&a);
  monitor->SetConsole(&b);
  // The expected lists hold message lines only, so state-change printing is set to 0.
  h.SetInput(monitor, ug_monitor::PN_PRINT_STATE_CHANGES, "0");
  h.Start();
  // Start-up lines must be taken out here; otherwise they would turn up in the first case's
  // comparison.
  EXPECT_EQ(Drain(a), std::vector<std::string>{"Sound ON"});
  EXPECT_EQ(Drain(b), std::vector<std::string>{"Open"});
  for (const Case& c : cases) {
    // Relative to the current clock, because each case advances it by 64 samples. Five samples
    // ahead falls inside the run that follows.
    src->Send(h.Master().Clock() + 5, c.message);
    h.Run(64, 64);
    EXPECT_EQ(Drain(a), std::vector<std::string>{c.midi_monitor}) << std::hex << c.message;
    EXPECT_EQ(Drain(b), std::vector<std::string>{c.monitor}) << std::hex << c.message;
  }
}

TEST(Monitor, ReportsStateChangesAndPassesTheSignal) {
  GraphHarness h(512, 44100.0);
  auto* steps = h.Add<ug_test_steps>(smart_output::JUMP, 1);
  auto* monitor = h.Add<ug_monitor>();
  h.Connect(steps, 0, monitor, ug_monitor::PN_SIGNAL_IN);
  auto* out = h.Probe(monitor, ug_monitor::PN_SIGNAL_OUT);
  console_line_queue q;
  monitor->SetConsole(&q);
  h.Start();
  // One second plus 441 samples at 44100 Hz. The expected line shows this as 1.010 sec and, in
  // brackets, the 441 samples past the whole second. A sample value of 0.25 reads as 2.5 V.
  steps->Step(44100 + 441, 0.25f);  // 1.010 s
  h.Run(48000, 128);
  const auto lines = Drain(q);
  // Earlier lines come from start-up and are not compared. The assert also stops the test before
  // back() could be called on an empty list.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "  1.010 sec (00441 samps) Inp Status ST_STATIC.   2.5 V");
  // Passed through unchanged, and the state goes on to the output.
  EXPECT_EQ(out->samples[44100 + 441], 0.25f);
  // The output's state must carry the exact sample of the step, not the start of a block.
  EXPECT_EQ(out->states.back(), (StateRecord{44100 + 441, ST_STATIC}));
}

// An output that announces a static value once, then changes it twice
// without a word: a broken module the Monitor is there to catch.
class ug_silent_changes : public ug_base {
 public:
  ug_base* Create() override { return new ug_silent_changes(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  // The only announcement is made here, at the opening clock. Run never transmits a state, which
  // is what makes its later changes silent.
  int Open() override {
    ug_base::Open();
    SetProcessRoutine(&ug_silent_changes::Run);
    GetPlug(0)->TransmitState(SampleClock(), ST_STATIC);
    return 0;
  }
  // Levels are picked by absolute sample time, so the changes fall at 100 and 250 however the run
  // is cut into blocks.
  void Run(int start, int count) {
    for (int i = 0; i < count; ++i) {
      const int64_t t = SampleClock() + i;
      out_[start + i] = t < 100 ? 0.0f : (t < 250 ? 0.1f : 0.2f);
    }
  }

 private:
  float* out_ = nullptr;
};

// At 1000 Hz a sample number reads as milliseconds, so the change at sample 250 is reported at
// 0.250 sec. The run goes on for 750 more samples at the new value, and a repeated report would
// add a line and fail.
TEST(Monitor, ValueChangesWithoutAStateChangeAreReportedOncePerChange) {
  GraphHarness h(512, 1000.0);
  auto* src = h.Add<ug_silent_changes>();
  auto* monitor = h.Add<ug_monitor>();
  h.Connect(src, 0, monitor, ug_monitor::PN_SIGNAL_IN);
  h.SetInput(monitor, ug_monitor::PN_PRINT_STATE_CHANGES, "0");
  console_line_queue q;
  monitor->SetConsole(&q);
  h.Start();
  h.Run(1000, 64);
  // The first change after the static report is allowed; the second is not.
  EXPECT_EQ(Drain(q),
            (std::vector<std::string>{
                "Open", "  0.250 sec (00250 samps) Inp Status ERR. Input 1.00 V ->  2.00 V"}));
}

// Half a second is 500 samples here, so five periods fit into 2600 samples. The expected lists are
// shorter than that: periods that bring nothing new add no line.
TEST(Monitor, PeriodicVoltageAndDenormalCounts) {
  for (const char* mode : {"2", "3"}) {
    GraphHarness h(512, 1000.0);
    auto* steps = h.Add<ug_test_steps>(smart_output::JUMP, 1);
    auto* monitor = h.Add<ug_monitor>();
    h.Connect(steps, 0, monitor, ug_monitor::PN_SIGNAL_IN);
    h.SetInput(monitor, ug_monitor::PN_PRINT_TIME, "0.5");
    h.SetInput(monitor, ug_monitor::PN_PRINT_STATE_CHANGES, "0");
    h.SetInput(monitor, ug_monitor::PN_DISP_MODE, mode);
    console_line_queue q;
    monitor->SetConsole(&q);
    h.Start();
    steps->Step(700, 0.1f);
    steps->Step(1700, 1e-39f);  // a denormal
    h.Run(2600, 100);
    const auto lines = Drain(q);
    if (mode[0] == '2') {
      EXPECT_EQ(lines, (std::vector<std::string>{"Open", "1.000000 Volts", "0.000000 Volts"}));
    } else {
      // Denormals begin at sample 1700, so the count is 300 at sample 2000 and 800 at sample 2500.
      // It accumulates and is not reset by a report.
      EXPECT_EQ(lines, (std::vector<std::string>{"Open", "0 Denormals", "300 Denormals",
                                                 "800 Denormals"}));
    }
  }
  // Print Time 0: no periodic lines at all.
  GraphHarness h(512, 1000.0);
  // Five seconds pass with no plug set and nothing wired, so the opening line must remain the only
  // one.
  auto* monitor = h.Add<ug_monitor>();
  console_line_queue q;
  monitor->SetConsole(&q);
  h.Start();
  h.Run(5000, 100);
  EXPECT_EQ(Drain(q), std::vector<std::string>{"Open"});
}

TEST(Console, ShowsTheLastSevenLinesAndClearsOnCls) {
  Ctl_tty tty;
  for (int i = 1; i <= 10; ++i) tty.AddLine("line " + std::to_string(i));
  tty.Refresh();
  EXPECT_EQ(std::vector<std::string>(tty.ShownLines().begin(), tty.ShownLines().end()),
            (std::vector<std::string>{"line 4", "line 5", "line 6", "line 7", "line 8", "line 9",
                                      "line 10"}));
  // None of these may clear the console: lower case, a trailing space or a different tag is not
  // the command. Had one cleared it, fewer than seven lines would be left below.
  for (const char* dropped : {"<cls>", "<CLS> ", "<note"}) tty.AddLine(dropped);
  // Newlines are removed and do not split the text, so this adds the single line "twoparts".
  tty.AddLine("two\nparts\n");
  tty.Refresh();
  EXPECT_EQ(tty.ShownLines().size(), 7u);
  EXPECT_EQ(tty.ShownLines().back(), "twoparts");
  // The exact command empties the console and is not shown itself, which leaves "after" alone.
  tty.AddLine("<CLS>");
  tty.AddLine("after");
  tty.Refresh();
  EXPECT_EQ(std::vector<std::string>(tty.ShownLines().begin(), tty.ShownLines().end()),
            std::vector<std::string>{"after"});
}

TEST(Console, AFullQueueDropsAndCountsInsteadOfWaiting) {
  console_line_queue q;
  // Every slot is usable: exactly kSlots pushes succeed before the queue counts as full.
  for (int i = 0; i < console_line_queue::kSlots; ++i) EXPECT_TRUE(q.Push("x"));
  EXPECT_FALSE(q.Push("lost"));
  EXPECT_EQ(q.Dropped(), 1);
  std::string line;
  // Taking one line frees one slot, which lets the next push succeed after the refused one.
  ASSERT_TRUE(q.Pop(line));
  EXPECT_TRUE(q.Push(std::string(500, 'y')));  // cut to a slot
  std::vector<std::string> lines = Drain(q);
  // Lines come out in the order they went in, so the long one is last, behind the remaining "x"
  // lines. Its 500 characters have been cut to kLineBytes.
  EXPECT_EQ(lines.back().size(), static_cast<size_t>(console_line_queue::kLineBytes));
}

}  // namespace
