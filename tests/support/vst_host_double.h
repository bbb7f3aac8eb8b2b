// A VST 2 host inside the test process: loads a plug-in library with dlopen,
// creates effects through an entry point, drives their dispatcher and
// process entries, and records every call the plug-in makes back to it
// (opcode, arguments, and the MIDI events it sends). Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"

namespace mvtest {

struct HostCall {
  AEffect* effect;
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  void* ptr;
  float opt;
};

class VstHostDouble {
 public:
  explicit VstHostDouble(const std::string& libraryPath);
  ~VstHostDouble();  // closes the effects still open, then unloads the library
  VstHostDouble(const VstHostDouble&) = delete;
  VstHostDouble& operator=(const VstHostDouble&) = delete;

  bool loaded() const { return library != nullptr; }
  const std::string& error() const { return loadError; }

  // Calls the entry point with this host's callback; null when the entry is
  // missing or the plug-in refused.
  AEffect* create(const char* entry = "VSTPluginMain");
  VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                     void* ptr = nullptr, float opt = 0.0f);
  // A text opcode into a roomy buffer; answers the text up to its zero.
  std::string text(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);
  void close(AEffect* effect);

  // Calls with this opcode so far.
  std::vector<HostCall> callsOf(VstInt32 opcode) const;

  VstIntPtr versionAnswer = 2400;  // what audioMasterVersion answers
  VstTimeInfo timeInfo{};          // what audioMasterGetTime points at
  std::vector<HostCall> calls;
  // One entry per audioMasterProcessEvents call: the MIDI events it carried.
  std::vector<std::vector<VstMidiEvent>> midiFromPlugin;

 private:
  static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                            void* ptr, float opt);
  VstIntPtr answer(const HostCall& call);

  void* library = nullptr;
  std::string loadError;
  std::vector<AEffect*> open;
};

}  // namespace mvtest
