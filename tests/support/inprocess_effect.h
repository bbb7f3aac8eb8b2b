// A plug-in instance made inside the test process from a document: the
// document is written as the ".dat" file beside a stand-in library (a bare
// ELF header, so no embedded document is found) in a fresh folder, and an
// MvVst is constructed for that library. Tests and benchmarks reach the
// effect's engine and application directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"

class MvVst;

namespace mvtest {

class InProcessEffect {
 public:
  explicit InProcessEffect(const std::vector<uint8_t>& document);
  ~InProcessEffect();  // closes the effect, removes the folder
  InProcessEffect(const InProcessEffect&) = delete;
  InProcessEffect& operator=(const InProcessEffect&) = delete;

  // Null when the instance could not be made.
  MvVst* effect() const { return effect_.get(); }
  // Sample rate, block size, then resume, as a host starts an effect.
  void Start(float rate, int block);
  // A new effect on the same document (the old one closed first).
  bool Reopen();
  // Closes the effect (effect() is null until Reopen).
  void Close();
  // The folder of the stand-in library and its ".dat" file.
  const std::string& Folder() const { return folder_; }

  // MIDI the effect sent to the host, in order (written by the thread that
  // processes; read it after that thread stopped).
  struct SentMidi {
    int delta;
    uint8_t status, data1, data2;
  };
  std::vector<SentMidi> sent_midi;
  // What audioMasterGetTime answers (null while `answer_time` is false).
  VstTimeInfo time_info{};
  bool answer_time = false;

 private:
  std::string folder_;
  std::unique_ptr<MvVst> effect_;
};

// Top container "Root" with the plug-in container "Synth": `channels` audio
// inputs reach its outputs through a chain of `chain` "VCA" modules each (at
// full volume, linear) or straight through its I/O module when `chain` is 0.
// With `midi`, its MIDI input passes to its MIDI output too.
std::vector<uint8_t> PassThroughDocument(int channels, int chain = 0, bool midi = false);

}  // namespace mvtest
