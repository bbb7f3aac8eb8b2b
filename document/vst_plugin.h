// Ctl_VST_Plugin: the document half of a "VST Plugin" module. It owns the
// VST_Wrapper of the hosted plug-in, finds the library the document names
// (by file name, in the data folder or one of its sub-folders), applies the
// stored programs (an opaque chunk or parameter values) and controller
// assignments, shapes its audio plugs after the plug-in's channel counts and
// hands the wrapper to its DSP object. Without a loaded plug-in the module
// is disabled and the rest of the patch plays.
//
// GUI thread, except the VST_HostApp answers, which run on the thread the
// plug-in calls its host from (usually the audio thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/ug_with_patches.h"
#include "registry/vst_wrapper.h"

class ug_vst_plugin;

class Ctl_VST_Plugin : public CUG_with_patches, public VST_HostApp {
  DECLARE_SERIAL(Ctl_VST_Plugin)
 public:
  Ctl_VST_Plugin();
  explicit Ctl_VST_Plugin(Module_Info* type);
  ~Ctl_VST_Plugin() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  ug_base* BuildDSP() override;
  bool IsDisabled() override;
  bool ProgramsAreChunks() override;
  int32_t GetUniqueID() override;
  int32_t GetVersion() override;
  void SetCurrentProgramName(const CString& name) override;
  CString GetCurrentProgramName() override;
  int GetProgramCount() override;
  size_t GetChunk(const uint8_t** data, bool program) override;
  int SetChunk(const uint8_t* data, size_t size, bool program) override;
  int GetPanelViewArgument() override { return 140; }

  // The library at a full path; false (with the wrapper's message) when it
  // does not open.
  bool LoadPlugin(const std::string& path);
  // Looks `name` (a file name) up in the data folder and its sub-folders.
  void FindAndLoad(const std::string& name);
  void SelectProgram(int program);
  int GetCurrentProgram() { return wrapper_.GetProgram(); }
  CString GetCachedProgramName(int index) { return CString(wrapper_.GetCachedProgramName(index)); }

  VST_Wrapper& Wrapper() { return wrapper_; }
  const std::string& PluginName() const { return plugin_name_; }
  // Per hosted parameter: MIDI controller number (-1 none) and (N)RPN number.
  struct ControllerAssignment {
    int controller = -1;
    int nrpn = 0;
  };
  const std::vector<ControllerAssignment>& ControllerAssignments() const { return controllers_; }

  // VST_HostApp
  void OnHostProcessEvents(VstEvents* events) override;
  VstTimeInfo* OnHostGetTime(VstIntPtr filter) override;
  int OnHostSampleRate() override;
  int OnHostBlockSize() override { return 96; }

 private:
  ug_vst_plugin* Dsp() const;

  VST_Wrapper wrapper_{this};
  std::string plugin_name_;
  int32_t plugin_id_ = 0;
  std::string dll_path_;
  int param_count_ = 0;
  std::vector<ControllerAssignment> controllers_;
};

// The file `name` in `folder` or one of its direct sub-folders (case does
// not matter), or empty. Names with a folder part are refused.
std::string FindHostedPluginFile(const std::string& folder, const std::string& name);
