// The module base classes, compiled into this test as into an add-on: slice
// cutting at event times, event order, resume, static changes, pin binding
// with auto-duplicating pins, and the opcode answers of the interface.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mv_sdk/MVModule_base.h"

namespace {

// The callback is a plain function that gets no test context, so its answers come from these
// globals. They keep their values between tests; a test that relies on the clock or pin count sets
// them before MOD_OPEN.
intptr_t host_clock = 0;
intptr_t host_pin_count = 0;
float host_buffer[16];

intptr_t ProbeHost(ModuleStruct*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case HOST_GET_SAMPLE_CLOCK:
      return host_clock;
    case HOST_GET_PIN_COUNT:
      return host_pin_count;
    // Every pin would get this same buffer, which is enough here because the probe declares no
    // audio pin.
    case HOST_GET_PIN_BUFFER:
      return reinterpret_cast<intptr_t>(host_buffer);
    default:
      return 0;
  }
}

// Records every run of its process routine and every pin change it sees.
class Probe : public MVModule_base {
 public:
  Probe() : MVModule_base(&ProbeHost) { SetProcessFunction(&Probe::Record); }

  bool GetPinProperties(int index, PinProperties* p) override {
    if (index == 0) {
      // The event's value lands in level_ before OnPlugStateChange runs, so the log line shows the
      // new value with the state.
      p->variable_address = &level_;
      p->datatype = MV_DT_ENUM;
      p->name = "Level";
      return true;
    }
    // Index 1 is the last pin described, so with the flag it serves as the pattern for pins the
    // host counts beyond it. Tests set duplicate_last_ before MOD_OPEN, when the pins are bound.
    if (index == 1) {
      p->datatype = MV_DT_FLOAT;
      p->name = "Spare";
      p->flags = duplicate_last_ ? kPinAutoDuplicate : 0;
      return true;
    }
    return false;
  }
  void OnPlugStateChange(MVPin* pin) override {
    log.push_back("pin " + std::to_string(pin->Index()) + " state " +
                  std::to_string(pin->Status()) + " at " + std::to_string(SampleClock()) +
                  " level " + std::to_string(level_));
  }
  void Record(int offset, int frames) {
    log.push_back("run " + std::to_string(offset) + "+" + std::to_string(frames) + " at " +
                  std::to_string(SampleClock()));
  }
  // Sends the event through the dispatcher, the way a host does, so the queue's ordering is tested
  // along with the opcode. The record lives on the stack, so the module has to copy it during the
  // call.
  void Add(uint32_t time, int pin, int32_t state, intptr_t value) {
    MvEventRecord e{time, UET_STAT_CHANGE, state, value, pin};
    GetModuleStruct()->dispatcher(GetModuleStruct(), MOD_ADD_EVENT, 0, 0, &e, 0);
  }
  intptr_t Dispatch(int32_t opcode) {
    return GetModuleStruct()->dispatcher(GetModuleStruct(), opcode, 0, 0, nullptr, 0);
  }

  std::vector<std::string> log;
  int16_t level_ = 0;
  bool duplicate_last_ = true;
};

TEST(ModuleBase, FillsTheModuleStructAsTheHostExpectsIt) {
  Probe p;
  const ModuleStruct* s = p.GetModuleStruct();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "{PVM");
  EXPECT_EQ(s->object, &p);
  EXPECT_EQ(s->version, 1);
  EXPECT_EQ(s->host_object, nullptr);
  EXPECT_NE(s->dispatcher, nullptr);
  EXPECT_NE(s->sub_process, nullptr);
  for (int32_t word : s->reserved4) EXPECT_EQ(word, 0);
}

TEST(ModuleBase, CutsSlicesAtEventsAndKeepsEqualStampsInArrivalOrder) {
  host_clock = 100;
  host_pin_count = 2;
  Probe p;
  p.Dispatch(MOD_OPEN);
  EXPECT_EQ(p.Dispatch(MOD_IS_IDLE), 1);
  p.Add(100, 0, MV_ST_STATIC, 1);  // at the slice's first frame
  p.Add(105, 0, MV_ST_STATIC, 2);
  p.Add(105, 0, MV_ST_RUN, 3);     // same stamp: after the one before
  p.Add(116, 0, MV_ST_STATIC, 4);  // exactly at the slice end: waits
  EXPECT_EQ(p.Dispatch(MOD_IS_IDLE), 0);
  // Clock 100 and 16 frames cover stamps 100 to 115. The event at 105 is 5 frames in, so the run
  // from buffer offset 8 splits into 8+5 and 13+11, and the one at 116 stays queued.
  p.GetModuleStruct()->sub_process(p.GetModuleStruct(), 8, 16);
  const std::vector<std::string> expected = {"pin 0 state 1 at 100 level 1", "run 8+5 at 100",
                                             "pin 0 state 1 at 105 level 2",
                                             "pin 0 state 2 at 105 level 3", "run 13+11 at 105"};
  EXPECT_EQ(p.log, expected);
  EXPECT_EQ(p.GetPin(0)->Status(), MV_ST_RUN);
  EXPECT_EQ(p.SampleClock(), 116u);
  EXPECT_EQ(p.Dispatch(MOD_IS_IDLE), 0);
  p.log.clear();
  p.GetModuleStruct()->sub_process(p.GetModuleStruct(), 0, 4);
  EXPECT_EQ(p.log, (std::vector<std::string>{"pin 0 state 1 at 116 level 4", "run 0+4 at 116"}));
  // A static change is seen once, then the pin is stopped again.
  EXPECT_EQ(p.GetPin(0)->Status(), MV_ST_STOP);
}

TEST(ModuleBase, ResumeMovesEarlierEventsToTheNewClock) {
  host_clock = 10;
  host_pin_count = 2;
  Probe p;
  p.Dispatch(MOD_OPEN);
  p.Add(20, 0, MV_ST_STATIC, 7);
  host_clock = 50;  // slept past the event
  // The event stamped 20 is neither dropped nor applied in the past: it is delivered at 50, before
  // the first frame is processed.
  p.Dispatch(MOD_RESUME);
  p.GetModuleStruct()->sub_process(p.GetModuleStruct(), 0, 4);
  EXPECT_EQ(p.log, (std::vector<std::string>{"pin 0 state 1 at 50 level 7", "run 0+4 at 50"}));
}

TEST(ModuleBase, AnAutoDuplicatingLastPinLendsItsTypeToEachExtraPin) {
  host_clock = 0;
  host_pin_count = 4;
  Probe p;
  p.Dispatch(MOD_OPEN);
  // The probe describes two pins but the host counts four, so pins 2 and 3 take their type from
  // pin 1.
  ASSERT_EQ(p.PinCount(), 4);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(p.GetPin(i)->Datatype(), MV_DT_FLOAT);
  // Each extra pin needs storage of its own; with a shared variable the value sent to pin 3 below
  // would show up in pin 2 as well.
  EXPECT_NE(p.GetPin(2)->VariableAddress(), p.GetPin(3)->VariableAddress());
  p.Add(0, 3, MV_ST_STATIC, 0x3F800000);  // 1.0f
  p.GetModuleStruct()->sub_process(p.GetModuleStruct(), 0, 1);
  EXPECT_EQ(*static_cast<float*>(p.GetPin(3)->VariableAddress()), 1.0f);
  EXPECT_EQ(*static_cast<float*>(p.GetPin(2)->VariableAddress()), 0.0f);

  Probe plain;
  plain.duplicate_last_ = false;
  plain.Dispatch(MOD_OPEN);
  EXPECT_EQ(plain.GetPin(3)->VariableAddress(), nullptr);  // not bound
}

TEST(ModuleBase, AnswersTheInterfacesOpcodes) {
  // Made with new because MOD_CLOSE at the end destroys the instance; an object on the stack would
  // be destroyed a second time.
  Probe* p = new Probe;
  ModuleStruct* s = p->GetModuleStruct();
  PinProperties record{};
  EXPECT_EQ(s->dispatcher(s, MOD_GET_PIN_PROPERTIES, 2, 0, &record, 0), 0);
  EXPECT_EQ(record.name, nullptr);  // left as it was
  EXPECT_EQ(s->dispatcher(s, MOD_GET_PIN_PROPERTIES, 1, 0, &record, 0), 1);
  ModuleProperties properties{};
  EXPECT_EQ(s->dispatcher(s, MOD_GET_MODULE_PROPERTIES, 0, 0, &properties, 0), 0);
  EXPECT_EQ(s->dispatcher(s, 12, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(s->dispatcher(s, 99, 0, 0, nullptr, 0), 0);
  // The sample rate travels in the float argument and the block size in the integer value.
  s->dispatcher(s, MOD_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
  s->dispatcher(s, MOD_SET_BLOCK_SIZE, 0, 96, nullptr, 0);
  EXPECT_EQ(p->SampleRate(), 48000.0f);
  EXPECT_EQ(p->BlockSize(), 96);
  // A run-function event from outside would be a call through a foreign
  // address: refused.
  MvEventRecord foreign{0, UET_RUN_FUNCTION, 0, 0, 0x1234};
  s->dispatcher(s, MOD_ADD_EVENT, 0, 0, &foreign, 0);
  EXPECT_EQ(p->EventsPending(), false);
  EXPECT_EQ(s->dispatcher(s, MOD_CLOSE, 0, 0, nullptr, 0),
            1);  // and the instance is gone (ASan checks)
}

}  // namespace
