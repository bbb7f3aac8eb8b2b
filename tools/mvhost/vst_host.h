// The hosting side of VST 2 for mvhost. A PluginHost loads one plug-in
// through the host base (which also checks the effect record and answers
// the plug-in's host callback, as for the patch's hosted plug-ins), records
// what the plug-in reports and drives it the way hosts do: dispatcher calls
// on the thread that owns the host (the main thread), processReplacing on
// an audio thread of its own, effIdle from the main thread while the audio
// thread renders.
//
// Threads: every public method runs on the owning thread. The callback may
// come from any thread; what it records (MIDI sent by the plug-in,
// automation) is guarded by a mutex, which is fine for an offline tool.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/vst_host_base.h"
#include "tools/mvhost/wav_file.h"

namespace mvhost {

// A MIDI message at an absolute sample frame of the render.
struct ScheduledMidi {
  std::int64_t frame = 0;
  std::vector<std::uint8_t> bytes;
};

struct RecordedAutomation {
  std::int64_t frame = 0;
  int index = 0;
  float value = 0.0f;
};

// A parameter report of the plug-in, as a host's log keeps it: a change
// (audioMasterAutomate) or the begin or end of a user's edit
// (audioMasterBeginEdit, audioMasterEndEdit).
struct ParameterReport {
  enum Kind { kAutomate, kBeginEdit, kEndEdit };
  Kind kind = kAutomate;
  int index = 0;
  float value = 0.0f;  // kAutomate only
};

struct RenderJob {
  std::int64_t frames = 0;
  std::vector<int> blockSizes{512};    // cycled; each at most the open block size
  std::vector<ScheduledMidi> events;   // sorted by frame
  const AudioBuffer* input = nullptr;  // one channel feeds every input
};

// What audioMasterGetProductString answers.
inline constexpr const char* kHostProduct = "mvhost";

class PluginHost : private VstHostBase {
 public:
  PluginHost();
  ~PluginHost() override;
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the library and calls its entry. Throws Error with the reason.
  void load(const std::string& path);
  // Calls an entry function directly (a plug-in linked into the process).
  void attach(VstPluginMainProc entry, const std::string& name);
  // effOpen, effSetSampleRate, effSetBlockSize.
  void open(double sampleRate, int maxBlockSize);
  // effMainsChanged(0) when resumed, effClose, then the library is freed.
  void close();

  AEffect* effect() const { return Effect(); }
  double sampleRate() const { return sampleRate_; }
  int maxBlockSize() const { return maxBlock_; }
  void setTempo(double bpm) { tempo_ = bpm; }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);
  // A dispatcher call that writes text into a zeroed buffer of ample size.
  std::string dispatchString(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);

  // Resumes the plug-in, renders the job on an audio thread while the
  // calling thread sends idle calls, and suspends it again. The output has
  // one channel per plug-in output. Throws Error on a job that cannot run.
  AudioBuffer render(const RenderJob& job);

  std::vector<ScheduledMidi> midiFromPlugin() const;
  // The automation of the last render (or, before any, since loading).
  std::vector<RecordedAutomation> automation() const;
  // Every parameter report since loading (rendering does not clear them),
  // from the `first`-th on.
  std::vector<ParameterReport> reports(std::size_t first = 0) const;
  bool idleRequested() const { return IdleRequested(); }

  // The audioMaster callback handed to plug-ins; safe with a null effect.
  static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                void* ptr, float opt) {
    return VstHostCallback(effect, opcode, index, value, ptr, opt);
  }

 private:
  // The host base's hooks: what the plug-in reports is recorded.
  void OnAutomate(int index, float value) override;
  void OnBeginEdit(int index) override;
  void OnEndEdit(int index) override;
  void OnProcessEvents(const VstEvents* events) override;
  VstTimeInfo* OnGetTime(VstIntPtr filter) override;
  VstIntPtr OnSampleRate() override;
  VstIntPtr OnBlockSize() override;
  VstIntPtr OnProcessLevel() override;

  void fillTimeInfo(VstTimeInfo& info);
  bool onAudioThread() const;
  void renderBlocks(const RenderJob& job, AudioBuffer& out);

  double sampleRate_ = 44100.0;
  int maxBlock_ = 512;
  double tempo_ = 120.0;
  bool opened_ = false;
  bool resumed_ = false;

  std::atomic<std::thread::id> audioThread_{};
  std::atomic<std::int64_t> position_{0};  // first frame of the current block
  std::atomic<bool> transportChanged_{true};

  mutable std::mutex recordMutex_;
  std::vector<ScheduledMidi> midiOut_;
  std::vector<RecordedAutomation> automation_;
  std::vector<ParameterReport> reports_;
};

// A report as one line of a host's log: "begin edit param 2",
// "param 2 = 0.500000", "end edit param 2".
std::string describeReport(const ParameterReport& report);

// Number of bytes of a short MIDI message from its status byte (1 to 3).
int midiMessageLength(std::uint8_t status);

}  // namespace mvhost
