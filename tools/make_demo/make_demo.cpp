// Writes the demo patch: a polyphonic synth voice (MIDI to CV, oscillator,
// ADSR, state-variable filter, VCA) inside the plug-in container, MIDI in
// from the host and the voice out on two host channels.
//   make_demo OUTPUT.doc
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "registry/module_registry.h"
#include "tools/docwriter/document_header.h"

namespace {

using docwriter::DocTree;

// A module with one plug per pin of its type, at the type's default value
// unless `values` names another; returns the plug indexes by pin.
std::vector<int> AddModule(DocTree& t, int container, const std::string& id, const std::string& title,
                           const std::map<int, std::string>& values = {}) {
  const int m = t.AddModule(container, id, title);
  std::vector<int> plugs;
  Module_Info* type = GetModuleRegistry().FindModule(id);
  if (type == nullptr) {
    std::fprintf(stderr, "make_demo: no module type \"%s\"\n", id.c_str());
    std::exit(1);
  }
  const InterfaceObjectArray& pins = type->GetPins();
  for (size_t i = 0; i < pins.size(); ++i) {
    if (pins[i].GetFlags() & (IO_AUTODUPLICATE | IO_BARE)) continue;
    auto it = values.find(static_cast<int>(i));
    plugs.push_back(t.AddPlug(m, static_cast<int>(i), it != values.end() ? it->second : pins[i].GetDefault()));
  }
  return plugs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo OUTPUT.doc\n");
    return 2;
  }
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Demo Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  // Container plugs: MIDI in, two audio outputs.
  const int midi = t.AddIOPlug(synth, "MIDI In", 0, 2);
  const int midi_inner = t.AddIOPlug(io, "MIDI In", 1, 2);
  t.Pair(midi, midi_inner);
  int outs[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k == 0 ? "Left" : "Right";
    const int out = t.AddIOPlug(synth, name, 1, 5);
    outs[k] = t.AddIOPlug(io, name, 0, 5);
    t.Pair(out, outs[k]);
  }
  t.AddPlug(synth, 1, "8");  // polyphony

  const auto cv = AddModule(t, synth, "Midi to CV", "Keys");
  const auto osc = AddModule(t, synth, "Oscillator", "Osc", {{2, "2"}});  // saw
  const auto env = AddModule(t, synth, "ADSR", "Env", {{1, "2"}, {2, "4"}, {3, "5"}, {4, "4.5"}});
  const auto filter = AddModule(t, synth, "SV Filter", "Filter", {{1, "6.5"}, {2, "3"}});
  const auto vca = AddModule(t, synth, "VCA", "Amp");

  t.AddWire(synth, midi_inner, cv[0]);       // MIDI In
  t.AddWire(synth, cv[4], osc[0]);           // Pitch
  t.AddWire(synth, cv[3], env[0]);           // Gate
  t.AddWire(synth, osc[3], filter[0]);       // Audio Out -> Signal
  t.AddWire(synth, filter[3], vca[0]);       // Low Pass -> Signal
  t.AddWire(synth, env[6], vca[1]);          // Envelope -> Volume
  t.AddWire(synth, vca[2], outs[0]);
  t.AddWire(synth, vca[2], outs[1]);

  docwriter::DocHeader header;
  header.unique_id = "MvDm";
  header.flags = 1 | 2;  // synth, stereo outputs
  header.vendor = "Tarnwick";
  const std::vector<uint8_t> bytes = docwriter::WriteDocument(t, root, header, 95710);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 0 : 1;
}
