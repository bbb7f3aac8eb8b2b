// Documents for the tests that run the plug-in: written with the docwriter
// around the plug-in container "Synth" (inside "Root", with its "IO Mod"),
// optionally on a panel in the default skin, as the demo carries it.
//
//   testdoc::PluginDocument d;
//   const int out = d.Port("Out 0", DR_OUT, DT_FSAMPLE);
//   const int amp = d.t.AddModule(d.synth, "VCA", "Amp");
//   d.OnPanel(160, 140);
//   std::vector<uint8_t> bytes = d.Write();
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"

namespace testdoc {

// The format version the tests write.
constexpr int kVersion = 95710;

// The index of pin `pin` of module type `type` among the plugs a document
// gives the module (auto-duplicating and bare pins have none), or -1.
int PinIndex(const char* type, const char* pin);

struct PluginDocument {
  PluginDocument();

  // A port of the plug-in container's IO module: "Out 0", "MIDI In", ...
  int Port(const char* name, int direction, int data_type);
  // A "Slider" shown as a knob, ranging `lo`..`hi` volts and at `value` in
  // every program; answers its plugs as AddTypedModule does.
  std::vector<int> AddKnob(const char* title, int lo, int hi, double value);
  // A panel of `width` x `height` holding the default skin.
  void OnPanel(int width, int height);
  std::vector<uint8_t> Write() const;

  docwriter::DocTree t;
  docwriter::DocHeader header;
  int root = -1;
  int synth = -1;
  int io = -1;
};

// A host callback that answers the version (2400) and nothing else.
VstIntPtr VersionOnlyHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                          void* ptr, float opt);

}  // namespace testdoc
