// ug_container: the DSP half of a container module. It owns the DSP modules
// of its document container, held in voices, opens and closes them with
// itself, carries the container's programs on the DSP side (a patch manager),
// routes MIDI controllers to the panel controls filed under them, and makes
// the auxiliary modules a build needs: the I/O module, the patch-parameter
// setter and watcher, and adders where several outputs meet one input.
// Before a run it splices its edges out of the signal path, so signals cross
// container boundaries without passing through the I/O module.
// Building, splicing and filing: GUI thread, engine stopped. Controller
// routing and program changes: audio thread, without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/dsp_patch_manager.h"
#include "engine/ug_base.h"
#include "engine/voice_list.h"

// What the container needs of a MIDI-automatable panel control (ug_control).
class AutomatedControl {
 public:
  virtual ~AutomatedControl() = default;
  // MIDI controller id: -1 none; 0..127 a controller (99 NRPN, 101 RPN).
  virtual int GetControllerId() const = 0;
  // The (N)RPN number for ids 99 and 101.
  virtual int GetNrpn() const = 0;
  virtual float GetValueFloat() const = 0;
  // The module that receives UET_MIDI_CONTROLLER events.
  virtual ug_base* ControlModule() = 0;
};

// What the container needs of its MIDI automation output module
// ("MIDI Automator Output").
class AutomationOutput {
 public:
  virtual ~AutomationOutput() = default;
  virtual void SendController(int64_t time, int controller, int number, float value) = 0;
  // A patch parameter changed (normalised value, its controller id, made
  // by a program change): sent as its controller when the id names one.
  virtual void SendParameterValue(float normalised, int32_t controller_id,
                                  bool from_program_change) = 0;
};

class ug_container : public VoiceList,
                     public ug_base,
                     public DspContainer,
                     public DspPatchContainer {
 public:
  static constexpr const char* kTypeName = "Container";
  static constexpr int kControllers = 128;
  using PatchManagerDeleter = void (*)(dsp_patch_manager*);

  ug_container();
  ~ug_container() override;

  ug_base* Create() override { return new ug_container(); }
  int Open() override;
  int Close() override;
  void HandleEvent(ug_event* e) override;
  // kNotifyProgramChange (value: the program) from the GUI side: every
  // module this container serves programs to takes the program.
  void OnNotify(int code, int value) override;
  static constexpr int kNotifyProgramChange = 6;
  ug_base* Clone(CloneLookup& lookup) override;
  void CopyConnections(ug_base* model, CloneLookup& lookup) override;
  void DescribePlugs(InterfaceObjectArray& list) override;

  // Sets the module's container and appends it to the newest voice.
  void AddUG(ug_base* module) override;
  void AddUGToVoice(Voice& voice, ug_base* module) override;

  // DspContainer
  ug_base* CreateAdder(int32_t data_type) override;
  ug_base* FindLastModule(bool (*match)(const ug_base*)) override;
  ug_base* GetIoModule() override;
  ug_base* GetPatchParamSetter() override;
  VoiceList* Voices() override { return this; }
  dsp_patch_manager* GetPatchManager() override;
  // Every patch memory the container keeps, in the order they were set, takes
  // the controller (each files, follows and learns on its own); a container
  // keeping none passes it to its enclosing container.
  void OnPatchController(int64_t time, int32_t controller_id, float x) override;
  ug_base* GetPatchParamWatcher();

  // DspPatchContainer: what the container's patch parameters ask of it.
  MvAudioMaster* PatchAudioMaster() const override { return audio_master_; }
  // Hands a parameter bound to an output to the watcher (made on first use).
  void WatchPatchParameter(dsp_patch_parameter_base* parameter) override;
  // Passes the change to the MIDI automation output module, when there is one.
  void SendAutomationParameter(float normalised, int32_t controller_id,
                               bool from_program_change) override;

  // Takes ownership; the deleter frees it with the container. A container
  // may serve several patch memories (a sub-container with programs of its
  // own that follows this one's program changes): each keeps its
  // parameters and receives the container's MIDI controllers, and the last
  // one set answers GetPatchManager. Setting a kept one again makes it the
  // last.
  void SetPatchManager(dsp_patch_manager* manager, PatchManagerDeleter deleter);

  // MIDI automation (set by the MIDI automator's document side).
  void SetMidiAutomation(ug_base* input_module, AutomationOutput* output_module) {
    midi_automation_in_ = input_module;
    midi_automation_out_ = output_module;
  }
  ug_base* MidiAutomationInput() const { return midi_automation_in_; }
  AutomationOutput* MidiAutomationOutput() const { return midi_automation_out_; }

  // Files a control under its controller (99 and 101 under data entry, 6);
  // ids outside 0..127 are not filed.
  void FileAutomatedControl(AutomatedControl* control);
  void UpdateAutomation(AutomatedControl* control);
  void RemoveAutomatedControl(AutomatedControl* control);
  const std::vector<AutomatedControl*>& AutomationList(int controller) const {
    return automation_.at(controller);
  }
  // Audio thread: a UET_MIDI_CONTROLLER (parm1 controller, parm2 value as
  // float bits) to each control filed under the controller. A controller
  // outside 0..127 reaches nobody.
  void AutomateControls(int64_t time, int controller, int rpn, int nrpn, float value);
  void SendAutomationState(int64_t time);
  void SendAutomationMidi(int64_t time, int controller, int number, float value);

  // Build steps, called on the root container (inner containers first).
  void SpliceIoPlugs();
  // Every module inside, inner containers' modules before their container.
  void CollectModules(std::vector<ug_base*>& out) const;
  void CalcSortOrder();

 protected:
  MvAudioMaster* VoicesMaster() const override { return audio_master_; }
  ug_base* CreateVoiceAdder(int32_t data_type) override { return CreateAdder(data_type); }

 private:
  void AdoptAuxiliary(ug_base* module);

  ug_base* midi_automation_in_ = nullptr;
  AutomationOutput* midi_automation_out_ = nullptr;
  std::array<std::vector<AutomatedControl*>, kControllers> automation_;
  // In the order they were set; the last answers GetPatchManager.
  std::vector<std::pair<dsp_patch_manager*, PatchManagerDeleter>> patch_managers_;
};

// ug_io_mod ("IO Mod"): the container's plugs seen from inside. After
// splicing it only keeps values set from document text, which it announces
// when the engine starts.
class ug_io_mod : public ug_base {
 public:
  static constexpr const char* kTypeName = "IO Mod";
  ug_io_mod();
  ug_base* Create() override { return new ug_io_mod(); }
  int Open() override;
  void DescribePlugs(InterfaceObjectArray& list) override;
};
