// Test documents around the plug-in container; see plugin_document.h.
#include "support/plugin_document.h"

#include <cstddef>
#include <string>

#include "registry/module_info.h"
#include "registry/module_registry.h"
#include "tools/docwriter/skin_folder.h"
#include "tools/docwriter/skin_records.h"
#include "tools/docwriter/typed_modules.h"

namespace testdoc {

// Counts only the pins that get a plug, so the result can be lower than the registry position: for
// pins A, an auto-duplicating one, then B, B yields 1, not 2. The type must be registered, as the
// lookup result is used directly.
int PinIndex(const char* type, const char* pin) {
  const InterfaceObjectArray& pins = GetModuleRegistry().FindModule(type)->GetPins();
  for (size_t i = 0, k = 0; i < pins.size(); ++i) {
    if (pins[i].GetFlags() & (IO_AUTODUPLICATE | IO_BARE)) continue;
    if (pins[i].GetName() == pin) return static_cast<int>(k);
    ++k;
  }
  return -1;
}

// Builds from the outside in, since each level is added under the index of the one before.
PluginDocument::PluginDocument() {
  root = t.AddContainer(-1, "Container", "Root");
  synth = t.AddContainer(root, "Container", "Synth");
  io = t.AddModule(synth, "IO Mod", "IO");
}

int PluginDocument::Port(const char* name, int direction, int data_type) {
  return t.AddPort(synth, io, name, direction, data_type);
}

std::vector<int> PluginDocument::AddKnob(const char* title, int lo, int hi, double value) {
  constexpr const char* kKnobAppearance = "3";
  const std::vector<int> plugs =
      docwriter::AddTypedModule(t, synth, "Slider", title,
                                {{PinIndex("Slider", "Appearance"), kKnobAppearance},
                                 {PinIndex("Slider", "Lo Value"), std::to_string(lo)},
                                 {PinIndex("Slider", "Hi Value"), std::to_string(hi)}},
                                "Ctl_Slider");
  // Any of the returned plugs leads back to the slider's module; the first is used. The value is
  // stored 128 times, once per program.
  t.Module(t.Plug(plugs[0]).module).doubles.assign(128, value);
  return plugs;
}

void PluginDocument::OnPanel(int width, int height) {
  header.panel_width = width;
  header.panel_height = height;
  const docwriter::SkinRecord skin =
      docwriter::ReadSkinFolder(docwriter::DefaultSkinFolder(), "default");
  header.skins_word = 1;
  // The skin is captured by value because the callback outlives this function: it is kept in the
  // header for Write to use.
  header.skins = [skin](docwriter::ArchiveWriter& w) { docwriter::SkinsBlock(w, {skin}); };
}

std::vector<uint8_t> PluginDocument::Write() const {
  return docwriter::WriteDocument(t, root, header, kVersion);
}

// Every other request gets 0, so a query for time information receives a null pointer.
VstIntPtr VersionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace testdoc
