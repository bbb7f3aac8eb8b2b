// A deliberately broken plug-in for host tests. The environment variable
// MV_FAULTY_MODE chooses the fault of the next entry call:
//   "null"     the entry answers null
//   "magic"    the record has a wrong magic
//   "channels" the record claims 100000 inputs
//   "idle"     processReplacing leaves the outputs as they are
//   "params"   the record claims 2^30 parameters
//   "programs" the record claims 2^30 programs
//   "longtext" every text query (names, labels, displays) is answered
//              with kLongText characters, far past any text limit
//   "nan"      the output is 0.25 with a NaN and an infinity in each block
//   otherwise  a valid effect (1 in, 1 out, silence) that asks its host for
//              the vendor string during the entry call and remembers it.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/vst_entry.h"

namespace {

char g_vendor_seen[64];
bool g_long_text = false;
constexpr size_t kLongText = 1000;

VstIntPtr Dispatcher(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  if (opcode == effClose) {
    delete e;
    return 0;
  }
  if (g_long_text) {
    switch (opcode) {
      case effGetVstVersion:
        return 2400;
      case effGetEffectName:
      case effGetParamName:
      case effGetParamLabel:
      case effGetParamDisplay:
      case effGetProgramName:
      case effGetProgramNameIndexed:
        std::memset(ptr, 'x', kLongText);
        static_cast<char*>(ptr)[kLongText] = '\0';
        return 1;
      default:
        break;
    }
  }
  // Vendor-specific query: what the host said during the entry call.
  if (opcode == effVendorSpecific && ptr != nullptr)
    std::strcpy(static_cast<char*>(ptr), g_vendor_seen);
  return 0;
}

void Replacing(AEffect*, float**, float** outputs, VstInt32 frames) {
  std::memset(outputs[0], 0, sizeof(float) * static_cast<size_t>(frames));
}
void ReplacingNan(AEffect*, float**, float** outputs, VstInt32 frames) {
  for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = 0.25f;
  outputs[0][0] = std::numeric_limits<float>::quiet_NaN();
  if (frames > 1) outputs[0][1] = std::numeric_limits<float>::infinity();
}
void Accumulating(AEffect*, float**, float**, VstInt32) {}
void SetParameter(AEffect*, VstInt32, float) {}
float GetParameter(AEffect*, VstInt32) { return 0.0f; }

AEffect* Create(audioMasterCallback host) {
  const char* mode = std::getenv("MV_FAULTY_MODE");
  const std::string_view m = mode ? mode : "";
  if (m == "null") return nullptr;
  // Hosts do not close a record with a wrong magic: that one is static.
  static AEffect bad_magic{};
  if (m == "magic") {
    bad_magic.magic = 0x12345678;
    return &bad_magic;
  }
  auto* e = new AEffect{};
  e->magic = kEffectMagic;
  e->dispatcher = &Dispatcher;
  e->process = &Accumulating;
  e->processReplacing = m == "idle" ? &Accumulating : m == "nan" ? &ReplacingNan : &Replacing;
  e->setParameter = &SetParameter;
  e->getParameter = &GetParameter;
  e->numInputs = m == "channels" ? 100000 : 1;
  e->numOutputs = 1;
  e->numParams = m == "params" ? 1 << 30 : m == "longtext" ? 1 : 0;
  e->numPrograms = m == "programs" ? 1 << 30 : m == "longtext" ? 2 : 0;
  g_long_text = m == "longtext";
  e->flags = effFlagsCanReplacing;
  e->uniqueID = vstFourCC('M', 'v', 'F', 'y');
  g_vendor_seen[0] = '\0';
  host(nullptr, audioMasterGetVendorString, 0, 0, g_vendor_seen, 0.0f);
  return e;
}

}  // namespace

MV_VST_ENTRY_POINTS(Create)
