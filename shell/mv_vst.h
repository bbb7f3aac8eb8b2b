// MvVst: one plug-in instance as a VST 2 host sees it. It owns the
// application object (and through it the document), starts and stops the
// engine on resume and suspend, runs the engine for each host block,
// carries MIDI both ways, and exposes the plug-in container's programs,
// chunks and exported parameters.
//
// Threads: construction, destruction and the dispatcher on the host's GUI
// thread; process calls, processEvents and usually setParameter on its audio
// thread. `running_` and `in_process_` are the only state both touch:
// suspend and resume clear running first and then wait until no block is
// in progress, and a block only runs after marking itself in process and
// seeing running set. Dispatcher calls that reach the engine or the GUI
// pump take `gui_mutex_`, so a host that suspends on one thread and sends
// idle on another never tears the engine down under the pump. MIDI crosses
// in storage reserved before the engine runs: host events are copied by
// processEvents (the host may free its list when the call returns), the
// patch's MIDI goes out through a list sized for the largest block. No
// exception leaves an entry: each one catches and reports.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "modules/sources/io/ug_vst_io.h"
#include "params/param_watcher.h"
#include "params/vst_parameter.h"
#include "platform/vst2/audioeffect.h"
#include "platform/vst2/vst_events_buffer.h"
#include "registry/addons/ug_plugin.h"
#include "shell/host_midi_intake.h"
#include "shell/moduvane_app.h"
#include "shell/sound_engine.h"

class MvVst;

// The application of a plug-in instance: reaches its effect for the ports
// and the host's callback.
class MvVstApp : public CModuvaneAppVST, public VstPortHostProvider, public AddonHostServices {
 public:
  explicit MvVstApp(MvVst* effect) : effect_(effect) {}
  VstPortHost* GetVstPortHost() override;
  // Audio thread: the outer host's time record (audioMasterGetTime).
  const VstTimeInfo* GetHostTimeInfo(int32_t filter) override;
  // AddonHostServices: the document's vendor text.
  std::string_view VendorText() override;
  // Any engine thread: a call passed on to the outer host's callback.
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float option) override;
  void OnContainerRestoring() override;
  void OnContainerRestored() override;

 private:
  MvVst* effect_;
};

class MvVst : public AudioEffectX, public ParamWatcher, public VstPortHost {
 public:
  // `library_path` empty: this library.
  MvVst(audioMasterCallback host, const std::string& library_path = std::string());
  ~MvVst() override;

  bool ConstructedOk() const { return constructed_ok_; }
  // The host's callback, for calls made on behalf of the patch's modules.
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float option) {
    return callHost(opcode, index, value, ptr, option);
  }

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) override;
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void process(float** inputs, float** outputs, VstInt32 frames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
  void setSampleRate(float rate) override;
  void suspend() override;
  void resume() override;
  VstInt32 processEvents(VstEvents* events) override;
  bool canParameterBeAutomated(VstInt32 index) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  bool copyProgram(VstInt32 destination) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return 1; }
  VstInt32 canDo(char* text) override;
  VstInt32 fxIdle() override;
  // mvrequest::kSnapshotPng (platform/vst2/moduvane_requests.h).
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // ParamWatcher: the plug-in container's "Program" parameter changed.
  void OnValueChanged() override;

  // VstPortHost
  void SetInputPort(ug_vst_in* port) override { input_port_ = port; }
  // Engine start: reserves the outgoing MIDI for the host's block size.
  void SetOutputPort(ug_vst_out* port) override;
  bool IsReplacing() const override { return replacing_; }

  // GUI thread, engine stopped: an undo step replaces the top container.
  // Before it everything that points into the plug-in container lets go;
  // after it the effect, its parameters, its program watch and the editor
  // take hold of the container in force.
  void OnContainerRestoring();
  void OnContainerRestored();
  CContainer* PluginContainer() const { return plugin_; }

  MvVstApp& App() { return app_; }
  SoundEngine& Engine() { return engine_; }
  const std::vector<vst_parameter*>& ExportedParameters() const { return parameters_; }

 private:
  void Construct(const std::string& library_path);
  void ProcessBlock(float** inputs, float** outputs, VstInt32 frames);
  void SendMidiToHost(midi_event_fifo& fifo, int64_t block_start, int32_t frames);
  void DeliverHostMidi();
  // GUI thread: MIDI lost and output samples replaced, told once each.
  void ReportMidiDrops();
  int HostBlockSize() const;
  void WaitForBlockEnd();
  void RequestParkedPass();
  // GUI thread, `master` built and no block running: every exported
  // parameter's route to its DSP twin, handed down from the last index to
  // the first.
  void BindHostRoutes(MvAudioMaster& master);
  void CollectParameters();
  // The exported parameters follow a restored plug-in container.
  void RebindParameters();
  bool IsGuiThread() const { return app_.IsGuiThread(); }

  ug_vst_in* input_port_ = nullptr;
  ug_vst_out* output_port_ = nullptr;
  MvVstApp app_;
  CContainer* plugin_ = nullptr;
  // Host MIDI copied by processEvents for the next block; audio thread
  // only. Resume asks the audio thread to forget them.
  HostMidiIntake host_midi_;
  std::atomic<bool> forget_host_midi_{false};
  // What the intake dropped so far, for the GUI thread's report.
  std::atomic<int64_t> host_notes_dropped_{0};
  std::atomic<int64_t> host_other_dropped_{0};
  std::atomic<int64_t> host_note_offs_ended_{0};
  std::atomic<bool> running_{false};
  // Audio-side calls inside the engine now: blocks and parked host writes.
  std::atomic<int> in_process_{0};
  std::atomic<bool> replacing_{true};
  std::vector<vst_parameter*> parameters_;
  // Sized when the engine starts; the block routine only fills them.
  vst_events_buffer outgoing_;  // reserved at engine start
  int32_t midi_read_position_ = 0;
  int64_t fifo_drops_seen_ = 0;
  std::atomic<int64_t> midi_dropped_{0};
  bool midi_drops_reported_ = false;
  bool host_midi_drops_reported_ = false;
  // Output samples replaced by 0 (NaN, infinity), for the report.
  std::atomic<int64_t> bad_output_samples_{0};
  bool bad_output_reported_ = false;
  std::recursive_mutex gui_mutex_;
  bool constructed_ok_ = false;
  bool loading_chunk_ = false;  // setChunk selects the program the bank stored
  SoundEngine engine_{&app_};
};

// The entry: null when the host answers version 0 or the instance cannot
// be made.
AEffect* CreateMvVstEffect(audioMasterCallback host);
