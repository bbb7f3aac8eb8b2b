// The callback has no context of its own before the effect record exists
// (the entry point calls it with a null effect), so the host that is creating
// an effect is kept in a static; afterwards the record's `user` field leads
// back to the host.
#include "support/vst_host_double.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace mvtest {
namespace {
// Loads a plug-in library, creates effects through a named entry point and acts as their host.
// Calls from a plug-in reach the static callback, which finds the host object and hands them to
// answer, where each is logged and then replied to. Effects stay in the open list until they are
// closed, and the library is unloaded after the last one because their code lives in it. This
// pointer is set only around the entry call, so two hosts must not create effects at the same
// time.
VstHostDouble* creating = nullptr;
}

VstHostDouble::VstHostDouble(const std::string& libraryPath) {
  // RTLD_NOW resolves the library's symbols here, so a missing one ends up in loadError rather
  // than failing at a later call.
  library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    loadError = why != nullptr ? why : "dlopen failed";
  }
}

VstHostDouble::~VstHostDouble() {
  while (!open.empty()) close(open.back());
  if (library != nullptr) dlclose(library);
}

AEffect* VstHostDouble::create(const char* entry) {
  if (library == nullptr) return nullptr;
  auto fn = reinterpret_cast<VstPluginMainProc>(dlsym(library, entry));
  if (fn == nullptr) return nullptr;
  creating = this;
  AEffect* effect = fn(&VstHostDouble::callback);
  creating = nullptr;
  if (effect != nullptr) {
    // This must precede the first dispatch: creating is null again, and without user the callback
    // would return 0 and log nothing.
    effect->user = this;
    open.push_back(effect);
  }
  return effect;
}

VstIntPtr VstHostDouble::dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt) {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string VstHostDouble::text(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value) {
  char buf[256];
  // The filler exposes a plug-in that writes no terminating zero: four letters without one come
  // back followed by 251 X's. The zero in the last byte bounds the string in that case.
  std::memset(buf, 'X', sizeof buf);
  buf[sizeof buf - 1] = '\0';
  dispatch(effect, opcode, index, value, buf);
  return buf;
}

void VstHostDouble::close(AEffect* effect) {
  auto it = std::find(open.begin(), open.end(), effect);
  if (it == open.end()) return;
  // Removing the entry before the dispatch makes a repeated close do nothing and lets the
  // destructor's loop end. The effect must not be used after effClose.
  open.erase(it);
  dispatch(effect, effClose);
}

std::vector<HostCall> VstHostDouble::callsOf(VstInt32 opcode) const {
  std::vector<HostCall> out;
  for (const HostCall& c : calls)
    if (c.opcode == opcode) out.push_back(c);
  return out;
}

VstIntPtr VstHostDouble::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt) {
  VstHostDouble* host = effect != nullptr && effect->user != nullptr
                            ? static_cast<VstHostDouble*>(effect->user)
                            : creating;
  if (host == nullptr) return 0;
  return host->answer(HostCall{effect, opcode, index, value, ptr, opt});
}

VstIntPtr VstHostDouble::answer(const HostCall& call) {
  // Logging comes before the switch, so opcodes answered with 0 are recorded too. Only the ptr
  // value is kept, not what it points at, which is why MIDI events are copied below.
  calls.push_back(call);
  switch (call.opcode) {
    case audioMasterVersion:
      return versionAnswer;
    case audioMasterGetTime:
      return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterProcessEvents: {
      const auto* list = static_cast<const VstEvents*>(call.ptr);
      std::vector<VstMidiEvent> midi;
      VstEvent* const* events = list->events;
      for (VstInt32 i = 0; i < list->numEvents; ++i) {
        if (events[i]->type != kVstMidiType) continue;
        VstMidiEvent m;
        std::memcpy(&m, events[i], sizeof m);
        midi.push_back(m);
      }
      // A list holding no MIDI events still adds an empty entry, which keeps one entry per call.
      midiFromPlugin.push_back(std::move(midi));
      return 1;
    }
    case audioMasterWantMidi:
    case audioMasterNeedIdle:
    case audioMasterAutomate:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterSizeWindow:
      return 1;
    default:
      return 0;
  }
}

}  // namespace mvtest
