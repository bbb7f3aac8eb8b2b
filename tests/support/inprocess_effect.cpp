/*
 * Runs a plug-in effect inside the test process and plays the host's part for it. An instance
 * writes a stub library and the document into a temporary folder, then constructs an MvVst on the
 * library's path. The effect calls back through HostCallback, a plain function, so a mutex-guarded
 * global map leads from the AEffect pointer to the owning instance, where its time answer and sent
 * MIDI are kept. Reopen adds the map entry and Close removes it. PassThroughDocument builds a
 * document that can be fed to such an instance.
 */
#include "support/inprocess_effect.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "shell/mv_vst.h"
#include "tools/docwriter/document_header.h"

namespace mvtest {

namespace {

std::mutex g_effects_mutex;
std::map<AEffect*, InProcessEffect*> g_effects;

// Version queries are answered before the map is consulted, so they work while the effect is still
// being constructed and has no entry yet. Time and MIDI calls from an unregistered effect get 0.
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterGetTime) {
    std::lock_guard<std::mutex> lock(g_effects_mutex);
    auto it = g_effects.find(effect);
    if (it == g_effects.end() || !it->second->answer_time) return 0;
    // Hands out the address of the owner's own field, so a test's later edits to time_info show
    // through the same pointer.
    return reinterpret_cast<VstIntPtr>(&it->second->time_info);
  }
  if (opcode == audioMasterProcessEvents && ptr != nullptr) {
    // The lock covers only the lookup; sent_midi is appended without it.
    InProcessEffect* owner = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_effects_mutex);
      auto it = g_effects.find(effect);
      if (it != g_effects.end()) owner = it->second;
    }
    if (owner == nullptr) return 0;
    const auto* list = static_cast<const VstEvents*>(ptr);
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      const auto* m = reinterpret_cast<const VstMidiEvent*>(list->Slots()[i]);
      if (m->type != kVstMidiType) continue;
      owner->sent_midi.push_back({m->deltaFrames, static_cast<uint8_t>(m->midiData[0]),
                                  static_cast<uint8_t>(m->midiData[1]),
                                  static_cast<uint8_t>(m->midiData[2])});
    }
    return 1;
  }
  return 0;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A 64-bit little-endian ELF header without a section table.
std::vector<uint8_t> BareElfHeader() {
  std::vector<uint8_t> h(64, 0);
  h[0] = 0x7f;
  h[1] = 'E';
  h[2] = 'L';
  h[3] = 'F';
  h[4] = 2;  // 64-bit
  h[5] = 1;  // little-endian
  h[6] = 1;
  return h;
}

// Deletes depth first, because rmdir only removes an empty directory.
void RemoveTree(const std::string& path) {
  if (DIR* dir = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat info {};
      // lstat does not follow links, so a symbolic link to a directory is unlinked itself and its
      // target's contents stay.
      if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        RemoveTree(child);
      else
        ::unlink(child.c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(path.c_str());
}

}  // namespace

InProcessEffect::InProcessEffect(const std::vector<uint8_t>& document) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/mv_effect_XXXXXX";
  // mkdtemp replaces the X's in place, which gives each instance its own folder.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  folder_ = pattern;
  WriteBytes(folder_ + "/synth.so", BareElfHeader());
  WriteBytes(folder_ + "/synth.dat", document);
  // The result is not passed on here; a failed construction shows as a null effect().
  Reopen();
}

InProcessEffect::~InProcessEffect() {
  Close();
  RemoveTree(folder_);
}

bool InProcessEffect::Reopen() {
  Close();
  // Both files must already be on disk at this point.
  effect_ = std::make_unique<MvVst>(&HostCallback, folder_ + "/synth.so");
  if (!effect_->ConstructedOk()) {
    effect_.reset();
    return false;
  }
  std::lock_guard<std::mutex> lock(g_effects_mutex);
  g_effects[effect_->getAeffect()] = this;
  return true;
}

void InProcessEffect::Close() {
  if (!effect_) return;
  {
    // The entry goes first, while the effect can still supply its key. The inner scope then frees
    // the mutex before the effect is destroyed, so a callback made during destruction can lock it
    // and simply finds no owner.
    std::lock_guard<std::mutex> lock(g_effects_mutex);
    g_effects.erase(effect_->getAeffect());
  }
  effect_.reset();
}

// Needs a live effect: effect_ is used without a null test.
void InProcessEffect::Start(float rate, int block) {
  effect_->setSampleRate(rate);
  effect_->setBlockSize(block);
  effect_->resume();
}

std::vector<uint8_t> PassThroughDocument(int channels, int chain, bool midi) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  for (int k = 0; k < channels; ++k) {
    const std::string n = std::to_string(k);
    const int in_inner = t.AddPort(synth, io, "In " + n, 0, 5);
    const int out_inner = t.AddPort(synth, io, "Out " + n, 1, 5);
    // `from` is the loose end of the channel's wire. With chain 2, channel 0 runs from In 0
    // through VCA 0.0 and VCA 0.1 to Out 0; with chain 0 the input is wired directly to the
    // output.
    int from = in_inner;
    for (int i = 0; i < chain; ++i) {
      // Signal, Volume, Output, Response Curve.
      const int vca = t.AddModule(synth, "VCA", "VCA " + n + "." + std::to_string(i));
      const int signal = t.AddPlug(vca, 0, "0");
      t.AddPlug(vca, 1, "8");
      const int output = t.AddPlug(vca, 2, "0");
      t.AddPlug(vca, 3, "1");
      t.AddWire(synth, from, signal);
      from = output;
    }
    t.AddWire(synth, from, out_inner);
  }
  if (midi) {
    const int in = t.AddIOPlug(synth, "MIDI In", 0, 2);
    // The inner plug takes the opposite direction of the container plug it is paired with: 0
    // outside becomes 1 inside, and the reverse for the output.
    const int in_inner = t.AddIOPlug(io, "MIDI In", 1, 2);
    t.Pair(in, in_inner);
    const int out = t.AddIOPlug(synth, "MIDI Out", 1, 2);
    const int out_inner = t.AddIOPlug(io, "MIDI Out", 0, 2);
    t.Pair(out, out_inner);
    t.AddWire(synth, in_inner, out_inner);
  }
  return docwriter::WriteDocument(t, root, docwriter::DocHeader{}, 95710);
}

}  // namespace mvtest
