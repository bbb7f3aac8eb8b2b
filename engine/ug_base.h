// ug_base: base of every DSP module. It is scheduled by the audio master and
// receives timed events (EventProcessor), owns its plugs, and holds its current
// process routine, which modules swap at run time (streaming inputs, static
// inputs, sleep). DoProcess runs the routine in runs that end at the next
// queued event, applies every event due at that sample and goes on, so changes
// land to the sample. Modules whose inputs are static write one sub-block of
// their last value and leave the schedule until an event wakes them.
// Audio thread, except building (GUI thread, engine stopped).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event_processor.h"
#include "engine/interface_object.h"
#include "engine/queues/dsp_msg_target.h"
#include "engine/uplug.h"

class ug_base;
class Voice;
class VoiceList;
class dsp_patch_manager;
class ULookup;
class ULookup_Integer;

// Module flags (the EventProcessor flags word).
enum : uint32_t {
  UGF_IO_MOD = 0x1,
  UGF_DISPLAY = 0x2,
  UGF_POLYPHONIC = 0x4,
  UGF_UPSTREAM = 0x8,
  UGF_DOWNSTREAM = 0x10,
  UGF_NO_VOICE_SUSPEND = 0x20,
  UGF_NO_PROPAGATION = 0x40,
  UGF_SUSPENDED = 0x80,
  UGF_OPEN = 0x100,
  UGF_NEVER_SUSPEND = 0x200,
  UGF_CLONE = 0x800,
  UGF_RUNS_EARLY = 0x2000,
  UGF_STAR_LABEL = 0x4000,
  UGF_PARAM_SETTER = 0x40000,
  UGF_PARAM_WATCHER = 0x80000,
};

// What a module asks of the container that holds it. The DSP container
// implements it; tests implement it with a plain graph.
class DspContainer {
 public:
  virtual ~DspContainer() = default;
  // Creates, sets up and adopts an adder for audio or MIDI ("Float Adder",
  // "MIDI Adder2"); plug 0 is its output, plug 1 its input array. Null when the
  // data type has none.
  virtual ug_base* CreateAdder(int32_t data_type) = 0;
  // Holders of hidden sources for inputs whose value comes from the document.
  virtual ug_base* GetIoModule() = 0;
  virtual ug_base* GetPatchParamSetter() = 0;
  // The voices of a DSP container; null for plain graphs.
  virtual VoiceList* Voices() { return nullptr; }
  // The programs the modules inside follow (the container's own or its
  // enclosing container's); null when there are none.
  virtual dsp_patch_manager* GetPatchManager() { return nullptr; }
  // Audio thread: a controller from the container's MIDI automation input
  // (learn id, value 0..1) to the patch parameters filed under it, or to a
  // learning one. By default the manager GetPatchManager answers takes it.
  virtual void OnPatchController(int64_t time, int32_t controller_id, float x);
  // Building or Open: the last of the container's modules (voice 0) for
  // which match holds; null when none does.
  virtual ug_base* FindLastModule(bool (*match)(const ug_base*)) {
    (void)match;
    return nullptr;
  }
};

// What a module asks of the document module that created it.
class DspDocumentTwin {
 public:
  virtual ~DspDocumentTwin() = default;
  virtual std::string GetTitle() const = 0;
  // Audio thread: queue the twin once on the application's refresh queue.
  virtual void RequestRefresh() = 0;
  // Any thread: a refresh asked for is not handled yet.
  virtual bool IsRefreshPending() const { return false; }
  // Building or Open: the enum list of the module's DSP plug as the
  // document resolves it (an output takes the list of the input it feeds);
  // empty when there is none.
  virtual std::string GetPlugEnumList(int /*dsp_plug_index*/) { return {}; }
};

// Maps a voice-0 module to its clone while a voice is cloned (voices fill it).
class CloneLookup {
 public:
  virtual ~CloneLookup() = default;
  // The clone of a polyphonic module, or the module itself when it is shared.
  virtual ug_base* Lookup(ug_base* model) = 0;
};

class ug_base : public EventProcessor, public dsp_msg_target {
 public:
  using process_func = void (ug_base::*)(int offset, int count);
  using member_func = void (ug_base::*)();

  ug_base();
  ~ug_base() override;

  // Scheduling and events.
  // A class that overrides DoProcess calls UseOwnDoProcess in its
  // constructor; the scheduler otherwise runs the routine without it when no
  // event falls due in the run (RunRoutine).
  void DoProcess(int n) override;
  void UseOwnDoProcess() { direct_run_ = false; }
  // DoProcess with no event due before the run's end, from the master at
  // the grid position `offset`.
  void RunRoutine(int offset, int n) {
    const int64_t end = sample_clock_ + n;
    // Called through a copy: GCC's sanitizer build warns (maybe-uninitialized)
    // on a call through the base's member itself.
    const process_func f = run_;
    (this->*f)(offset, n);
    sample_clock_ = end;
  }
  // DoProcess when an event falls due before the run's end.
  [[gnu::noinline]] void ProcessWithEvents(int n);
  void OnNotify(int code, int value) override;
  void HandleEvent(ug_event* e) override;

  virtual ug_base* Create() = 0;
  virtual ug_base* Clone(CloneLookup& lookup);
  virtual void Suspend();
  virtual void Resume();
  virtual void ReceiveMidi(int64_t time, uint32_t message, midi_input* input);
  virtual void ReceivePlugState(int64_t time, connector* c, state_type state);
  virtual void OnPlugStateChange(int64_t /*time*/, connector* /*c*/, state_type /*state*/) {}
  virtual void DescribePlugs(InterfaceObjectArray& /*list*/) {}
  virtual int Open();
  virtual int Close();
  virtual void OnUiMessage(uint32_t id, ui_msg_stream* stream);
  virtual bool HasPolyphonicInput() const;
  virtual void SetupPlugs();
  virtual void BindPlugVariable(int /*plug_index*/, UPlug* /*plug*/) {}
  virtual void CopyConnections(ug_base* model, CloneLookup& lookup);
  virtual void OnProgramChange(int /*channel*/, int /*program*/) {}
  // Audio thread: a note at `note_time` woke the module's voice from
  // suspension. The moment a voice is suspended falls at a sub-block end, so
  // free-running state (phases, filter memories) is restarted at the note's
  // sample: the note then sounds the same whatever the host's block size.
  virtual void OnVoiceWoken(int64_t /*note_time*/) {}
  virtual bool CanSleep() const { return !HasEvents(); }
  // The patch manager of the module's container.
  virtual dsp_patch_manager* GetPatchManager();

  // Voice marking (build time). Downstream marks every module reached from
  // the note source and flags the inputs it reaches; upstream walks back
  // from polyphonic inputs through downstream-marked modules. A module marked
  // both ways is polyphonic. Modules flagged UGF_NO_PROPAGATION stop both.
  virtual void MarkDownstream();
  virtual void MarkUpstream();
  // Drum voices: the first voice number to reach a module wins; a second,
  // different one makes it shared (0).
  virtual void PropagateVoiceDown(int voice);
  virtual void PropagateVoiceUp(int voice);
  void UpdatePolyphonicFlag();

  void OnMessage(uint32_t id, ui_msg_stream* stream) override;

  // Plugs.
  UPlug* GetPlug(int index) const;  // std::out_of_range outside the array
  int PlugCount() const { return static_cast<int>(plugs_.size()); }
  void AddPlug(UPlug* plug) { plugs_.push_back(plug); }
  UPlug* FindPlug(const std::string& name);
  UPlug* FindParameterPlug(int n) const;
  void DeletePlugs();
  void CreatePlugsFromDescriptors();
  void CreatePlugsLike(ug_base* model);
  void AllocatePlugValues();
  // Joins two plugs (through their proxies). A second source on a single
  // audio or MIDI input gets an adder from the input's container; other types
  // raise MvException code 3.
  connector* Connect(UPlug* output, UPlug* input);

  // Timing.
  int BlockPosition() const;
  int SubBlockSize() const;
  // The engine instance's sample rate (44100 without an engine).
  double SampleRate() const;
  // The sample time `samples` from now, rounded down but at least one
  // sample on: a call rescheduled by a period of a rate below 1, NaN or
  // infinity would otherwise never let the clock move.
  int64_t ClockAfter(double samples) const;
  void ScheduleCall(int64_t time, member_func routine);
  template <typename T>
  void ScheduleCall(int64_t time, void (T::*routine)()) {
    ScheduleCall(time, static_cast<member_func>(routine));
  }
  void PostPatchChange(int64_t time, int program);

  // The named float table of this engine instance, shared by every module
  // that asks for the name. `key` is the integer sample rate for tables that
  // depend on it and -1 for those that do not; when it differs from the key
  // stored with the table, the table comes back not initialised and the
  // caller refills it (SetSize, values, initialised = true). Null without an
  // engine. Building or Open only: may allocate.
  ULookup* CreateSharedLookup(std::string_view name, int32_t key);
  // The same for a table of 32-bit integers (another table than a float
  // one of the same name).
  ULookup_Integer* CreateSharedLookupInteger(std::string_view name, int32_t key);

  // Process routines.
  void SetProcessRoutine(process_func f) {
    run_ = f;
    if (grouped_) {
      grouped_ = false;
      NoteScheduleChange();
    }
    group_function_ = nullptr;
    group_key_ = nullptr;
  }
  template <typename T>
  void SetProcessRoutine(void (T::*f)(int, int)) {
    SetProcessRoutine(static_cast<process_func>(f));
  }
  // A routine with its group form: voice copies of this module that run `f`
  // over the same run may be run together by `group`. A routine is always
  // given the same group form.
  template <typename T>
  void SetProcessRoutine(void (T::*f)(int, int), group_func group) {
    const bool was_grouped = grouped_;
    run_ = static_cast<process_func>(f);
    group_function_ = group;
    grouped_ = group != nullptr;
    group_key_ = grouped_ ? GetOriginal() : nullptr;  // only a group form has a key
    if (grouped_ || was_grouped) NoteScheduleChange();
  }
  process_func ProcessRoutine() const { return run_; }
  void EmptyRoutine(int, int) {}
  void SleepRoutine(int offset, int count);
  void StaticOutputRoutine(int offset, int count);
  void FinishThenStaticRoutine(int offset, int count);
  void SwitchToStaticOutput();
  void ResetSleepCountdown();
  int SleepCountdown() const { return sleep_countdown_; }
  // After a run of count samples of static output: sleeps once the countdown
  // that ResetSleepCountdown started has run out.
  void CountDownToSleep(int count) {
    sleep_countdown_ -= count;
    if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
  }
  void Sleep();

  // Relations.
  void SetPolyphonic(bool on) { on ? SetFlag(UGF_POLYPHONIC) : ClearFlag(UGF_POLYPHONIC); }
  DspContainer* Container() const { return container_; }
  void SetContainer(DspContainer* c) { container_ = c; }
  DspContainer* PatchContainer() const { return patch_container_; }
  void SetPatchContainer(DspContainer* c) { patch_container_ = c; }
  DspDocumentTwin* DocumentModule() const { return doc_module_; }
  void SetDocumentModule(DspDocumentTwin* d) { doc_module_ = d; }
  int VoiceNumber() const { return voice_number_; }
  void SetVoiceNumber(int v) { voice_number_ = v; }
  ug_base* NextClone() const { return next_clone_; }
  // The voice-0 module of a voice clone; the module itself otherwise.
  ug_base* GetOriginal() { return original_ ? original_ : this; }
  // The container's voice whose index is the module's voice number, or null.
  Voice* GetVoice() const;
  void InitClone(ug_base* clone);
  ug_base* FirstDownstreamModule() const;
  int AudioInputCount() const { return audio_in_count_; }
  int AudioOutputCount() const { return audio_out_count_; }

  virtual std::string GetTypeName() const;
  // Shows "<type name> : <text>" to the user (through the master).
  void Message(const std::string& text);
  // Codes the base takes from its document twin: kNotifyNone only wakes the
  // module's queue; kNotifyTextValues makes every output whose value was set
  // from document text announce it. Modules name their own codes.
  static constexpr int kNotifyNone = 0;
  static constexpr int kNotifyTextValues = 1;
  void SendNotify(int code, int value);
  void RequestGuiUpdate();
  // GUI thread: the document twin handles the refresh this module (or a
  // voice copy) asked for with RequestGuiUpdate.
  virtual void OnGuiRefresh() {}

 protected:
  void StorePlugValue(const ug_event* e);

  int voice_number_ = -1;
  std::vector<UPlug*> plugs_;
  DspContainer* container_ = nullptr;
  DspContainer* patch_container_ = nullptr;
  ug_base* next_clone_ = nullptr;
  ug_base* original_ = nullptr;  // set on voice clones
  process_func saved_process_function_ = &ug_base::EmptyRoutine;
  int sleep_countdown_ = 0;
  int audio_in_count_ = 0;
  int audio_out_count_ = 0;
  DspDocumentTwin* doc_module_ = nullptr;
};
