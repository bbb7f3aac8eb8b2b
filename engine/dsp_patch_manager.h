// DSP side of a container's patch parameters. Each GUI-side patch parameter
// has a twin here that drives one parameter plug of one module: it posts its
// value as a timed UET_SET_PLUG_VALUE on the plug's source, so the module
// sees it to the sample; follows MIDI controllers (and learns one); takes host
// automation; and reports values back through the DSP-to-GUI queue.
//
// The container's dsp_patch_manager receives one "init" per parameter and
// files the parameters by MIDI controller id:
//   0x2000000 + controller (0..127), 0x3000000 + RPN, 0x4000000 + NRPN
//   (numbers 0..16383), -1 none, -2 learning.
//
// Threads: messages ("init", "ppc", "CCID", "meta") run where the GUI-to-DSP
// queue is drained (the audio thread, or the GUI thread while it holds the
// engine); OnMidiController and SetNormalised run on the audio thread. Steady
// state allocates nothing, except for text values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/feature_metadata.h"
#include "engine/host_value_route.h"
#include "engine/queues/dsp_msg_target.h"

class MvAudioMaster;
class UPlug;
class ug_base;
class ui_msg_stream;
class my_output_stream;
class dsp_patch_parameter_base;

// MIDI controller ids of patch parameters. Numbers from outside are checked
// here: an out-of-range number gives kNone.
namespace patch_controller {
inline constexpr int32_t kNone = -1;
inline constexpr int32_t kLearn = -2;
constexpr int32_t Controller(int cc) { return cc >= 0 && cc <= 127 ? 0x2000000 + cc : kNone; }
constexpr int32_t Rpn(int n) { return n >= 0 && n <= 16383 ? 0x3000000 + n : kNone; }
constexpr int32_t Nrpn(int n) { return n >= 0 && n <= 16383 ? 0x4000000 + n : kNone; }
}  // namespace patch_controller

// What patch parameters ask of a DSP container (the DSP container implements
// it beside DspContainer; found from a module by its Container() and
// PatchContainer()).
class DspPatchContainer {
 public:
  virtual ~DspPatchContainer() = default;
  virtual MvAudioMaster* PatchAudioMaster() const = 0;
  // The container's patch-parameter watcher takes a parameter bound to an
  // output plug and reports the output's values (SendPlugValueToGui).
  virtual void WatchPatchParameter(dsp_patch_parameter_base* parameter) = 0;
  // When the container has a MIDI automation output module: the change goes
  // out as MIDI (normalised value, controller id, made by a program change).
  virtual void SendAutomationParameter(float normalised, int32_t controller_id,
                                       bool from_program_change) = 0;
};

class dsp_patch_manager;

class dsp_patch_parameter_base : public dsp_msg_target, public HostValueSink {
 public:
  dsp_patch_parameter_base() = default;
  ~dsp_patch_parameter_base() override;

  // "ppc", "CCID", "meta"; other ids are ignored.
  void OnMessage(uint32_t id, ui_msg_stream* stream) override;
  // Audio thread: a controller filed under this parameter moved (x in 0..1).
  virtual void OnMidiController(int64_t time, float x) = 0;
  // The rest of an "init": handles, plug index, controller id, value,
  // metadata; then binds the plug.
  virtual void Init(ui_msg_stream* stream);
  virtual void ReadValue(ui_msg_stream* stream) = 0;
  virtual void WriteValue(my_output_stream& stream) const = 0;
  virtual void ReadMetaData(ui_msg_stream* stream) = 0;
  virtual void WriteValueFromPlug(my_output_stream& stream, const UPlug* plug) const = 0;
  // The value for a UET_SET_PLUG_VALUE: a number, or a new zero-terminated
  // UTF-16 block (std::malloc) that the event then owns.
  virtual void GetValueRaw(int32_t& number, void*& text) const = 0;
  // 0..1; -1 for a parameter without a normalised form (text).
  virtual float GetNormalised() const = 0;
  // Audio thread: host automation.
  virtual void SetNormalised(float x) = 0;
  // The host's route ends here.
  void SetHostValue(float normalised) final { SetNormalised(normalised); }

  void PostValueToModule(int64_t time);
  void SendValueToModule(bool from_program_change);
  void SendValueToGui(bool from_host);
  void SendPlugValueToGui(const UPlug* plug);

  void SetManager(dsp_patch_manager* m) { manager_ = m; }
  dsp_patch_manager* Manager() const { return manager_; }
  UPlug* Plug() const { return plug_; }
  uint32_t ModuleHandle() const { return module_handle_; }
  int32_t ControllerId() const { return controller_id_; }

 protected:
  MvAudioMaster* Master() const;

  uint32_t module_handle_ = 0;
  UPlug* plug_ = nullptr;
  dsp_patch_manager* manager_ = nullptr;
  int32_t controller_id_ = patch_controller::kNone;
  // The bound module's patch container, found once when the plug is bound.
  DspPatchContainer* patch_services_ = nullptr;
};

// Metadata of the three parameter kinds: those of the binding framework.

template <typename T, typename M>
class dsp_patch_parameter;

// Persistent type 22.
template <>
class dsp_patch_parameter<float, MetaData_float> : public dsp_patch_parameter_base {
 public:
  static constexpr int32_t kTypeId = 22;
  void OnMidiController(int64_t time, float x) override;
  void ReadValue(ui_msg_stream* stream) override;
  void WriteValue(my_output_stream& stream) const override;
  void ReadMetaData(ui_msg_stream* stream) override;
  void WriteValueFromPlug(my_output_stream& stream, const UPlug* plug) const override;
  void GetValueRaw(int32_t& number, void*& text) const override;
  float GetNormalised() const override;
  void SetNormalised(float x) override;

  float Value() const { return value_; }
  const MetaData_float& MetaData() const { return meta_; }

 private:
  float value_ = 0.0f;
  MetaData_float meta_;
};

// Persistent type 21.
template <>
class dsp_patch_parameter<short int, MetaData_enum> : public dsp_patch_parameter_base {
 public:
  static constexpr int32_t kTypeId = 21;
  void OnMidiController(int64_t time, float x) override;
  void ReadValue(ui_msg_stream* stream) override;
  void WriteValue(my_output_stream& stream) const override;
  void ReadMetaData(ui_msg_stream* stream) override;
  void WriteValueFromPlug(my_output_stream& stream, const UPlug* plug) const override;
  void GetValueRaw(int32_t& number, void*& text) const override;
  float GetNormalised() const override;
  void SetNormalised(float x) override;

  short int Value() const { return value_; }
  const MetaData_enum& MetaData() const { return meta_; }

 private:
  short int value_ = 0;
  MetaData_enum meta_;
};

// Persistent type 20 (text values are UTF-8 here, UTF-16 on the wire).
template <>
class dsp_patch_parameter<std::string, MetaData_filename> : public dsp_patch_parameter_base {
 public:
  static constexpr int32_t kTypeId = 20;
  void OnMidiController(int64_t, float) override {}
  void ReadValue(ui_msg_stream* stream) override;
  void WriteValue(my_output_stream& stream) const override;
  void ReadMetaData(ui_msg_stream* stream) override;
  void WriteValueFromPlug(my_output_stream& stream, const UPlug* plug) const override;
  void GetValueRaw(int32_t& number, void*& text) const override;
  float GetNormalised() const override { return -1.0f; }
  void SetNormalised(float) override {}

  const std::string& Value() const { return value_; }
  const MetaData_filename& MetaData() const { return meta_; }

 private:
  std::string value_;
  MetaData_filename meta_;
};

using dsp_patch_parameter_float = dsp_patch_parameter<float, MetaData_float>;
using dsp_patch_parameter_enum = dsp_patch_parameter<short int, MetaData_enum>;
using dsp_patch_parameter_text = dsp_patch_parameter<std::string, MetaData_filename>;

class dsp_patch_manager : public dsp_msg_target {
 public:
  // Registers itself with the container's audio master under the handle of
  // the GUI side's patch memory. Building time (engine stopped).
  dsp_patch_manager(uint32_t handle, DspPatchContainer* container);
  ~dsp_patch_manager() override;
  dsp_patch_manager(const dsp_patch_manager&) = delete;
  dsp_patch_manager& operator=(const dsp_patch_manager&) = delete;

  // "init": int32 DSP type id, then the parameter's init data.
  void OnMessage(uint32_t id, ui_msg_stream* stream) override;
  // Files the parameter under id (0 or more), makes it learn (-2), or leaves
  // it unfiled (other negative ids). Never allocates once the parameter is in.
  void SetMidiController(dsp_patch_parameter_base* parameter, int32_t id);
  // Audio thread: a controller from the container's MIDI automation input.
  // A learning parameter is filed under it first and "lern" goes to the GUI.
  void OnMidiController(int64_t time, int32_t controller_id, float x);

  MvAudioMaster* AudioMaster() const { return master_; }
  DspPatchContainer* Container() const { return container_; }
  const std::vector<std::unique_ptr<dsp_patch_parameter_base>>& Parameters() const {
    return parameters_;
  }
  dsp_patch_parameter_base* LearningParameter() const { return learning_; }
  // Parameters filed under a controller id, in filing order.
  std::vector<dsp_patch_parameter_base*> ParametersFor(int32_t controller_id) const;

 private:
  void Unfile(dsp_patch_parameter_base* parameter);

  std::vector<std::unique_ptr<dsp_patch_parameter_base>> parameters_;
  dsp_patch_parameter_base* learning_ = nullptr;
  // Sorted by controller id; equal ids keep their filing order. Its capacity
  // follows the parameter count, so refiling never allocates.
  std::vector<std::pair<int32_t, dsp_patch_parameter_base*>> controllers_;
  DspPatchContainer* container_;
  MvAudioMaster* master_;
};

// Patch-parameter types by persistent type id (20, 21, 22 are built in). The
// persistent-type registry takes this over; the first factory of an id stays.
// Register at start-up only, before any engine runs.
using DspPatchParameterFactory = dsp_patch_parameter_base* (*)();
void RegisterDspPatchParameterType(int32_t id, DspPatchParameterFactory factory);
// A new parameter of the type, or null for an unknown id.
dsp_patch_parameter_base* CreateDspPatchParameter(int32_t id);
