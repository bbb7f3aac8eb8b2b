// The mvhost program; see app.h.
#include "tools/mvhost/app.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>

#include "tools/mvhost/editor_window.h"
#include "tools/mvhost/errors.h"
#include "tools/mvhost/note_list.h"
#include "tools/mvhost/options.h"
#include "tools/mvhost/smf_reader.h"
#include "tools/mvhost/vst_host.h"
#include "tools/mvhost/wav_file.h"

namespace mvhost {
namespace {

constexpr std::size_t kMaxMidiFile = 64u << 20;
constexpr std::size_t kMaxWaveFile = 1u << 30;
constexpr std::size_t kMaxChunkFile = 256u << 20;
constexpr VstIntPtr kMaxChunkSize = VstIntPtr{1} << 30;

std::string fourCC(VstInt32 id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
    s += (c >= 0x20 && c <= 0x7e) ? c : '?';
  }
  return s;
}

std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    if (i) s += ' ';
    s += b;
  }
  return s;
}

std::string format(const char* fmt, double v) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

void printInfo(PluginHost& host, std::ostream& out) {
  AEffect* e = host.effect();
  char id[16];
  std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(e->uniqueID));
  out << "name: " << host.dispatchString(effGetEffectName) << '\n'
      << "vendor: " << host.dispatchString(effGetVendorString) << '\n'
      << "product: " << host.dispatchString(effGetProductString) << '\n'
      << "vendor version: " << host.dispatch(effGetVendorVersion) << '\n'
      << "unique id: '" << fourCC(e->uniqueID) << "' (" << id << ")\n"
      << "version: " << e->version << '\n'
      << "VST version: " << host.dispatch(effGetVstVersion) << '\n'
      << "category: " << host.dispatch(effGetPlugCategory) << '\n'
      << "programs: " << e->numPrograms << '\n'
      << "parameters: " << e->numParams << '\n'
      << "inputs: " << e->numInputs << '\n'
      << "outputs: " << e->numOutputs << '\n'
      << "initial delay: " << e->initialDelay << '\n';
  static const std::pair<VstInt32, const char*> flagNames[] = {
      {effFlagsHasEditor, "HasEditor"},
      {effFlagsCanReplacing, "CanReplacing"},
      {effFlagsProgramChunks, "ProgramChunks"},
      {effFlagsIsSynth, "IsSynth"},
      {effFlagsNoSoundInStop, "NoSoundInStop"},
      {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
      {effFlagsHasClip, "HasClip"},
      {effFlagsHasVu, "HasVu"},
      {effFlagsCanMono, "CanMono"}};
  out << "flags:";
  for (auto [bit, name] : flagNames) {
    if (e->flags & bit) out << ' ' << name;
  }
  out << '\n';
}

void listPrograms(PluginHost& host, std::ostream& out) {
  AEffect* e = host.effect();
  VstIntPtr current = host.dispatch(effGetProgram);
  bool switched = false;
  for (VstInt32 i = 0; i < e->numPrograms; ++i) {
    char buffer[1024] = {};
    std::string name;
    if (host.dispatch(effGetProgramNameIndexed, i, -1, buffer) == 1) {
      buffer[sizeof buffer - 1] = 0;
      name = buffer;
    } else {
      // Plug-ins without indexed names: switch to the program and ask.
      host.dispatch(effSetProgram, 0, i);
      name = host.dispatchString(effGetProgramName);
      switched = true;
    }
    out << i << '\t' << name << '\n';
  }
  if (switched) host.dispatch(effSetProgram, 0, current);
}

void listParams(PluginHost& host, std::ostream& out) {
  for (VstInt32 i = 0; i < host.effect()->numParams; ++i) {
    out << i << '\t' << host.dispatchString(effGetParamName, i) << '\t'
        << host.dispatchString(effGetParamDisplay, i) << '\t'
        << host.dispatchString(effGetParamLabel, i) << '\n';
  }
}

void saveChunk(PluginHost& host, const Options& o) {
  if (!(host.effect()->flags & effFlagsProgramChunks)) {
    throw Error("the plug-in does not keep its state in chunks (no ProgramChunks flag)");
  }
  void* data = nullptr;
  VstIntPtr size = host.dispatch(effGetChunk, o.preset ? 1 : 0, 0, &data);
  if (size <= 0 || !data) throw Error("the plug-in gave no chunk");
  if (size > kMaxChunkSize)
    throw Error("the plug-in gave a chunk of " + std::to_string(size) + " bytes");
  writeFileBytes(o.saveChunk,
                 {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)});
}

void loadChunk(PluginHost& host, const Options& o, std::vector<std::uint8_t>& keep,
               std::ostream& err) {
  if (!(host.effect()->flags & effFlagsProgramChunks)) {
    throw Error("the plug-in does not keep its state in chunks (no ProgramChunks flag)");
  }
  keep = readFileBytes(o.loadChunk, kMaxChunkFile);
  if (keep.empty()) throw Error("'" + o.loadChunk + "' is empty");
  // Many plug-ins answer 0 even when they took the chunk, so 0 is only noted.
  if (host.dispatch(effSetChunk, o.preset ? 1 : 0, static_cast<VstIntPtr>(keep.size()),
                    keep.data()) == 0) {
    err << "mvhost: note: the plug-in answered 0 to the chunk (it may have refused it)\n";
  }
}

void printStats(const AudioBuffer& audio, std::ostream& out) {
  float peak = 0.0f;
  for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
  out << "frames: " << audio.frames() << '\n'
      << "seconds: " << format("%.3f", static_cast<double>(audio.frames()) / audio.sampleRate)
      << '\n'
      << "channels: " << audio.channels << '\n'
      << "peak: " << (peak > 0.0f ? format("%.2f", 20.0 * std::log10(peak)) : std::string("-inf"))
      << " dBFS (" << format("%.6f", peak) << ")\n";
}

int run(const Options& o, std::ostream& out, std::ostream& err) {
  // Everything that can be wrong with the inputs is found before loading.
  std::vector<MidiEvent> events;
  if (!o.midiFile.empty()) {
    MidiFile file = readMidiFile(readFileBytes(o.midiFile, kMaxMidiFile));
    for (const auto& note : file.notes) err << "mvhost: note: " << note << '\n';
    events = std::move(file.events);
  }
  if (!o.notes.empty()) {
    auto notes = parseNoteList(o.notes);
    events.insert(events.end(), notes.begin(), notes.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.seconds < b.seconds; });
  }
  AudioBuffer input;
  if (!o.inFile.empty()) {
    WavReadInfo info;
    input = readWav(readFileBytes(o.inFile, kMaxWaveFile), &info);
    for (const auto& note : info.notes) err << "mvhost: note: " << note << '\n';
  }
  double rate = o.rate ? *o.rate : (!o.inFile.empty() ? input.sampleRate : 44100.0);
  if (!o.inFile.empty() && input.sampleRate != rate) {
    err << "mvhost: note: '" << o.inFile << "' is at " << input.sampleRate << " Hz, rendering at "
        << rate << " Hz without resampling\n";
  }

  RenderJob job;
  job.blockSizes = o.blockSizes;
  for (const auto& e : events) {
    double frame = e.seconds * rate;
    if (!(frame < static_cast<double>(1LL << 40))) continue;  // far beyond any render
    job.events.push_back({std::llround(frame), e.bytes});
  }
  if (o.frames) {
    job.frames = *o.frames;
  } else if (o.seconds) {
    job.frames = std::llround(*o.seconds * rate);
  } else if (!o.inFile.empty()) {
    job.frames = static_cast<std::int64_t>(input.frames());
  } else if (!job.events.empty()) {
    job.frames = std::min<std::int64_t>(job.events.back().frame + std::llround(rate), 1LL << 31);
  } else {
    job.frames = std::llround(rate);
  }
  if (!o.inFile.empty()) job.input = &input;

  PluginHost host;
  host.setTempo(o.tempo);
  host.load(o.plugin);
  int maxBlock = *std::max_element(o.blockSizes.begin(), o.blockSizes.end());
  host.open(rate, maxBlock);
  AEffect* e = host.effect();

  if (o.info) printInfo(host, out);
  if (o.listPrograms) listPrograms(host, out);

  std::vector<std::uint8_t> chunk;
  if (!o.loadChunk.empty()) loadChunk(host, o, chunk, err);
  if (o.program) {
    if (*o.program >= e->numPrograms) {
      throw Error("program " + std::to_string(*o.program) + " out of range (the plug-in has " +
                  std::to_string(e->numPrograms) + ")");
    }
    host.dispatch(effBeginSetProgram);
    host.dispatch(effSetProgram, 0, *o.program);
    host.dispatch(effEndSetProgram);
  }
  for (auto [index, value] : o.setParams) {
    if (index >= e->numParams || !e->setParameter) {
      throw Error("parameter " + std::to_string(index) + " out of range (the plug-in has " +
                  std::to_string(e->numParams) + ")");
    }
    e->setParameter(e, index, value);
  }
  if (o.listParams) listParams(host, out);
  if (!o.saveChunk.empty()) saveChunk(host, o);
  if (!o.snapshot.empty()) snapshotPanel(host, o.snapshot);
  if (o.editorTest) runEditorTest(host, out, {o.dragAt, o.dropDown, o.programMenu});
  if (o.editor) runEditor(host, out, o.printAutomation);

  if (!o.wantsRender() && !o.wantsListing()) {
    err << "mvhost: note: nothing rendered (give --out, --stats, --seconds, --midi or --notes)\n";
  }
  if (o.wantsRender()) {
    if (!o.inFile.empty() && e->numInputs == 0) {
      err << "mvhost: note: the plug-in has no inputs; '" << o.inFile << "' is not used\n";
    }
    AudioBuffer output = host.render(job);
    if (o.stats) printStats(output, out);
    if (o.printMidi) {
      for (const auto& m : host.midiFromPlugin())
        out << m.frame << ": " << hexBytes(m.bytes) << '\n';
    }
    if (o.printAutomation) {
      for (const auto& a : host.automation()) {
        out << a.frame << ": param " << a.index << " = " << format("%.6f", a.value) << '\n';
      }
    }
    if (!o.outFile.empty()) {
      if (output.channels == 0) throw Error("the plug-in has no outputs; nothing to write");
      writeFileBytes(o.outFile, encodeWav(output, o.outFormat));
    }
  }
  host.close();
  return 0;
}

}  // namespace

int runMvhost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = parseOptions(args);
  } catch (const UsageError& e) {
    err << "mvhost: " << e.what() << '\n' << usageLine();
    return 2;
  }
  if (o.help) {
    out << usageLine() << helpText();
    return 0;
  }
  try {
    return run(o, out, err);
  } catch (const UsageError& e) {
    err << "mvhost: " << e.what() << '\n' << usageLine();
    return 2;
  } catch (const std::bad_alloc&) {
    err << "mvhost: out of memory\n";
  } catch (const std::exception& e) {
    err << "mvhost: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace mvhost
