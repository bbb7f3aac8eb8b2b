// MIDI automation of a container, heard from outside: controller messages
// that move panel controls (at their sample, with their value) and reach the
// patch parameters under a learn id; panel moves and parameter changes that
// leave as controller bytes; "Patch Select" turning program changes into
// MIDI and into program recalls of the controls.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/dsp_patch_manager.h"
#include "engine/queues/msg_queue.h"
#include "modules/control/midi/ug_midi_automator.h"
#include "modules/control/panel/ug_control.h"
#include "modules/control/panel/ug_patch_sel.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

constexpr int kBlock = 64;
// Plug indices as the tests address them; they must match the order in which the modules describe
// their plugs.
enum AutomatorPlug { kChannel = 0, kMidiIn = 1, kMidiOut = 2, kSendAll = 4 };
enum KnobPlug { kControllerId = 3, kIgnoreProgramChange = 4, kNrpn = 5 };

// One value delivered to a control. Times are compared exactly, so a move that is a sample late
// fails the test.
struct Move {
  int64_t time;
  float value;
  bool operator==(const Move&) const = default;
};

struct Recall {
  int64_t time;
  int program;
  bool smooth;
  bool operator==(const Recall&) const = default;
};

// A panel control's DSP half reduced to what automation touches.
class ug_test_knob : public ug_control {
 public:
  ug_base* Create() override { return new ug_test_knob(); }
  void DescribePlugs(InterfaceObjectArray& list) override { ug_control::DescribePlugs(list); }
  // The value is stored as well as logged, so GetValueFloat reports the last controller value to
  // whatever reads the control afterwards.
  bool OnControllerValue(float v) override {
    moves.push_back({SampleClock(), v});
    value = v;
    return true;
  }
  // Only logs the call. The value stays as it was, so a recall can't change what the automation
  // output sends.
  void RecallPatchValue(int program, bool smooth) override {
    recalls.push_back({SampleClock(), program, smooth});
  }
  float GetValueFloat() const override { return value; }

  float value = 0.0f;
  std::vector<Move> moves;
  std::vector<Recall> recalls;
};

// Stands in for the document half of a module and counts how often the DSP side asks it to
// refresh.
class CountingTwin : public DspDocumentTwin {
 public:
  std::string GetTitle() const override { return "twin"; }
  void RequestRefresh() override { ++refreshes; }
  int refreshes = 0;
};

// Packs a controller message with the status byte lowest: Cc(7, 100) is 0xB0, 0x07, 0x64, giving
// 0x6407B0. The channel counts from 0.
uint32_t Cc(int controller, int value, int channel = 0) {
  return static_cast<uint32_t>(0xB0 + channel) | static_cast<uint32_t>(controller) << 8 |
         static_cast<uint32_t>(value) << 16;
}

// Drains the queue, so each call returns just the ids learnt since the previous one. Every message
// starts with a handle and a message id; the handle is read and dropped here, because the fields
// must be taken in order.
std::vector<int32_t> LearnIds(lock_free_fifo& q) {
  std::vector<int32_t> ids;
  while (q.BeginRead()) {
    my_msg_que_input_stream s(&q);
    s.ReadUInt32();
    const uint32_t id = s.ReadUInt32();
    if (id == kMsgLearn) ids.push_back(s.ReadInt32());
    q.EndRead();
  }
  return ids;
}

// A container with an automator fed from a MIDI source, its output probed,
// and a patch manager whose parameter learns every controller.
struct Rig {
  // Without the output, neither the probe nor the automation link is set up, and both pointers
  // stay null. The tests use that form when they build their own output or look only at incoming
  // controllers.
  explicit Rig(bool with_output = true) {
    container = h.AddContainer(1);
    source = h.AddTo<ug_test_midi_source>(container);
    automator = h.AddTo<ug_midi_automator>(container);
    h.Connect(source, 0, automator, kMidiIn);
    if (with_output) {
      output = h.AddTo<ug_midi_automator_out>(container);
      output->SetAutomator(automator);
      container->SetMidiAutomation(automator, output);
      probe = h.Probe(output, 2);
    }
    manager = new dsp_patch_manager(77, container);
    container->SetPatchManager(manager, [](dsp_patch_manager* m) { delete m; });
  }
  // Adds a control filed under the given controller. For 99 (NRPN) and 101 (RPN) the second
  // argument is the parameter number. Called before Start, so that the wiring is in place when the
  // engine opens.
  ug_test_knob* Knob(const char* controller, const char* nrpn = "0") {
    auto* k = h.AddTo<ug_test_knob>(container);
    h.SetInput(k, kControllerId, controller);
    h.SetInput(k, kNrpn, nrpn);
    // The container's hidden wiring: it orders the control after the
    // automator and before the output.
    h.Connect(automator, 3, k, 1);
    if (output) h.Connect(k, 2, output, 1);
    return k;
  }
  // Arms learning for one message. The first id learnt ends it, so a test that expects several ids
  // has to call this before each message.
  void Learn() { manager->SetMidiController(&learner, patch_controller::kLearn); }

  // Members are destroyed in reverse order of declaration, so this has to stay above the harness.
  dsp_patch_parameter_float learner;  // outlives the manager
  GraphHarness h{512};
  ug_container* container;
  ug_test_midi_source* source;
  ug_midi_automator* automator;
  ug_midi_automator_out* output = nullptr;
  ug_probe* probe = nullptr;
  dsp_patch_manager* manager;
};

}  // namespace

TEST(MidiAutomator, ControllersMoveTheFiledControlsAtTheirSampleAndReachThePatchManager) {
  struct Case {
    const char* what;
    std::vector<uint32_t> in;  // sent 10 samples apart from sample 10
    std::vector<Move> on_7, on_1, on_nrpn5, on_rpn5;
    std::vector<int32_t> learned;  // the id of each value-carrying message
  };
  // Full scale is 127 * 128 = 16256, so a lone 7-bit value v reads v / 127: 100 gives about 0.787
  // and 64 gives about 0.504.
  const float k100 = 100.0f * 128 / 16256;
  const float k64 = 64.0f * 128 / 16256;
  // In a learned id the leading digit gives the kind (2 controller, 3 RPN, 4 NRPN) and the low
  // digits the number. Messages that merely select a parameter yield no id and move nothing. With
  // both halves of a 14-bit controller, 64 * 128 = 8192 comes first, then 8192 + 10 = 8202 once
  // the LSB arrives.
  const Case cases[] = {
      {"plain controller", {Cc(7, 100)}, {{10, k100}}, {}, {}, {}, {0x2000007}},
      {"MSB then LSB of a 14-bit controller",
       {Cc(1, 64), Cc(33, 10)},
       {},
       {{10, 8192.0f / 16256}, {20, 8202.0f / 16256}},
       {},
       {},
       {0x2000001, 0x2000001}},
      {"NRPN 5 then data entry",
       {Cc(99, 0), Cc(98, 5), Cc(6, 64)},
       {},
       {},
       {{30, k64}},
       {},
       {0x4000005}},
      {"RPN 5 then data entry",
       {Cc(101, 0), Cc(100, 5), Cc(6, 64)},
       {},
       {},
       {},
       {{30, k64}},
       {0x3000005}},
      {"data entry without a selected parameter", {Cc(6, 64)}, {}, {}, {}, {}, {0x2000006}},
      {"a 14-bit value above 127 << 7 is full scale",
       {Cc(7, 127), Cc(39, 127)},
       {{10, 1.0f}, {20, 1.0f}},
       {},
       {},
       {},
       {0x2000007, 0x2000007}},
      {"other channels are filtered", {Cc(7, 100, 1)}, {}, {}, {}, {}, {}},
      {"not a controller", {0x403C90, 0x05C0}, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.h.SetInput(r.automator, kChannel, "0");  // MIDI channel 1 only
    ug_test_knob* on_7 = r.Knob("7");
    ug_test_knob* on_1 = r.Knob("1");
    ug_test_knob* on_nrpn5 = r.Knob("99", "5");
    // Two controls that must never move: this one has the right kind but another number, and the
    // one with controller -1 is filed nowhere.
    ug_test_knob* on_nrpn6 = r.Knob("99", "6");
    ug_test_knob* on_rpn5 = r.Knob("101", "5");
    ug_test_knob* unfiled = r.Knob("-1");
    r.h.Start();
    // The controls file themselves while the engine runs, so it has to run before the first
    // message at sample 10.
    r.h.Run(10, 10);
    std::vector<int32_t> learned;
    for (size_t i = 0; i < c.in.size(); ++i) {
      r.Learn();
      // Each message falls on the first sample of the run that follows, so message i is handled at
      // sample 10 + 10 * i.
      r.source->Send(static_cast<int64_t>(10 + 10 * i), c.in[i]);
      r.h.Run(10, 10);  // one message per run: learning ends with each id
      for (int32_t id : LearnIds(r.h.gui_queue)) learned.push_back(id);
    }
    r.h.Run(kBlock, kBlock);
    EXPECT_EQ(on_7->moves, c.on_7);
    EXPECT_EQ(on_1->moves, c.on_1);
    EXPECT_EQ(on_nrpn5->moves, c.on_nrpn5);
    EXPECT_EQ(on_rpn5->moves, c.on_rpn5);
    EXPECT_TRUE(on_nrpn6->moves.empty());
    EXPECT_TRUE(unfiled->moves.empty());
    EXPECT_EQ(learned, c.learned);
  }
}

namespace {

// Two float parameter plugs, each change recorded at its sample.
class ug_param_sink : public ug_base {
 public:
  struct Change {
    int64_t time;
    int plug;
    float value;
    bool operator==(const Change&) const = default;
  };
  ug_base* Create() override { return new ug_param_sink(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&a_, 0, "A", DR_PARAMETER, DT_FLOAT, "0", "", IO_PARAMETER, "", nullptr);
    list.emplace_back(&b_, 0, "B", DR_PARAMETER, DT_FLOAT, "0", "", IO_PARAMETER, "", nullptr);
  }
  // The sink has no samples to compute; it just reacts to plug changes.
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  // The value is read from the member bound to the plug, so the log shows what the sink would see
  // at that moment.
  void OnPlugStateChange(int64_t time, connector* c, state_type) override {
    const int i = c->input->GetIndex();
    changes.push_back({time, i, i == 0 ? a_ : b_});
  }
  std::vector<Change> changes;

 private:
  float a_ = 0;
  float b_ = 0;
};

// "lern" messages: (parameter handle, learned id).
std::vector<std::pair<uint32_t, int32_t>> Learned(lock_free_fifo& q) {
  // Keeps the handle, unlike LearnIds, because with two patch memories the test must tell whose
  // parameter learnt.
  std::vector<std::pair<uint32_t, int32_t>> out;
  while (q.BeginRead()) {
    my_msg_que_input_stream s(&q);
    const uint32_t handle = s.ReadUInt32();
    if (s.ReadUInt32() == kMsgLearn) out.emplace_back(handle, s.ReadInt32());
    q.EndRead();
  }
  return out;
}

}  // namespace

// A container serving two patch memories (its own and an inner container's
// that follows its programs): controllers reach the parameters of both.
TEST(MidiAutomator, ControllersReachEveryPatchMemoryOfTheContainer) {
  constexpr uint32_t kFirst = 77, kSecond = 78, kSink = 300, kA = 400, kB = 401;
  Rig r(false);
  // Both managers serve the same container; setting the second must add to the first, not replace
  // it.
  auto* second = new dsp_patch_manager(kSecond, r.container);
  r.container->SetPatchManager(second, [](dsp_patch_manager* m) { delete m; });
  auto* sink = r.h.AddTo<ug_param_sink>(r.container);
  // The init messages name their target by handle, so the sink must be registered before they are
  // sent.
  r.h.Master().RegisterTarget(sink, kSink);
  r.h.SetInput(sink, 0, "0");
  r.h.SetInput(sink, 1, "0");
  // Creates a parameter by sending its manager an init message. The write order is the message
  // layout and can't be rearranged. The last float is 10, and the sink is later expected to
  // receive ten times the controller's 0 to 1 value.
  auto init = [&](uint32_t manager, uint32_t handle, int plug, int32_t controller) {
    my_msg_que_output_stream s(&r.h.Master().UiQueue(), manager, kMsgInit);
    s << int32_t{22} << handle << kSink << int32_t{plug} << controller;
    s.WriteFloat(0.0f);
    s.WriteFloat(0.0f);
    s.WriteFloat(10.0f);
    // A failure here leaves only the lambda, not the test; the size checks below then stop the
    // test.
    ASSERT_TRUE(s.Send());
  };
  init(kFirst, kA, 0, patch_controller::Controller(7));  // in the first one set
  init(kSecond, kB, 1, patch_controller::kLearn);        // in the last one set
  // Guards the access to element 0 below. The engine hasn't started yet, so the init messages must
  // take effect as they are sent.
  ASSERT_EQ(r.manager->Parameters().size(), 1u);
  ASSERT_EQ(second->Parameters().size(), 1u);
  auto* a = r.manager->Parameters()[0].get();

  r.h.Start();
  r.h.Run(kBlock, kBlock);
  // Empties the queue, and the next line drops the changes logged during the opening block, so the
  // checks below see only the effects of the controller messages.
  Learned(r.h.gui_queue);
  sink->changes.clear();
  const float k100 = 100.0f * 128 / 16256;
  const float k64 = 64.0f * 128 / 16256;

  // Filed in the first memory and learnt by the second, at the same sample.
  r.source->Send(kBlock + 13, Cc(7, 100));
  r.h.Run(kBlock, kBlock);
  // The comparison is ordered: the first memory's parameter must move before the second's, both at
  // the sample of the message.
  EXPECT_EQ(sink->changes, (std::vector<ug_param_sink::Change>{{kBlock + 13, 0, 10 * k100},
                                                               {kBlock + 13, 1, 10 * k100}}));
  // Only the second memory's parameter was learning, so the one already filed under controller 7
  // reports no id.
  EXPECT_EQ(Learned(r.h.gui_queue), (std::vector<std::pair<uint32_t, int32_t>>{{kB, 0x2000007}}));

  // Learning in the first memory.
  sink->changes.clear();
  r.manager->SetMidiController(a, patch_controller::kLearn);
  r.source->Send(2 * kBlock + 5, Cc(1, 64));
  r.h.Run(kBlock, kBlock);
  // Plug 1 stays still, because its parameter is now filed under controller 7, which it learnt in
  // the step before.
  EXPECT_EQ(sink->changes, (std::vector<ug_param_sink::Change>{{2 * kBlock + 5, 0, 10 * k64}}));
  EXPECT_EQ(Learned(r.h.gui_queue), (std::vector<std::pair<uint32_t, int32_t>>{{kA, 0x2000001}}));
  // Learning must also file the parameter under its new id, so that later messages find it.
  EXPECT_EQ(r.manager->ParametersFor(0x2000001), std::vector<dsp_patch_parameter_base*>{a});
}

TEST(MidiAutomator, ParameterSelectionsPersistAndClearEachOther) {
  Rig r;
  ug_test_knob* on_nrpn5 = r.Knob("99", "5");
  ug_test_knob* on_rpn5 = r.Knob("101", "5");
  r.h.Start();
  r.h.Run(kBlock, kBlock);  // the controls file themselves in the first slice
  // Messages one sample apart from sample 40 of the second block.
  int64_t t = kBlock + 40;
  // Selections sit at offsets 40, 41, 43 and 44, data entries at 42, 45 and 46. The last entry has
  // no selection of its own and relies on the RPN still being selected.
  for (uint32_t m : {Cc(99, 0), Cc(98, 5), Cc(6, 1), Cc(101, 0), Cc(100, 5), Cc(6, 2), Cc(6, 3)})
    r.source->Send(t++, m);
  // A newly selected parameter keeps the other half of its old number: 98
  // alone after an RPN selects NRPN (127 << 7) | 5, which nothing is on.
  for (uint32_t m : {Cc(98, 5), Cc(6, 4)}) r.source->Send(t++, m);
  r.h.Run(2 * kBlock, kBlock);
  // Just the entry at offset 42. The two after the RPN selection must not arrive here as well,
  // which shows that choosing an RPN drops the NRPN.
  EXPECT_EQ(on_nrpn5->moves, (std::vector<Move>{{kBlock + 42, 128.0f / 16256}}));
  EXPECT_EQ(on_rpn5->moves,
            (std::vector<Move>{{kBlock + 45, 256.0f / 16256}, {kBlock + 46, 384.0f / 16256}}));
  // The untouched half counts as 127, so the number is 127 * 128 + 5 = 16261. Selecting it also
  // clears the RPN, and the last data entry moves neither control.
  EXPECT_EQ(r.automator->NrpnNumber(), (127 << 7) | 5);
  EXPECT_EQ(r.automator->RpnNumber(), ug_midi_automator::kNoParameter);
}

TEST(MidiAutomator, ChangingAControlsControllerFilesItAgain) {
  Rig r;
  ug_test_knob* k = r.Knob("7");
  r.h.Start();
  r.h.Run(kBlock, kBlock);
  EXPECT_EQ(r.container->AutomationList(7).size(), 1u);
  // The document sets another controller while the engine runs.
  r.h.SetInput(k, kControllerId, "10");
  // One block lets the control file itself under the new number before messages on the old and new
  // controllers arrive.
  r.h.Run(kBlock, kBlock);
  r.source->Send(2 * kBlock + 20, Cc(7, 10));
  r.source->Send(2 * kBlock + 21, Cc(10, 20));
  r.h.Run(kBlock, kBlock);
  EXPECT_TRUE(r.container->AutomationList(7).empty());
  EXPECT_EQ(r.container->AutomationList(10).size(), 1u);
  // The message on controller 7 at offset 20 must be lost: a control left in the old list would
  // show up as an extra move.
  EXPECT_EQ(k->moves, (std::vector<Move>{{2 * kBlock + 21, 20.0f * 128 / 16256}}));
}

TEST(MidiAutomatorOutput, PanelMovesLeaveAsControllerBytes) {
  struct Case {
    const char* what;
    const char* controller;
    const char* nrpn;
    const char* channel;  // the automator's
    float value;
    std::vector<uint32_t> out;
  };
  // The value is scaled by 16256 and split into 7-bit halves: 0.5 gives 8128 = 63 * 128 + 64, and
  // 0.25 gives 4064 = 31 * 128 + 96. NRPN 300 splits the same way into 2 and 44. An automator
  // channel of -1 sends on the first channel.
  const Case cases[] = {
      {"14-bit controller: MSB, then LSB on +32", "7", "0", "-1", 1.0f, {Cc(7, 127), Cc(39, 0)}},
      {"above 31: one message", "64", "0", "-1", 1.0f, {Cc(64, 127)}},
      {"nearest 14-bit step", "7", "0", "-1", 0.5f, {Cc(7, 63), Cc(39, 64)}},
      {"NRPN 300: select, then data entry",
       "99",
       "300",
       "-1",
       1.0f,
       {Cc(99, 2), Cc(98, 44), Cc(6, 127), Cc(38, 0)}},
      {"RPN 5", "101", "5", "-1", 0.25f, {Cc(101, 0), Cc(100, 5), Cc(6, 31), Cc(38, 96)}},
      {"on the automator's channel", "7", "0", "2", 0.0f, {Cc(7, 0, 2), Cc(39, 0, 2)}},
      {"no controller: nothing", "-1", "0", "-1", 1.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.h.SetInput(r.automator, kChannel, c.channel);
    ug_test_knob* k = r.Knob(c.controller, c.nrpn);
    r.h.Start();
    // Stops at sample 100, off the block grid, so the expected times show that bytes leave at the
    // moment of the notification and not at a block start.
    r.h.Run(100, kBlock);
    k->value = c.value;
    k->SendNotify(1, 0);  // the document twin's value changed
    r.h.Run(kBlock, kBlock);
    std::vector<MidiRecord> expected;
    for (uint32_t m : c.out) expected.push_back({100, m});
    EXPECT_EQ(r.probe->midi, expected);
    // The same notification also makes the control recall its value, with program -1 and smoothing
    // on.
    EXPECT_EQ(k->recalls, (std::vector<Recall>{{100, -1, true}}));
  }
}

TEST(MidiAutomatorOutput, ParameterChangesLeaveByTheirLearnId) {
  struct Case {
    const char* what;
    int32_t id;
    bool from_program_change;
    bool send_all;
    std::vector<uint32_t> out;
  };
  // The id is decoded back into messages: 0x2000040 is controller 64, which is above 31 and so
  // needs one message, while 0x4000000 | 300 becomes the four messages of an NRPN. Ids of -1, -2
  // or an unknown kind send nothing.
  const Case cases[] = {
      {"controller", 0x2000007, false, false, {Cc(7, 127), Cc(39, 0)}},
      {"RPN", 0x3000005, false, false, {Cc(101, 0), Cc(100, 5), Cc(6, 127), Cc(38, 0)}},
      {"NRPN", 0x4000000 | 300, false, false, {Cc(99, 2), Cc(98, 44), Cc(6, 127), Cc(38, 0)}},
      {"none", -1, false, false, {}},
      {"learning", -2, false, false, {}},
      {"a kind no MIDI source makes", 0x1000007, false, false, {}},
      {"program change without send-all", 0x2000007, true, false, {}},
      {"program change with send-all", 0x2000040, true, true, {Cc(64, 127)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.h.SetInput(r.automator, kSendAll, c.send_all ? "1" : "0");
    r.h.Start();
    r.h.Run(3 * kBlock, kBlock);  // past send-all's own sending after open
    r.probe->midi.clear();
    // Called between two runs, so the messages carry the first sample of the coming block, 3 *
    // kBlock.
    r.container->SendAutomationParameter(1.0f, c.id, c.from_program_change);
    r.h.Run(kBlock, kBlock);
    std::vector<MidiRecord> expected;
    for (uint32_t m : c.out) expected.push_back({3 * kBlock, m});
    EXPECT_EQ(r.probe->midi, expected);
  }
}

TEST(MidiAutomatorOutput, SendsNothingUnconnectedOrBackInTime) {
  Rig r(false);
  auto* output = r.h.AddTo<ug_midi_automator_out>(r.container);
  // The output is never given to the container, and its MIDI plug stays open, so the direct call
  // below runs without a receiver.
  output->SetAutomator(r.automator);
  r.h.Start();
  r.h.Run(kBlock, kBlock);
  output->SendController(kBlock, 7, 0, 1.0f);  // "MIDI Out" unconnected: no crash, nothing

  Rig s;
  s.h.Start();
  s.h.Run(kBlock, kBlock);
  s.output->SendController(kBlock + 10, 7, 0, 1.0f);
  // Sending must not go back in time: the earlier call already reached offset 10, so this one is
  // dropped whole, not moved later.
  s.output->SendController(kBlock + 5, 8, 0, 1.0f);  // before the last send
  s.h.Run(kBlock, kBlock);
  EXPECT_EQ(s.probe->midi,
            (std::vector<MidiRecord>{{kBlock + 10, Cc(7, 127)}, {kBlock + 10, Cc(39, 0)}}));
}

TEST(MidiAutomator, SendAllReSendsEveryControlOneSubBlockAfterOpenAndProgramChanges) {
  for (bool send_all : {false, true}) {
    SCOPED_TRACE(send_all);
    Rig r;
    r.h.SetInput(r.automator, kSendAll, send_all ? "1" : "0");
    ug_test_knob* a = r.Knob("7");
    ug_test_knob* b = r.Knob("64");
    // Set before the start, so the first round of sending already carries full scale for both
    // controls.
    a->value = 1.0f;
    b->value = 1.0f;
    const int64_t sub = r.h.SubBlockSize();
    r.h.Start();
    r.h.Run(4 * sub, static_cast<int>(sub));
    // Placed 3 samples into a sub-block, so the delay is seen to count from the program change
    // itself and not from the sub-block grid.
    r.automator->PostPatchChange(4 * sub + 3, 2);
    r.h.Run(4 * sub, static_cast<int>(sub));
    std::vector<MidiRecord> expected;
    if (send_all) {
      // One round is due a sub-block after the start and one a sub-block after the change: 4 * sub
      // + 3 + sub = 5 * sub + 3. Controller 7 takes two messages and 64 takes one. Without
      // send-all nothing may leave at all.
      for (int64_t t : {sub, 5 * sub + 3})
        for (uint32_t m : {Cc(7, 127), Cc(39, 0), Cc(64, 127)}) expected.push_back({t, m});
    }
    EXPECT_EQ(r.probe->midi, expected);
  }
}

TEST(PatchSelect, ProgramChangesLeaveAsMidiAndReachTheControlsAtTheEndOfTheSubBlock) {
  GraphHarness h(512);
  ug_container* c = h.AddContainer(1);
  auto* source = h.AddTo<ug_test_midi_source>(c);
  auto* select = h.AddTo<ug_patch_sel>(c);
  CountingTwin twin;
  select->SetDocumentModule(&twin);
  h.Connect(source, 0, select, 1);
  auto* follows = h.AddTo<ug_test_knob>(c);
  auto* ignores = h.AddTo<ug_test_knob>(c);
  h.SetInput(ignores, kIgnoreProgramChange, "1");
  h.SetInput(select, 0, "3");  // channel filter: MIDI channel 4
  ug_probe* probe = h.Probe(select, 2);
  const int64_t sub = h.SubBlockSize();
  h.Start();
  // Program 7 on the first channel. The filter is set to 3, so letting it through would change
  // both the program and the MIDI output.
  source->Send(10, 0x07C0);  // another channel
  source->Send(20, 0x05C3);
  source->Send(30, 0x05C3);    // the same program again: nothing
  source->Send(40, 0x403C93);  // not a program change
  h.Run(2 * sub, static_cast<int>(sub));
  EXPECT_EQ(probe->midi, (std::vector<MidiRecord>{{20, 0x05C3}}));
  EXPECT_EQ(select->GetProgram(), 5);
  EXPECT_EQ(twin.refreshes, 1);
  // The message is sent at sample 20 but the recall comes at sample sub, once the first sub-block
  // is over. The repeated program 5 adds no second recall.
  EXPECT_EQ(follows->recalls, (std::vector<Recall>{{sub, 5, false}}));
  EXPECT_TRUE(ignores->recalls.empty());

  // The document side selects a program: code 5 after writing it, handled
  // at the start of the next process call.
  select->SetProgram(9);
  select->SendNotify(ug_patch_sel::kNotifyProgramChange, 0);
  h.Run(2 * sub, static_cast<int>(sub));
  // The document's choice leaves as MIDI on the filter's channel, at the first sample of the new
  // run; the controls follow one sub-block later, at 3 * sub.
  EXPECT_EQ(probe->midi.back(), (MidiRecord{2 * sub, 0x09C3}));
  EXPECT_EQ(follows->recalls.back(), (Recall{3 * sub, 9, false}));
  // Still 1: a program chosen on the document side doesn't ask the document to refresh again.
  EXPECT_EQ(twin.refreshes, 1);
}
