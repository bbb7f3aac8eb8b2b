// Patch parameters: one value per program (128 programs) for one plug of a
// module, so that a program change restores the plug's value. A patch
// parameter lives in its container's patch memory (CPatchManager), follows
// the plug's bound variable through a control, and has a DSP twin that it
// talks to through the GUI/DSP queues:
//   GUI to DSP: "init" (through the manager), "ppc" (flag byte: 0 GUI
//   change, 1 program change; then the value), "CCID" (int32), "meta";
//   DSP to GUI: "ppc" (flag byte: 1 the host made the change; value),
//   "lern" (int32 learned controller id).
// Value forms: enum 2 bytes, float 4 bytes, text as stream text.
//
// GUI thread only; messages go out only while the engine runs.
#pragma once

#include <array>
#include <cstdint>

#include "engine/queues/ui_msg_target.h"
#include "params/features.h"
#include "platform/mfc/cstring.h"

class CArchive;
class CPatchManager;
class CVisualOb;
class my_output_stream;
class ui_msg_stream;
class PatchModule;

// What a patch parameter needs of the document plug whose value it keeps.
class PatchPlug {
 public:
  virtual ~PatchPlug() = default;
  // The variable the plug's value lives in (a variable_base of the plug's
  // value and metadata types).
  virtual generic_feature* GetBoundVariable() = 0;
  virtual int GetDataType() = 0;
  virtual CString GetDefault() = 0;
  virtual PatchModule* GetPatchModule() = 0;
};

// What a patch parameter needs of the plug's module.
class PatchModule {
 public:
  virtual ~PatchModule() = default;
  virtual CString GetTitle() = 0;
  // The handle under which the module's DSP object is registered.
  virtual uint32_t GetModuleHandle() = 0;
};

// Builds read-out widgets of patch parameters; installed by the widget layer.
class PatchParameter_base;
class PatchValueLabelFactory {
 public:
  virtual ~PatchValueLabelFactory() = default;
  virtual CVisualOb* CreateValueLabel(PatchParameter_base* parameter,
                                      generic_feature* plug_variable) = 0;
};
void SetPatchValueLabelFactory(PatchValueLabelFactory* factory);

constexpr int kProgramCount = 128;

class PatchParameter_base : public has_features, public ui_msg_target {
 public:
  PatchParameter_base();
  ~PatchParameter_base() override;

  bool GetFeatureInfo(int, feature_info&) override { return false; }
  void OnFeatureChange(generic_variable* v) override;
  void OnControlAttached(generic_control*) override { SendMetaData(); }

  // Attaches the plug control to the plug's variable and shows the stored
  // value there; false (and nothing) when bound already.
  virtual bool BindControl(generic_feature* plug_variable) = 0;
  // The document record, loading or storing.
  virtual void Serialize(CArchive& ar);
  // The value block of the host chunk: int32 n, then n values. Writing
  // stores programs first..last. Reading fills slots from `first` up to
  // `last`; values past them are read and dropped.
  virtual void SerializeValues(CArchive& ar, int first, int last) = 0;
  virtual void OnProgramChange(int program) = 0;
  virtual int GuiTypeId() const = 0;
  virtual int DspTypeId() const = 0;
  virtual void SendMetaData() {}
  virtual bool IsHostAutomatable() { return true; }
  virtual bool IsOutput() { return false; }
  virtual bool IsHiddenFromHost() { return hidden_.Value(); }
  virtual bool AnswerTrue() { return true; }
  virtual CVisualOb* CreateValueLabel() = 0;
  virtual void WriteValue(my_output_stream& s) = 0;
  virtual void WriteMetaData(my_output_stream& s) = 0;
  virtual void ReadValue(ui_msg_stream& s) = 0;
  virtual void SetNormalised(float) {}
  virtual float GetNormalised() { return 0.0f; }
  virtual CString GetValueText() = 0;
  virtual generic_variable* GetValueVariable() = 0;
  virtual void CopyToPrograms(int from, int first, int last) = 0;

  void OnMessage(uint32_t id, ui_msg_stream* stream) override;

  CString SetName(const CString& name);
  CString GetName() { return name_.Value(); }
  variable_addin<CString, MetaData_filename>& NameVariable() { return name_; }
  variable_addin<bool, MetaData_none>& IgnoreProgramChangeVariable() { return ignore_pc_; }
  variable_addin<bool, MetaData_none>& HiddenFromHostVariable() { return hidden_; }
  variable_addin<int, MetaData_none>& MidiControllerVariable() { return midi_cc_; }
  bool IsFromEngine() const { return from_engine_; }

  // "init" payload after the type id: handle, module handle, index,
  // controller id, value, metadata.
  void WriteInit(my_output_stream& s);
  void SendValueToDsp(uint8_t flag);
  void SendMidiControllerToDsp();

  CPatchManager* GetManager() const { return manager_; }
  void SetManager(CPatchManager* m) { manager_ = m; }
  int GetHandleKey() const { return handle_; }
  void SetHandleKey(int h) { handle_ = h; }
  PatchPlug* GetPlug() const { return plug_; }
  void SetPlug(PatchPlug* p, int index) {
    plug_ = p;
    index_ = index;
  }
  int GetIndex() const { return index_; }

 protected:
  // The program slot the stored value lives in: 0 while program changes are
  // ignored, else the current program.
  int Slot() const;
  int CurrentProgram() const;
  // The GUI-to-DSP queue while the engine runs, else null.
  class lock_free_fifo* EngineQueue() const;
  // The program values of the record: `count` of them, from program 0.
  virtual void TransferStoredValues(CArchive& ar, int count) = 0;
  // How many program values the record stores.
  virtual int StoredValueCount() const = 0;

  variable_addin<CString, MetaData_filename> name_;
  variable_addin<bool, MetaData_none> ignore_pc_;
  variable_addin<bool, MetaData_none> hidden_;
  variable_addin<int, MetaData_none> midi_cc_;
  bool from_engine_ = false;
  CPatchManager* manager_ = nullptr;
  int handle_ = 0;
  PatchPlug* plug_ = nullptr;
  int index_ = 0;
};

// Value forms per type (messages and archive).
template <class T, class M>
struct PatchValueTraits;

template <class T, class M>
class PatchParameter : public PatchParameter_base {
 public:
  using traits = PatchValueTraits<T, M>;
  // The archive's constructor: values are set by the record that follows.
  PatchParameter() : value_(this), plug_control_(this) {}
  explicit PatchParameter(const T& default_value)
      : value_(this, default_value), plug_control_(this), default_(default_value) {
    values_.fill(default_value);
  }
  ~PatchParameter() override = default;

  bool BindControl(generic_feature* plug_variable) override;
  void SerializeValues(CArchive& ar, int first, int last) override;
  void OnProgramChange(int program) override;
  int GuiTypeId() const override;
  int DspTypeId() const override;
  void SendMetaData() override;
  CVisualOb* CreateValueLabel() override;
  void WriteValue(my_output_stream& s) override;
  void WriteMetaData(my_output_stream& s) override;
  void ReadValue(ui_msg_stream& s) override;
  void SetNormalised(float x) override;
  float GetNormalised() override;
  CString GetValueText() override;
  generic_variable* GetValueVariable() override { return &value_; }
  void CopyToPrograms(int from, int first, int last) override;
  void OnControlValueChanged(generic_control* c) override;

  // The stored value of the slot, as read (an enum value outside its list
  // reads as the list's first value).
  T GetStoredValue();
  const T& GetProgramValue(int program) const { return values_[static_cast<std::size_t>(program)]; }
  variable_addin<T, M>& ValueVariable() { return value_; }
  control_addin<T, M>& PlugControl() { return plug_control_; }

 protected:
  void TransferStoredValues(CArchive& ar, int count) override;
  int StoredValueCount() const override;

 private:
  M* PlugMeta() { return plug_control_.Var()->GetMetaData(); }
  void ShowValue(const T& v) {
    plug_control_.SetValue(v);
    value_.SetValue(v);
  }

  variable_addin<T, M> value_;
  control_addin<T, M> plug_control_;
  std::array<T, kProgramCount> values_{};
  T default_{};
  // Program values the record read (programs after them hold the default).
  int stored_count_ = kProgramCount;
};

using EnumPatchParameter = PatchParameter<short, MetaData_enum>;
using TextPatchParameter = PatchParameter<CString, MetaData_filename>;
using FloatPatchParameter = PatchParameter<float, MetaData_float>;

// An enum value that the list holds, else the list's first value.
short ValidateEnumValue(short value, std::string_view list);

// Registrations of the document-side types with the persistent-type
// registry: 0 enum, 1 text, 6 float. Each may run more than once.
void RegisterEnumPatchParameterType();
void RegisterTextPatchParameterType();
void RegisterFloatPatchParameterType();
void RegisterGuiPatchParameterTypes();
