// Patch parameters on the DSP side, driven the way the GUI side drives them:
// "init", "ppc", "CCID" and "meta" through the GUI-to-DSP queue, controllers
// from the automation input, host automation; observed as plug values at
// their sample and as messages in the DSP-to-GUI queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dsp_patch_manager.h"
#include "engine/queues/msg_queue.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Handles are the addresses of queue messages. Manager, module and the parameters, from 200 up,
// must all differ.
constexpr uint32_t kManagerHandle = 50;
constexpr uint32_t kModuleHandle = 100;

// Parameter plugs 0 float, 1 enum, 2 text, 3 an output (a meter-like value).
class ug_param_target : public ug_base {
 public:
  struct Change {
    int64_t time;
    int plug;
    float value;
    bool operator==(const Change&) const = default;
  };
  ug_base* Create() override { return new ug_param_target(); }
  // The order of these entries fixes the plug numbers used throughout the tests. Each plug reads
  // or writes the member whose address it is given.
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&f_, 0, "Float", DR_PARAMETER, DT_FLOAT, "0", "", IO_PARAMETER, "", nullptr);
    list.emplace_back(&e_, 0, "Enum", DR_PARAMETER, DT_ENUM, "0", "", IO_PARAMETER, "", nullptr);
    list.emplace_back(&t_, 0, "Text", DR_PARAMETER, DT_TEXT, "", "", IO_PARAMETER, "", nullptr);
    list.emplace_back(&level_, 0, "Level", DR_OUT, DT_FLOAT, "0", "", IO_PARAMETER, "", nullptr);
  }
  int Open() override {
    // The module has no audio work, so it sleeps; changes at its inputs still reach
    // OnPlugStateChange.
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void OnPlugStateChange(int64_t time, connector* c, state_type) override {
    const int i = c->input->GetIndex();
    // Any plug but 0 is recorded with the enum's value, so for the text plug the number says
    // nothing and the tests read t_ instead.
    changes.push_back({time, i, i == 0 ? f_ : static_cast<float>(e_)});
  }
  std::vector<Change> changes;
  float f_ = 0;
  int16_t e_ = 0;
  std::string t_;
  // Never written by the module. The 7 differs from any value sent to this plug, which shows where
  // a report took its number from.
  float level_ = 7;
};

struct Automation {
  float x;
  int32_t id;
  bool program;
  bool operator==(const Automation&) const = default;
};

// The DSP container as patch parameters see it.
class ContainerDouble : public DspContainer, public DspPatchContainer {
 public:
  explicit ContainerDouble(GraphHarness& h) : h_(h) {}
  ug_base* CreateAdder(int32_t t) override { return h_.CreateAdder(t); }
  ug_base* GetIoModule() override { return h_.GetIoModule(); }
  ug_base* GetPatchParamSetter() override { return h_.GetPatchParamSetter(); }
  MvAudioMaster* PatchAudioMaster() const override { return &h_.Master(); }
  // Keeps only the pointer, so a test can see which parameters asked to be watched; nothing is
  // polled here.
  void WatchPatchParameter(dsp_patch_parameter_base* p) override { watched.push_back(p); }
  void SendAutomationParameter(float x, int32_t id, bool program) override {
    automation.push_back({x, id, program});
  }
  std::vector<dsp_patch_parameter_base*> watched;
  std::vector<Automation> automation;

 private:
  // A reference, so the harness must be there first and stay longer than this object.
  GraphHarness& h_;
};

struct GuiMessage {
  uint32_t handle;
  uint32_t id;
  std::vector<uint8_t> payload;
};

// Empties the queue, so a call whose result is dropped serves to discard what came before.
std::vector<GuiMessage> TakeGuiMessages(lock_free_fifo& q) {
  std::vector<GuiMessage> out;
  while (q.BeginRead()) {
    my_msg_que_input_stream s(&q);
    // The braces guarantee evaluation from left to right, so the handle is read before the id, as
    // they were written.
    GuiMessage m{s.ReadUInt32(), s.ReadUInt32(), {}};
    m.payload.resize(s.Remaining());
    s.Read(m.payload.data(), m.payload.size());
    q.EndRead();
    out.push_back(std::move(m));
  }
  return out;
}

// One flag byte and the four bytes of the float in machine order. The flag is 1 for a change made
// by the host, otherwise 0.
std::vector<uint8_t> PpcFloat(uint8_t flag, float v) {
  std::vector<uint8_t> p{flag, 0, 0, 0, 0};
  std::memcpy(p.data() + 1, &v, 4);
  return p;
}

std::vector<uint8_t> Int32Bytes(int32_t v) {
  std::vector<uint8_t> p(4);
  std::memcpy(p.data(), &v, 4);
  return p;
}

class PatchManagerTest : public ::testing::Test {
 protected:
  // The container double takes the harness by reference, which works because h is declared, and so
  // built, before it.
  PatchManagerTest() : container(h) {
    module = h.Add<ug_param_target>();
    module->SetContainer(&container);
    module->SetPatchContainer(&container);
    h.Master().RegisterTarget(module, kModuleHandle);
    // Each parameter input needs a source before a parameter can drive it; setting a text creates
    // one.
    for (int i = 0; i < 3; ++i) h.SetInput(module, i, "0");  // hidden sources
    manager = std::make_unique<dsp_patch_manager>(kManagerHandle, &container);
  }
  // The manager points to the container double, so it is destroyed while that and the harness
  // still exist.
  ~PatchManagerTest() override { manager.reset(); }

  lock_free_fifo& UiQueue() { return h.Master().UiQueue(); }

  void InitFloat(uint32_t handle, int plug, int32_t controller, float value, float lo, float hi) {
    my_msg_que_output_stream s(&UiQueue(), kManagerHandle, kMsgInit);
    // The field order is the message format: type, parameter handle, module handle, plug,
    // controller, then value and range. Type 22 is a float parameter.
    s << int32_t{22} << handle << kModuleHandle << int32_t{plug} << controller;
    s.WriteFloat(value);
    s.WriteFloat(lo);
    s.WriteFloat(hi);
    // ASSERT leaves only this helper and not the calling test, and needs a function that returns
    // void.
    ASSERT_TRUE(s.Send());
  }
  void InitEnum(uint32_t handle, int32_t controller, int16_t value, const char* list) {
    my_msg_que_output_stream s(&UiQueue(), kManagerHandle, kMsgInit);
    // Type 21 is an enum. It goes to plug 1 and carries a 16-bit value and the list text in place
    // of a range.
    s << int32_t{21} << handle << kModuleHandle << int32_t{1} << controller;
    s.WriteInt16(value);
    s << list;
    ASSERT_TRUE(s.Send());
  }
  // Gives null both for an unknown handle and for a target that is not a parameter.
  dsp_patch_parameter_base* Param(uint32_t handle) {
    return dynamic_cast<dsp_patch_parameter_base*>(h.Master().FindTarget(handle));
  }
  std::vector<ug_param_target::Change> ChangesOf(int plug) const {
    std::vector<ug_param_target::Change> out;
    for (const auto& c : module->changes)
      if (c.plug == plug) out.push_back(c);
    return out;
  }

  // The order of these members matters: each may refer to those above it, and they are destroyed
  // from the bottom up.
  GraphHarness h{128};
  ContainerDouble container;
  ug_param_target* module = nullptr;
  std::unique_ptr<dsp_patch_manager> manager;
};

}  // namespace

TEST_F(PatchManagerTest, InitBindsEachParameterAndSetsItsPlug) {
  InitFloat(200, 0, -1, 2.5f, 0.0f, 10.0f);
  {
    // An unknown type is skipped whole; the messages after it still arrive.
    my_msg_que_output_stream s(&UiQueue(), kManagerHandle, kMsgInit);
    s << int32_t{99} << int32_t{201} << kModuleHandle << int32_t{0} << int32_t{-1};
    ASSERT_TRUE(s.Send());
  }
  InitEnum(202, -1, 3, "a=1,b=3,c=7");
  {
    my_msg_que_output_stream s(&UiQueue(), kManagerHandle, kMsgInit);
    // Type 20 is a text parameter; its value is followed by a file extension instead of a range.
    s << int32_t{20} << int32_t{203} << kModuleHandle << int32_t{2} << int32_t{-1};
    s << "wave.wav"
      << "wav";
    ASSERT_TRUE(s.Send());
  }
  InitFloat(204, 3, -1, 0.0f, 0.0f, 10.0f);  // bound to an output: watched

  // Five messages were sent and four parameters made. Had the unknown one been skipped only in
  // part, those behind it would be misread.
  ASSERT_EQ(manager->Parameters().size(), 4u);
  EXPECT_EQ(h.Master().FindTarget(201), nullptr);
  ASSERT_NE(Param(200), nullptr);
  EXPECT_EQ(Param(200)->Plug(), module->GetPlug(0));
  EXPECT_EQ(container.watched, std::vector<dsp_patch_parameter_base*>{Param(204)});
  // Input-bound numeric parameters also go out as automation (program flag).
  EXPECT_EQ(container.automation, (std::vector<Automation>{{0.25f, -1, true}, {0.5f, -1, true}}));

  h.Start();
  h.Run(256, 64);
  EXPECT_EQ(module->f_, 2.5f);
  EXPECT_EQ(module->e_, 3);
  EXPECT_EQ(module->t_, "wave.wav");
  // Only the last change is checked, since the hidden source may have announced its "0" first.
  EXPECT_EQ(ChangesOf(0).back(), (ug_param_target::Change{0, 0, 2.5f}));
  // The values came from the GUI side, so they are not reported back to it.
  EXPECT_TRUE(TakeGuiMessages(h.gui_queue).empty());
}

TEST_F(PatchManagerTest, LearningParameterTakesTheFirstControllerAndSaysSo) {
  using namespace patch_controller;
  // The top byte is the kind, 2 for controllers, 3 for RPN and 4 for NRPN, and the number sits
  // below it: 74 is 0x4A.
  EXPECT_EQ(Controller(74), 0x200004A);
  EXPECT_EQ(Rpn(5), 0x3000005);
  EXPECT_EQ(Nrpn(16383), 0x4003FFF);
  for (int bad : {-1, 128, 255, 0x7FFFFFFF}) EXPECT_EQ(Controller(bad), kNone) << bad;
  // Parameter numbers have 14 bits, so 16383 is the highest and 16384 is refused.
  EXPECT_EQ(Rpn(16384), kNone);

  InitFloat(200, 0, kLearn, 0.0f, 0.0f, 10.0f);
  EXPECT_EQ(manager->LearningParameter(), Param(200));
  h.Start();
  h.Run(512, 128);
  TakeGuiMessages(h.gui_queue);

  manager->OnMidiController(700, Controller(74), 0.25f);
  EXPECT_EQ(manager->LearningParameter(), nullptr);
  EXPECT_EQ(manager->ParametersFor(0x200004A), std::vector<dsp_patch_parameter_base*>{Param(200)});
  auto gui = TakeGuiMessages(h.gui_queue);
  // Learning comes first and the value second: the controller that is learnt also sets the
  // parameter, 0.25 of 0..10 being 2.5.
  ASSERT_EQ(gui.size(), 2u);
  EXPECT_EQ(gui[0].handle, 200u);
  EXPECT_EQ(gui[0].id, kMsgLearn);
  EXPECT_EQ(gui[0].payload, Int32Bytes(0x200004A));
  EXPECT_EQ(gui[1].id, kMsgPatchParamChange);
  EXPECT_EQ(gui[1].payload, PpcFloat(0, 2.5f));

  // Later controllers: no more "lern"; values land at their sample.
  manager->OnMidiController(900, Controller(74), 1.0f);
  manager->OnMidiController(901, Controller(7), 0.5f);  // filed nowhere
  gui = TakeGuiMessages(h.gui_queue);
  ASSERT_EQ(gui.size(), 1u);
  EXPECT_EQ(gui[0].payload, PpcFloat(0, 10.0f));
  // The first run ended at 512, so both events are still ahead. Blocks of 100 put neither on the
  // boundary of the first run, and yet the times must come out exact.
  h.Run(512, 100);
  auto changes = ChangesOf(0);
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(std::vector<ug_param_target::Change>(changes.end() - 2, changes.end()),
            (std::vector<ug_param_target::Change>{{700, 0, 2.5f}, {900, 0, 10.0f}}));
  EXPECT_EQ(changes.front().time, 0);
}

TEST_F(PatchManagerTest, ControllersFanOutAndEnumsReportOnlyChanges) {
  const int32_t cc1 = patch_controller::Controller(1);
  const int32_t cc2 = patch_controller::Controller(2);
  InitFloat(200, 0, cc1, 0.0f, 0.0f, 10.0f);
  InitFloat(201, 0, cc1, 0.0f, -1.0f, 1.0f);  // a second parameter on the same plug
  InitEnum(202, cc2, 1, "a=1,b=3,c=7");
  h.Start();
  h.Run(256, 256);
  TakeGuiMessages(h.gui_queue);
  const size_t enum_changes = ChangesOf(1).size();

  manager->OnMidiController(300, cc1, 0.5f);
  auto gui = TakeGuiMessages(h.gui_queue);
  // One controller drives both parameters in the order they were made. The same 0.5 becomes 5 in
  // 0..10 and 0 in -1..1.
  ASSERT_EQ(gui.size(), 2u);
  EXPECT_EQ(gui[0].handle, 200u);
  EXPECT_EQ(gui[0].payload, PpcFloat(0, 5.0f));
  EXPECT_EQ(gui[1].handle, 201u);
  EXPECT_EQ(gui[1].payload, PpcFloat(0, 0.0f));

  // The same enum position twice: one event, one report.
  manager->OnMidiController(310, cc2, 0.9f);
  // With three entries 0.9 gives 2.7 and 0.95 gives 2.85, both entry 2, whose value is 7.
  manager->OnMidiController(320, cc2, 0.95f);
  gui = TakeGuiMessages(h.gui_queue);
  ASSERT_EQ(gui.size(), 1u);
  // The flag is followed by the 16-bit value, low byte first, so an enum report has three bytes
  // and not five.
  EXPECT_EQ(gui[0].payload, (std::vector<uint8_t>{0, 7, 0}));
  // Values from outside are held to 0..1.
  manager->OnMidiController(330, cc1, std::nanf(""));
  // A negative id matches no parameter, and the enum count below must not move.
  manager->OnMidiController(340, -5, 1.0f);
  h.Run(256, 64);
  EXPECT_EQ(ChangesOf(1).size(), enum_changes + 1);
  EXPECT_EQ(ChangesOf(1).back(), (ug_param_target::Change{310, 1, 7.0f}));
  // Both parameters write to plug 0. 201 comes after 200, so its -1 replaces the 0 that 200 sends.
  EXPECT_EQ(module->f_, -1.0f);  // 201 follows the NaN as 0: its lower bound
}

TEST_F(PatchManagerTest, GuiMessagesAndHostAutomation) {
  InitFloat(200, 0, patch_controller::Controller(5), 1.0f, 0.0f, 10.0f);
  InitFloat(204, 3, -1, 0.0f, 0.0f, 10.0f);
  // Drops what the init messages sent out, so the list holds only the host's change below.
  container.automation.clear();
  h.Start();
  h.Run(128, 128);
  TakeGuiMessages(h.gui_queue);
  auto* p = dynamic_cast<dsp_patch_parameter_float*>(Param(200));
  ASSERT_NE(p, nullptr);

  // Host automation on the audio thread: to the module at its clock, reported
  // to the GUI side as made by the host, and out as automation MIDI.
  p->SetNormalised(0.5f);
  auto gui = TakeGuiMessages(h.gui_queue);
  ASSERT_EQ(gui.size(), 1u);
  EXPECT_EQ(gui[0].payload, PpcFloat(1, 5.0f));
  EXPECT_EQ(container.automation, (std::vector<Automation>{{0.5f, 0x2000005, false}}));
  h.Run(128, 128);
  EXPECT_EQ(module->f_, 5.0f);

  // "ppc" from the GUI side (not deferred: carried out at once).
  {
    my_msg_que_output_stream s(&UiQueue(), 200, kMsgPatchParamChange);
    s.WriteByte(1);
    s.WriteFloat(12.0f);
    ASSERT_TRUE(s.Send());
  }
  // The value may lie outside the range and is kept as sent; only the normalised position is held
  // to 1.
  EXPECT_EQ(p->Value(), 12.0f);
  EXPECT_EQ(p->GetNormalised(), 1.0f);
  // "CCID" refiles, "meta" changes the range.
  {
    my_msg_que_output_stream s(&UiQueue(), 200, kMsgControllerId);
    s << patch_controller::Nrpn(9);
    ASSERT_TRUE(s.Send());
    my_msg_que_output_stream m(&UiQueue(), 200, kMsgMetaData);
    m.WriteFloat(0.0f);
    m.WriteFloat(24.0f);
    // The two messages change the filing and the range but not the value: 12 in 0..24 is now 0.5.
    ASSERT_TRUE(m.Send());
  }
  EXPECT_TRUE(manager->ParametersFor(0x2000005).empty());
  EXPECT_EQ(manager->ParametersFor(0x4000009), std::vector<dsp_patch_parameter_base*>{p});
  EXPECT_EQ(p->GetNormalised(), 0.5f);

  // A "ppc" for an output-bound parameter keeps the value and posts nothing.
  const size_t changes = module->changes.size();
  {
    my_msg_que_output_stream s(&UiQueue(), 204, kMsgPatchParamChange);
    s.WriteByte(0);
    s.WriteFloat(3.0f);
    ASSERT_TRUE(s.Send());
  }
  h.Run(256, 64);
  // The parameter stores the 3, but an output is not driven by it.
  EXPECT_EQ(dynamic_cast<dsp_patch_parameter_float*>(Param(204))->Value(), 3.0f);
  EXPECT_EQ(module->f_, 12.0f);
  EXPECT_EQ(module->changes.size(), changes + 1);  // only the 12 for plug 0
  // The watcher's report carries the output's own value.
  Param(204)->SendPlugValueToGui(module->GetPlug(3));
  gui = TakeGuiMessages(h.gui_queue);
  ASSERT_EQ(gui.size(), 1u);
  // The report shows level_, 7, and not the 3 stored just before, so it was read from the plug.
  EXPECT_EQ(gui[0].payload, PpcFloat(0, 7.0f));
}
