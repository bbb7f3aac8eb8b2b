// The parameters of a hosted VST 2 plug-in as this system's own: one
// parameter_vst per hosted parameter, whose value lives in the hosted
// plug-in (reads and writes go straight to its effect record), and two
// parameter_vst_xtra for its program number and program name. The hosted
// plug-in module (Ctl_VST_Plugin) owns them; it_parameter_vst walks them.
//
// GUI thread, except that the DSP side writes the MIDI value and the
// changed mark of a parameter's binding (audio thread, atomics) and calls
// the plug-in's setParameter itself; the module's refresh turns the mark
// into a value-changed notification.
#pragma once

#include <memory>
#include <vector>

#include "params/generic_parameter.h"
#include "registry/vst_hosting/ug_vst_plugin.h"

class Ctl_VST_Plugin;

class parameter_vst : public generic_parameter {
 public:
  parameter_vst(Ctl_VST_Plugin* module, int index) : module_(module), index_(index) {
    binding_.index = index;
  }

  bool IsHostAutomatable() override;
  int GetMidiControllerId() override { return binding_.controller.load(); }
  void SetMidiControllerId(int id) override;
  int GetMidiNrpn() override { return binding_.nrpn.load(); }
  void SetMidiNrpn(int nrpn) override { binding_.nrpn.store(nrpn); }
  float GetNormalised() override;
  void SetNormalised(float x) override;
  CString GetUnitLabel() override;
  void Randomise(gp_array*) override {}
  gp_array* CreateGpArray(int) override { return nullptr; }
  bool UsesPatchMemory() override { return true; }
  bool IsMidiAutomatable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueText() override;
  CString GetDisplayText() override;
  void SetValueText(const CString& text) override;
  CString GetName() override;
  void SetName(const CString&) override {}
  int GetDataType() override { return datatype::kHostFloat; }
  CString GetEnumList() override { return CString(); }
  CString GetLabel() override { return GetName(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFileName() override { return false; }

  // GUI thread: true (and the mark cleared) when the DSP side moved it.
  bool TakeChanged() { return binding_.changed.exchange(false); }
  int Index() const { return index_; }
  hosted_parameter_binding* Binding() { return &binding_; }

 protected:
  Ctl_VST_Plugin* module_;
  int index_;
  hosted_parameter_binding binding_;
};

// The hosted plug-in's program number (index 0) and program name (index 1).
class parameter_vst_xtra : public parameter_vst {
 public:
  static constexpr int kProgram = 0;
  static constexpr int kProgramName = 1;

  using parameter_vst::parameter_vst;

  bool IsHostAutomatable() override { return false; }
  bool UsesPatchMemory() override { return false; }
  float GetNormalised() override { return 0.0f; }
  CString GetUnitLabel() override { return CString(); }
  CString GetValueText() override;
  CString GetDisplayText() override;
  void SetValueText(const CString& text) override;
  CString GetName() override;
  int GetDataType() override;
  CString GetEnumList() override;
  int GetMax() override;
};

// The hosted parameters of a module: empty slots are skipped.
class it_parameter_vst : public ParameterIterator {
 public:
  explicit it_parameter_vst(const std::vector<std::unique_ptr<parameter_vst>>* array)
      : array_(array) {}
  void First() override;
  void Next() override;
  bool IsDone() override { return index_ >= array_->size(); }
  generic_parameter* CurrentItem() override { return IsDone() ? nullptr : (*array_)[index_].get(); }

 private:
  void Skip();
  const std::vector<std::unique_ptr<parameter_vst>>* array_;
  size_t index_ = 0;
};

// The "Program Name" list: program 0's name ("=0" after it when not
// empty), then "," and each further program's cached name.
CString HostedProgramNameList(VST_Wrapper& wrapper);
