// The mvhost command line. Parsing is separate from running so that it can
// be tested; every problem is a UsageError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/mvhost/wav_file.h"

namespace mvhost {

// A choice from a popup the editor shows: a click at (x, y) of the editor
// opens it, and its entry `entry` (0 the first) is chosen with the keys.
struct PopupChoice {
  int x = 0;
  int y = 0;
  int entry = 0;
};

struct Options {
  std::string plugin;
  std::optional<double> rate;  // default: the input file's rate, else 44100
  std::vector<int> blockSizes{512};
  std::optional<double> seconds;
  std::optional<std::int64_t> frames;
  double tempo = 120.0;
  std::string midiFile;
  std::string notes;
  std::string inFile;
  std::string outFile;
  SampleFormat outFormat = SampleFormat::Float32;
  bool listParams = false;
  bool listPrograms = false;
  std::vector<std::pair<int, float>> setParams;
  std::optional<int> program;
  std::string saveChunk;
  std::string loadChunk;
  bool preset = false;
  bool printMidi = false;
  bool printAutomation = false;
  bool stats = false;
  bool info = false;
  std::string snapshot;
  bool editor = false;
  bool editorTest = false;
  // Where the editor test drags upwards (--drag X,Y); the centre when unset.
  std::optional<std::pair<int, int>> dragAt;
  // The editor test's choices from a drop-down list (--drop-down X,Y,N)
  // and from the program strip's menu (--program-menu X,Y,N: program N).
  std::optional<PopupChoice> dropDown;
  std::optional<PopupChoice> programMenu;
  bool help = false;

  // Rendering happens when something uses its result, and whenever a
  // length, MIDI or audio input is given (timing a render without keeping
  // the audio).
  bool wantsRender() const {
    return !outFile.empty() || stats || printMidi || printAutomation || seconds || frames ||
           !midiFile.empty() || !notes.empty() || !inFile.empty();
  }
  // Something other than rendering was asked for (listings, info, a saved
  // chunk, the panel or the editor).
  bool wantsListing() const {
    return info || listParams || listPrograms || !saveChunk.empty() || !snapshot.empty() ||
           editor || editorTest;
  }
};

Options parseOptions(const std::vector<std::string>& args);

const char* usageLine();
const char* helpText();

}  // namespace mvhost
