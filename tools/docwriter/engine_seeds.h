// The engine-build fuzz target's seeds: well-formed patches that exercise
// the engine build (voices, sub-containers, programs, the sound and
// analysis modules), and the frame they are built in. Uses the module
// registry of the calling program, as AddTypedModule does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/docwriter/document_records.h"

namespace docwriter {

// The bytes the fuzz target reads: version byte 0 (95710), then the tree.
std::vector<uint8_t> EngineBuildInput(const DocTree& t, int root);

// "Root" holding the plug-in container "Synth" with its IO module, MIDI in
// and one audio output; `voices` is Synth's polyphony.
struct SeedFrame {
  DocTree t;
  int root, synth, io, midi_in, out;
  explicit SeedFrame(const std::string& voices = "4") {
    root = t.AddContainer(-1, "Container", "Root");
    synth = t.AddContainer(root, "Container", "Synth");
    io = t.AddModule(synth, "IO Mod", "IO");
    const int midi = t.AddIOPlug(synth, "MIDI In", 0, 2);
    midi_in = t.AddIOPlug(io, "MIDI In", 1, 2);
    t.Pair(midi, midi_in);
    const int o = t.AddIOPlug(synth, "Out", 1, 5);
    out = t.AddIOPlug(io, "Out", 0, 5);
    t.Pair(o, out);
    t.AddPlug(synth, 1, voices);
  }
  std::vector<uint8_t> Bytes() const { return EngineBuildInput(t, root); }
};

// Keys -> oscillator -> filter -> VCA with an envelope, in `c`.
void AddSeedVoice(DocTree& t, int c, int midi, int out);

// The seeds by name.
std::map<std::string, std::vector<uint8_t>> EngineBuildSeeds();

}  // namespace docwriter
