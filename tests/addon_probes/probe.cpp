// Test add-on libraries, one per PROBE_* define. PROBE_FULL is a module
// that uses every opcode a module sends and answers every one it receives:
// "Out" = "In" x "Gain" x "Level"; MIDI in comes back out at its time with
// its input index in data 2; GUI data comes back to the GUI with the id
// word plus one, followed by the text pin's text (message id 'text'). The
// other kinds are broken in the way their name says.
#include <cstring>

#include "mv_sdk/MVModule_base.h"

namespace {

enum Pin { kIn = 0, kGain, kText, kMidiIn, kOut, kMidiOut, kLevel, kPinCount };

#if defined(PROBE_UNTERMINATED_NAME)
char long_name[2048];  // filled with 'A' and never terminated (see GetPinProperties)
#endif

class Probe : public MVModule_base {
 public:
  explicit Probe(MvHostCallbackFn host) : MVModule_base(host) {
    SetProcessFunction(&Probe::ProcessRun);
  }

  bool GetModuleProperties(ModuleProperties* p) override {
    p->name = "Probe";
    p->id = "test probe module";
    p->about = "exercises the add-on interface";
    return true;
  }

  bool GetPinProperties(int index, PinProperties* p) override {
#if defined(PROBE_ENDLESS_PINS)
    p->datatype = MV_DT_FLOAT;
    p->name = "again";
    (void)index;
    return true;
#else
    struct row {
      void* variable;
      int32_t direction;
      int32_t datatype;
      const char* name;
    };
    const row rows[kPinCount] = {
        {&in_, MV_DR_IN, MV_DT_AUDIO, "In"},
        {&gain_, MV_DR_IN, MV_DT_ENUM, "Gain"},
        {&text_, MV_DR_IN, MV_DT_TEXT, "Text"},
        {nullptr, MV_DR_IN, MV_DT_MIDI, "MIDI In"},
        {&out_, MV_DR_OUT, MV_DT_AUDIO, "Out"},
        {nullptr, MV_DR_OUT, MV_DT_MIDI, "MIDI Out"},
        {&level_, MV_DR_PARAMETER, MV_DT_FLOAT, "Level"},
    };
    if (index < 0 || index >= kPinCount) return false;
    p->variable_address = rows[index].variable;
    p->direction = rows[index].direction;
    p->datatype = rows[index].datatype;
    p->name = rows[index].name;
    p->default_value = index == kGain ? "1" : index == kLevel ? "1" : "0";
    p->datatype_extra = index == kText ? "wav" : nullptr;  // the text pin's file type
#if defined(PROBE_UNTERMINATED_NAME)
    std::memset(long_name, 'A', sizeof long_name);
    if (index == kText) p->name = long_name;
#endif
    return true;
#endif
  }

  void OnPlugStateChange(MVPin* pin) override {
    if (pin->Index() == kText) SendText();
    const int32_t state = GetPin(kIn)->Status() == MV_ST_RUN ? MV_ST_RUN : MV_ST_STATIC;
    GetPin(kOut)->TransmitState(SampleClock(), state);
    if (state == MV_ST_RUN) {
      SetProcessFunction(&Probe::ProcessRun);
    } else {
      countdown_ = BlockSize();
      SetProcessFunction(&Probe::ProcessStatic);
    }
  }

  void OnMidiData(uint32_t time, int32_t message, int16_t input) override {
    GetPin(kMidiOut)->TransmitMidi(time, (message & 0xFFFF) | (input << 16));
  }

  intptr_t Dispatcher(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                      float opt) override {
    if (opcode == MOD_GUI_DATA) {
      CallHost(HOST_SEND_TO_GUI, index, value + 1, pointer);
      SendText();
      return 0;
    }
    return MVModule_base::Dispatcher(opcode, index, value, pointer, opt);
  }

  void SendText() {
    const char* text = text_ != nullptr ? text_ : "";
    CallHost(HOST_SEND_TO_GUI, static_cast<int32_t>(std::strlen(text)), 0x74657874,
             const_cast<char*>(text));
  }

  void ProcessRun(int offset, int frames) {
    const float k = static_cast<float>(gain_) * level_;
    for (int i = offset; i < offset + frames; ++i) out_[i] = in_[i] * k;
  }

  void ProcessStatic(int offset, int frames) {
    ProcessRun(offset, frames);
    countdown_ -= frames;
    if (countdown_ <= 0 && !EventsPending()) CallHost(HOST_SLEEP);
  }

 private:
  float* in_ = nullptr;
  int16_t gain_ = 1;
  char* text_ = nullptr;
  float* out_ = nullptr;
  float level_ = 1.0f;
  int countdown_ = 0;
};

#if defined(PROBE_BAD_MAGIC) || defined(PROBE_MANY_BROKEN)
ModuleStruct not_a_module{};
#endif

#if defined(PROBE_NULL_DISPATCHER) || defined(PROBE_SILENT_DISPATCHER)
ModuleStruct mute_module{};
#if defined(PROBE_SILENT_DISPATCHER)
intptr_t AnswerZero(ModuleStruct*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
#endif
void ProcessNothing(ModuleStruct*, int32_t, int32_t) {}
#endif

}  // namespace

#if defined(PROBE_FULL) || defined(PROBE_ENDLESS_PINS) || defined(PROBE_UNTERMINATED_NAME)
MV_ADDON_MAIN(Probe)
#elif defined(PROBE_NULL_MODULE)
extern "C" __attribute__((visibility("default")))
ModuleStruct* probe_main(MvHostCallbackFn) __asm__("main");
ModuleStruct* probe_main(MvHostCallbackFn) { return nullptr; }
#elif defined(PROBE_BAD_MAGIC) || defined(PROBE_MANY_BROKEN)
extern "C" __attribute__((visibility("default")))
ModuleStruct* probe_main(MvHostCallbackFn) __asm__("main");
ModuleStruct* probe_main(MvHostCallbackFn) {
  not_a_module.magic = 0x4D56507A;  // an older interface's
  not_a_module.dispatcher = &MVModule_base::StaticDispatcher;
  return &not_a_module;
}
#if defined(PROBE_MANY_BROKEN)
// Claims a module at every index.
extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t,
                                                                              ModuleProperties*) {
  return 1;
}
#endif
#elif defined(PROBE_NULL_DISPATCHER) || defined(PROBE_SILENT_DISPATCHER)
extern "C" __attribute__((visibility("default")))
ModuleStruct* probe_main(MvHostCallbackFn) __asm__("main");
ModuleStruct* probe_main(MvHostCallbackFn) {
  mute_module.magic = kModuleMagic;
#if defined(PROBE_SILENT_DISPATCHER)
  mute_module.dispatcher = &AnswerZero;
#endif
  mute_module.sub_process = &ProcessNothing;
  return &mute_module;
}
#elif defined(PROBE_NO_MAIN)
// A library that is not an add-on: it exports nothing the host looks for.
extern "C" __attribute__((visibility("default"))) int probe_not_main() { return sizeof(Probe); }
#endif
