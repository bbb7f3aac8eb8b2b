// DSP container: splicing its edges out of the signal path, owning its
// modules, routing MIDI controllers to filed controls, its I/O module.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/audio_master.h"
#include "engine/ug_container.h"
#include "support/graph_harness.h"
#include "support/voice_test_modules.h"

using namespace mvtest;

namespace {

// Looks one hop back, at the modules that feed the plug directly. A connection without a source
// plug is passed over, so an unconnected input gives false.
bool PathHasIoModule(const UPlug* input) {
  for (const connector* c : input->Connections())
    if (c->output && (c->output->UG()->Flags() & UGF_IO_MOD)) return true;
  return false;
}

// Counts destructions.
class ug_counted : public ug_test_pass {
 public:
  explicit ug_counted(int* deaths = nullptr) : deaths_(deaths) {}
  ~ug_counted() override {
    if (deaths_) ++*deaths_;
  }
  // The copy gets the same counter, so per-voice copies and their original add up in one total.
  ug_base* Create() override { return new ug_counted(deaths_); }

 private:
  // Not owned and may be null. The int has to outlive the module, since the destructor writes to
  // it.
  int* deaths_;
};

// Receives controller events and queues nothing further.
class ug_event_sink : public ug_base {
 public:
  ug_base* Create() override { return new ug_event_sink(); }
};

// A control with settable numbers. Events sent to it end up in the queue of its own module member,
// where a test can read them back.
class TestControl : public AutomatedControl {
 public:
  TestControl(int controller, int nrpn_number = 0, float start = 0.0f)
      : id(controller), nrpn(nrpn_number), value(start) {}
  int GetControllerId() const override { return id; }
  int GetNrpn() const override { return nrpn; }
  float GetValueFloat() const override { return value; }
  ug_base* ControlModule() override { return &module; }
  int id, nrpn;
  float value;
  ug_event_sink module;
};

struct SentController {
  int64_t time;
  int controller, number;
  float value;
  // Floats are compared exactly here; the tests use values such as 0.125 and 0.75 that a float
  // holds without rounding.
  bool operator==(const SentController&) const = default;
};

// Keeps the controllers in the order they were sent and drops parameter values, which no test here
// looks at.
class TestOutput : public AutomationOutput {
 public:
  void SendController(int64_t time, int controller, int number, float value) override {
    sent.push_back({time, controller, number, value});
  }
  void SendParameterValue(float, int32_t, bool) override {}
  std::vector<SentController> sent;
};

// The event carries the float as a bit pattern in parm2, so its four bytes are copied; a cast
// would convert the number instead.
float EventValue(const ug_event* e) {
  float v;
  std::memcpy(&v, &e->parm2, 4);
  return v;
}

}  // namespace

TEST(Container, SplicedEdgesLeaveNoIoModuleInTheSignalPath) {
  GraphHarness h;
  auto* sig = h.Add<ug_test_signal>();
  ug_container* c = h.AddContainer(1);
  const int in = h.AddContainerPlug(c, DR_IN, DT_FSAMPLE);
  const int out = h.AddContainerPlug(c, DR_OUT, DT_FSAMPLE);
  auto* pass = h.AddTo<ug_test_pass>(c);
  ug_base* io = c->GetIoModule();
  h.Connect(sig, 0, c, in);
  // The I/O module numbers its plugs separately from the container, so IoPlugIndex has to
  // translate the container's plug index on both inner edges.
  h.Connect(io, h.IoPlugIndex(c, in), pass, 0);
  h.Connect(pass, 1, io, h.IoPlugIndex(c, out));
  auto* probe = h.Probe(c, out);
  h.Start();

  // Checked after Start, when both edges must be gone: the inner module reads straight from the
  // signal and the probe straight from the inner module.
  EXPECT_EQ(pass->GetPlug(0)->Connections().front()->output, sig->GetPlug(0));
  EXPECT_EQ(probe->GetPlug(0)->Connections().front()->output, pass->GetPlug(1));
  EXPECT_FALSE(PathHasIoModule(pass->GetPlug(0)));
  EXPECT_FALSE(PathHasIoModule(probe->GetPlug(0)));
  // Once the outside and inside are joined directly, the container's own plugs must be left with
  // no connection.
  EXPECT_FALSE(c->GetPlug(in)->IsConnected());
  EXPECT_FALSE(c->GetPlug(out)->IsConnected());
  h.Run(300, 64);
  // Sample t must equal the signal at t, so the spliced path neither alters the value nor adds a
  // delay.
  for (int t = 0; t < 300; ++t) ASSERT_EQ(probe->samples[t], ug_test_signal::At(t)) << t;
}

TEST(Container, NestedContainersSpliceInnerFirst) {
  // signal -> outer in -> outer io -> inner in -> inner io -> pass
  //   -> inner io -> inner out -> outer io -> outer out -> probe
  GraphHarness h;
  auto* sig = h.Add<ug_test_signal>();
  ug_container* outer = h.AddContainer(1);
  const int o_in = h.AddContainerPlug(outer, DR_IN, DT_FSAMPLE);
  const int o_out = h.AddContainerPlug(outer, DR_OUT, DT_FSAMPLE);
  auto* inner = h.AddTo<ug_container>(outer);
  const int i_in = h.AddContainerPlug(inner, DR_IN, DT_FSAMPLE);
  const int i_out = h.AddContainerPlug(inner, DR_OUT, DT_FSAMPLE);
  auto* pass = h.AddTo<ug_test_pass>(inner);
  ug_base* oio = outer->GetIoModule();
  ug_base* iio = inner->GetIoModule();
  h.Connect(sig, 0, outer, o_in);
  h.Connect(oio, h.IoPlugIndex(outer, o_in), inner, i_in);
  h.Connect(iio, h.IoPlugIndex(inner, i_in), pass, 0);
  h.Connect(pass, 1, iio, h.IoPlugIndex(inner, i_out));
  h.Connect(inner, i_out, oio, h.IoPlugIndex(outer, o_out));
  auto* probe = h.Probe(outer, o_out);
  h.Start();

  // Two levels of nesting still have to end in one direct connection at each end of the pass
  // module.
  EXPECT_EQ(pass->GetPlug(0)->Connections().front()->output, sig->GetPlug(0));
  EXPECT_EQ(probe->GetPlug(0)->Connections().front()->output, pass->GetPlug(1));
  // The inner container's edges were spliced before the outer's: its I/O
  // plugs stand for the outer I/O module's plug, which in turn stands for
  // the signal.
  EXPECT_EQ(iio->GetPlug(h.IoPlugIndex(inner, i_in))->Proxy(),
            oio->GetPlug(h.IoPlugIndex(outer, o_in)));
  EXPECT_EQ(oio->GetPlug(h.IoPlugIndex(outer, o_in))->Proxy(), sig->GetPlug(0));
  h.Run(200, 50);
  for (int t = 0; t < 200; ++t) ASSERT_EQ(probe->samples[t], ug_test_signal::At(t)) << t;
}

TEST(Container, IoModuleIsMadeOnceAndKeepsTextValues) {
  GraphHarness h;
  ug_container* c = h.AddContainer(1);
  ug_base* io = c->GetIoModule();
  EXPECT_EQ(c->GetIoModule(), io);
  // The mask limits the check to these two flags, so further flags on the I/O module do not
  // matter.
  EXPECT_EQ(io->Flags() & (UGF_IO_MOD | UGF_NO_PROPAGATION), UGF_IO_MOD | UGF_NO_PROPAGATION);
  EXPECT_EQ(io->Container(), c);
  // An unconnected input set from text gets a hidden source on the I/O
  // module, announced static when the engine starts.
  auto* pass = h.AddTo<ug_test_pass>(c);
  auto* probe = h.Probe(pass, 1);
  pass->GetPlug(0)->SetTextValue("5");
  // The plug had no connection of its own; setting the text is what gives it one.
  EXPECT_EQ(pass->GetPlug(0)->Connections().front()->output->UG(), io);
  h.Start();
  h.Run(256, 64);
  // The text "5" arrives as a sample value of 0.5, a tenth of the number written. Sample 200 lies
  // inside the 256 that were run.
  EXPECT_FLOAT_EQ(probe->samples.at(200), 0.5f);
}

TEST(Container, DeletingAContainerDeletesEveryModuleOfEveryVoice) {
  int deaths = 0;
  {
    // Declared before the container is made and still alive at the delete, because the container
    // and its modules hold a pointer to it.
    MvAudioMaster master;
    auto* c = new ug_container();
    c->SetAudioMaster(&master);
    c->CreatePlugsFromDescriptors();
    c->SetupPlugs();
    c->SetMaxVoices(3);
    // Builds a module by hand in place of the harness: it gets its master and plugs first, then
    // its container, and is set up last.
    auto add = [&](ug_base* m) {
      m->SetAudioMaster(&master);
      m->CreatePlugsFromDescriptors();
      c->AddUG(m);
      m->SetupPlugs();
      return m;
    };
    ug_base* ns = add(new ug_test_notesource());
    ug_base* poly = add(new ug_counted(&deaths));
    add(new ug_counted(&deaths));  // shared: not fed by the note source
    // This connection is what makes the module polyphonic. The second counted module has none and
    // therefore stays single.
    ns->Connect(ns->GetPlug(2), poly->GetPlug(0));
    // Edges are spliced and the order worked out before the voices are prepared, so the copies are
    // made from the finished graph.
    c->SpliceIoPlugs();
    c->CalcSortOrder();
    c->PrepareVoices();
    ASSERT_EQ(c->VoiceCount(), 3);
    EXPECT_EQ(c->GetVoiceAt(2)->Modules().size(), 2u);  // note source and poly copy
    // The only delete in the test: the modules passed to AddUG belong to the container and must go
    // with it.
    delete c;
  }
  EXPECT_EQ(deaths, 4);  // one shared, three per-voice copies
}

TEST(Container, ControllersReachTheControlsFiledUnderThem) {
  ug_container c;
  // Two controls share controller 7, two are reached through a parameter number, and the last two
  // have ids outside 0..127 that fit no list.
  TestControl volume_a(7), volume_b(7), nrpn5(99, 5), rpn0(101, 0), none(-1), wild(300);
  for (TestControl* t : {&volume_a, &volume_b, &nrpn5, &rpn0, &none, &wild})
    c.FileAutomatedControl(t);
  EXPECT_EQ(c.AutomationList(7).size(), 2u);
  EXPECT_EQ(c.AutomationList(6).size(), 2u);  // NRPN and RPN under data entry

  // The arguments are time, controller, RPN, NRPN and value, where -1 stands for no parameter
  // number. Both controls on 7 must get their own event.
  c.AutomateControls(10, 7, -1, -1, 0.25f);
  for (TestControl* t : {&volume_a, &volume_b}) {
    ASSERT_EQ(t->module.EventCount(), 1);
    const ug_event* e = t->module.FirstEvent();
    EXPECT_EQ(e->event_type, UET_MIDI_CONTROLLER);
    EXPECT_EQ(e->time_stamp, 10);
    EXPECT_EQ(e->parm1, 7);
    EXPECT_FLOAT_EQ(EventValue(e), 0.25f);
  }
  c.AutomateControls(20, 6, -1, 4, 0.5f);  // NRPN 4: nobody listens
  EXPECT_EQ(nrpn5.module.EventCount(), 0);
  EXPECT_EQ(rpn0.module.EventCount(), 0);
  c.AutomateControls(30, 6, -1, 5, 0.5f);
  EXPECT_EQ(nrpn5.module.EventCount(), 1);
  EXPECT_EQ(rpn0.module.EventCount(), 0);
  // RPN 0 is a real number and must not be taken for "none"; only -1 means that.
  c.AutomateControls(40, 6, 0, -1, 0.5f);
  EXPECT_EQ(rpn0.module.EventCount(), 1);

  // Controller numbers from outside are bounded before they index the lists.
  for (int bad : {-1, 128, 255, 100000}) c.AutomateControls(50, bad, 0, 0, 1.0f);
  EXPECT_EQ(wild.module.EventCount(), 0);
  EXPECT_EQ(none.module.EventCount(), 0);

  // A new controller id moves the control.
  volume_b.id = 10;
  // The control already shows its new id here, so the container has to find the old entry without
  // being told the old number.
  c.UpdateAutomation(&volume_b);
  EXPECT_EQ(c.AutomationList(7).size(), 1u);
  EXPECT_EQ(c.AutomationList(10).size(), 1u);
  // 128 is the first number past the range: the control leaves list 10 and joins no other.
  volume_b.id = 128;
  c.UpdateAutomation(&volume_b);
  EXPECT_TRUE(c.AutomationList(10).empty());
}

TEST(Container, AutomationStateGoesToTheOutputModule) {
  ug_container c;
  TestOutput out;
  TestControl a(7, 0, 0.5f), b(99, 12, 0.75f), d(1, 0, 0.125f);
  for (TestControl* t : {&a, &b, &d}) c.FileAutomatedControl(t);
  c.SendAutomationState(5);  // no output module yet: nothing
  c.SetMidiAutomation(nullptr, &out);
  c.SendAutomationState(64);
  // The order follows the controller lists, not the order of filing (7, 99, 1). The control with
  // id 99 sits under data entry, 6, and so comes between 1 and 7.
  const std::vector<SentController> expected = {
      {64, 1, 0, 0.125f}, {64, 99, 12, 0.75f}, {64, 7, 0, 0.5f}};
  EXPECT_EQ(out.sent, expected);
  // No control is filed under 11; a controller sent this way goes to the output as it is.
  c.SendAutomationMidi(70, 11, 0, 1.0f);
  EXPECT_EQ(out.sent.back(), (SentController{70, 11, 0, 1.0f}));
}

TEST(Container, ProgramChangeReachesTheModulesOfItsPatchContainer) {
  GraphHarness h;
  ug_container* c = h.AddContainer(2);
  // The container follows its own programs, and the modules added below are expected to take it as
  // their patch container too.
  c->SetPatchContainer(c);
  auto* a = h.AddTo<ug_test_pass>(c);
  auto* b = h.AddTo<ug_test_pass>(c);
  b->SetPatchContainer(nullptr);  // follows another container's programs
  h.Start();
  h.Run(64, 64);
  ug_event e(0, UET_PROG_CHANGE, 3, 0, nullptr, nullptr);
  c->HandleEvent(&e);
  ASSERT_EQ(a->EventCount(), 1);
  EXPECT_EQ(a->FirstEvent()->event_type, UET_PROG_CHANGE);
  EXPECT_EQ(a->FirstEvent()->parm1, 3);
  // The event was stamped 0, which is past after the run, so it is queued with the end of the
  // current slice instead.
  EXPECT_EQ(a->FirstEvent()->time_stamp, h.Master().SliceEnd());
  EXPECT_EQ(b->EventCount(), 0);
}

namespace {
// A global, because the deleter is a plain function pointer and cannot carry a counter with it.
int g_deleted_managers = 0;
void DeleteManager(dsp_patch_manager*) { ++g_deleted_managers; }
}  // namespace

TEST(Container, PatchManagerIsOwnedAndInheritedByInnerContainers) {
  // Reset here so that the count also holds when the test is repeated in one process.
  g_deleted_managers = 0;
  // The address is never read through: the manager is only compared and handed to DeleteManager,
  // which ignores it.
  auto* pm = reinterpret_cast<dsp_patch_manager*>(0x1000);  // opaque here
  {
    ug_container outer;
    // Made with new because the outer container takes ownership and deletes it.
    auto* inner = new ug_container();
    outer.AddUG(inner);
    EXPECT_EQ(inner->GetPatchManager(), nullptr);
    outer.SetPatchManager(pm, &DeleteManager);
    EXPECT_EQ(outer.GetPatchManager(), pm);
    // The inner container joined before the manager was set and must still see it.
    EXPECT_EQ(inner->GetPatchManager(), pm);
    auto* module = new ug_event_sink();
    inner->AddUG(module);
    EXPECT_EQ(module->GetPatchManager(), pm);
  }
  // Only the container that was given the manager deletes it; the inner container and the module
  // merely refer to it.
  EXPECT_EQ(g_deleted_managers, 1);
}

TEST(Container, DescribesItsPlugs) {
  ug_container c;
  InterfaceObjectArray list;
  c.DescribePlugs(list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].GetName(), "Spare");
  EXPECT_EQ(list[0].GetDirection(), DR_CONTAINER_IO);
  EXPECT_EQ(list[0].GetFlags(), 76u);
  EXPECT_EQ(list[1].GetName(), "Polyphony");
  EXPECT_EQ(list[1].GetDefault(), "6");
  EXPECT_EQ(list[1].GetEnumList(), "range 1,200");
  EXPECT_EQ(list[2].GetName(), "MIDI Automation");
  EXPECT_EQ(list[3].GetEnumList(), "Off,On Panel,On Module");
  // "Polyphony" is the voice list's maximum.
  c.CreatePlugsFromDescriptors();
  c.SetupPlugs();
  // Plug 0 is the second descriptor, "Polyphony": the "Spare" entry gets no plug at this point, so
  // descriptor and plug numbers differ by one.
  c.GetPlug(0)->SetValueFromText("12");
  EXPECT_EQ(c.MaxVoices(), 12);
}
