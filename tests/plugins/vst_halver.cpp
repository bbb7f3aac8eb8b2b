// Halver: a tiny stereo effect that hosts and host tests can check to the bit.
// Output = input x Gain in single precision, so the default Gain of 0.5
// halves exactly. Two parameters with label and display text, two named
// programs kept as opaque chunks (bank and single program), and a MIDI echo:
// every MIDI event received through processEvents goes back to the host in
// the next process call with the same deltaFrames and bytes.
//
// Chunks are little-endian. A program record is a 28-byte zero-padded name
// (at most 24 characters) and the two values as 32-bit floats. The bank is
// "MvHb", the program count (2), the current program, then both records; a
// program chunk is "MvHp" and the current program's record. setChunk checks
// every field before it changes anything.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/vst2/audioeffect.h"
#include "platform/vst2/vst_entry.h"

namespace {

constexpr VstInt32 kNumPrograms = 2;
constexpr VstInt32 kNumParams = 2;
constexpr VstInt32 kGain = 0;
constexpr VstInt32 kTone = 1;

constexpr std::size_t kNameField = 28;
constexpr std::size_t kRecordSize = kNameField + 4 * kNumParams;
constexpr std::size_t kBankSize = 12 + kNumPrograms * kRecordSize;
constexpr std::size_t kProgramSize = 4 + kRecordSize;
constexpr char kBankTag[4] = {'M', 'v', 'H', 'b'};
constexpr char kProgramTag[4] = {'M', 'v', 'H', 'p'};

// Events kept between processEvents and the next process call; more are dropped.
constexpr int kMaxEchoEvents = 256;

struct Program {
  char name[kVstMaxProgNameLen + 1];
  float values[kNumParams];
};

// An event list with room for kMaxEchoEvents pointers, laid out as VstEvents.
struct EchoList {
  VstInt32 numEvents;
  VstIntPtr reserved;
  VstEvent* events[kMaxEchoEvents];
};
static_assert(offsetof(EchoList, reserved) == offsetof(VstEvents, reserved));
static_assert(offsetof(EchoList, events) == offsetof(VstEvents, events));

void putU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putRecord(unsigned char* p, const Program& program) {
  std::memset(p, 0, kNameField);
  std::memcpy(p, program.name, strnlen(program.name, kVstMaxProgNameLen));
  for (int i = 0; i < kNumParams; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &program.values[i], 4);
    putU32(p + kNameField + 4 * i, bits);
  }
}

// The name must end within its limit and be padded with zeros; the values
// must be numbers in 0..1.
bool getRecord(const unsigned char* p, Program& program) {
  const std::size_t len = strnlen(reinterpret_cast<const char*>(p), kVstMaxProgNameLen + 1);
  if (len > kVstMaxProgNameLen) return false;
  for (std::size_t i = len; i < kNameField; ++i)
    if (p[i] != 0) return false;
  std::memcpy(program.name, p, len);
  program.name[len] = '\0';
  for (int i = 0; i < kNumParams; ++i) {
    const std::uint32_t bits = getU32(p + kNameField + 4 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    if (!(v >= 0.0f && v <= 1.0f)) return false;
    program.values[i] = v;
  }
  return true;
}

class Halver : public AudioEffectX {
 public:
  explicit Halver(audioMasterCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    setUniqueID(vstFourCC('M', 'v', 'H', 'v'));
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing();
    programsAreChunks();
    programs[0] = Program{"Half", {0.5f, 0.25f}};
    programs[1] = Program{"Quiet", {0.25f, 0.75f}};
  }

  // Audio thread.
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
    echoMidi();
    const float gain = programs[curProgram].values[kGain];
    for (int c = 0; c < 2; ++c)
      for (VstInt32 i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * gain;
  }

  void process(float** inputs, float** outputs, VstInt32 frames) override {
    echoMidi();
    const float gain = programs[curProgram].values[kGain];
    for (int c = 0; c < 2; ++c)
      for (VstInt32 i = 0; i < frames; ++i) outputs[c][i] += inputs[c][i] * gain;
  }

  VstInt32 processEvents(VstEvents* events) override {
    const VstInt32 count = events->numEvents;
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < count && numPending < kMaxEchoEvents; ++i) {
      if (list[i] == nullptr || list[i]->type != kVstMidiType) continue;
      std::memcpy(&pending[numPending++], list[i], sizeof(VstMidiEvent));
    }
    return 1;
  }

  void setParameter(VstInt32 index, float value) override {
    if (!(value >= 0.0f)) value = 0.0f;  // also NaN
    if (value > 1.0f) value = 1.0f;
    programs[curProgram].values[index] = value;
  }

  float getParameter(VstInt32 index) override { return programs[curProgram].values[index]; }

  void getParameterName(VstInt32 index, char* text) override {
    vst_strncpy(text, index == kGain ? "Gain" : "Tone", kVstMaxParamStrLen);
  }

  void getParameterLabel(VstInt32 index, char* text) override {
    vst_strncpy(text, index == kGain ? "x" : "%", kVstMaxParamStrLen);
  }

  void getParameterDisplay(VstInt32 index, char* text) override {
    const float v = programs[curProgram].values[index];
    char buf[32];
    if (index == kTone)
      std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v) * 100.0);
    else
      std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    vst_strncpy(text, buf, kVstMaxParamStrLen);
  }

  void setProgramName(char* name) override {
    vst_strncpy(programs[curProgram].name, name, kVstMaxProgNameLen);
  }

  void getProgramName(char* name) override {
    vst_strncpy(name, programs[curProgram].name, kVstMaxProgNameLen);
  }

  bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override {
    vst_strncpy(text, programs[index].name, kVstMaxProgNameLen);
    return true;
  }

  VstInt32 getChunk(void** data, bool isPreset) override {
    if (isPreset) {
      std::memcpy(chunk, kProgramTag, 4);
      putRecord(chunk + 4, programs[curProgram]);
    } else {
      std::memcpy(chunk, kBankTag, 4);
      putU32(chunk + 4, kNumPrograms);
      putU32(chunk + 8, static_cast<std::uint32_t>(curProgram));
      for (int p = 0; p < kNumPrograms; ++p) putRecord(chunk + 12 + p * kRecordSize, programs[p]);
    }
    *data = chunk;
    return static_cast<VstInt32>(isPreset ? kProgramSize : kBankSize);
  }

  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override {
    const auto* p = static_cast<const unsigned char*>(data);
    const auto size = static_cast<std::size_t>(byteSize);
    if (isPreset) {
      Program program;
      if (size != kProgramSize || std::memcmp(p, kProgramTag, 4) != 0 || !getRecord(p + 4, program))
        return 0;
      programs[curProgram] = program;
      return 1;
    }
    if (size != kBankSize || std::memcmp(p, kBankTag, 4) != 0 || getU32(p + 4) != kNumPrograms)
      return 0;
    const std::uint32_t current = getU32(p + 8);
    if (current >= kNumPrograms) return 0;
    Program bank[kNumPrograms];
    for (int i = 0; i < kNumPrograms; ++i)
      if (!getRecord(p + 12 + i * kRecordSize, bank[i])) return 0;
    for (int i = 0; i < kNumPrograms; ++i) programs[i] = bank[i];
    curProgram = static_cast<VstInt32>(current);
    return 1;
  }

  void resume() override { wantEvents(1); }

  VstInt32 canDo(char* text) override {
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    if (std::strcmp(text, "sendVstMidiEvent") == 0) return 1;
    return 0;
  }

  bool getEffectName(char* name) override {
    vst_strncpy(name, "Halver", kVstMaxEffectNameLen);
    return true;
  }

  bool getVendorString(char* text) override {
    vst_strncpy(text, "Moduvane Tests", kVstMaxVendorStrLen);
    return true;
  }

  bool getProductString(char* text) override {
    vst_strncpy(text, "Halver", kVstMaxProductStrLen);
    return true;
  }

 private:
  // Sends the events taken since the last process call back to the host.
  void echoMidi() {
    if (numPending == 0) return;
    echoList.numEvents = numPending;
    echoList.reserved = 0;
    for (int i = 0; i < numPending; ++i) {
      echoed[i] = pending[i];
      echoList.events[i] = reinterpret_cast<VstEvent*>(&echoed[i]);
    }
    numPending = 0;
    sendVstEventsToHost(reinterpret_cast<VstEvents*>(&echoList));
  }

  Program programs[kNumPrograms];
  unsigned char chunk[kBankSize];
  VstMidiEvent pending[kMaxEchoEvents];
  int numPending = 0;
  VstMidiEvent echoed[kMaxEchoEvents];
  EchoList echoList{};
};

AEffect* createHalver(audioMasterCallback host) {
  if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
    return nullptr;
  return (new Halver(host))->getAeffect();
}

}  // namespace

MV_VST_ENTRY_POINTS(createHalver)
