// Ctl_VST_Plugin: the document half of a "VST Plugin" module. It owns the
// VST_Wrapper of the hosted plug-in, finds the library the document names
// (by file name, in the data folder or one of its sub-folders), applies the
// stored programs (an opaque chunk or parameter values) and controller
// assignments, shapes its audio plugs after the plug-in's channel counts and
// hands the wrapper to its DSP object. The hosted plug-in's parameters and
// programs are offered as the module's own parameters (parameter_vst); its
// programs read and write bank and program files of the parameter kind.
// Without a loaded plug-in the module is disabled and the rest of the patch
// plays.
//
// GUI thread, except the VST_HostApp answers, which run on the thread the
// plug-in calls its host from (usually the audio thread): those that touch
// the GUI side (automation, display updates, idle requests) are carried out
// at once on the GUI thread and otherwise left for the module's refresh.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/modules/vst_plugin_parameters.h"
#include "document/panel_palette.h"
#include "document/ug_with_patches.h"
#include "platform/gfx/device_context.h"
#include "registry/vst_hosting/vst_wrapper.h"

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
  bool OnIdle() override;
  void Refresh() override;
  void OnProgramsChanged() override;
  void CopyProgram(int first, int last) override;
  void SaveFxParameters(bool program, const CString& path) override;
  void LoadFxParameters(bool program, const CString& path) override;
  // The hosted parameters first, then the module's own.
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override;

  // The module's box holds the program selector's drawing area.
  void InitVisual(CVisualOb* visual) override;
  // The program selector while a plug-in is loaded, else "LOAD ERROR";
  // "CREATED h:mm" once a changed library was reloaded.
  void OnPaint(void* area, void* dc) override;
  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  // While a plug-in is loaded: "Panel Edit...", bank and program files and
  // "Automation...".
  void BuildContextMenu(CMenu* menu, int x, int y, int view) override;
  void OnCommand(int command) override;
  void OpenPanel() override;
  // The panel view: the plug-in's editor or its parameter table, refused
  // ("Can't open VST Panel twice") while the editor is open elsewhere.
  void DecoratePanel(CVisualOb* visual) override;
  // The hosted editor comes to the front (true) or goes to sleep.
  void SetEditorActive(bool active);
  static constexpr int kCmdPanelEdit = 34922;
  // "LOAD ERROR" in red 255, green 40, blue 0.
  static constexpr COLORREF kLoadErrorColour = palette::kScreenWarning;

  // The library at a full path; false (with the wrapper's message) when it
  // does not open.
  bool LoadPlugin(const std::string& path);
  // Looks `name` (a file name) up in the data folder and its sub-folders.
  void FindAndLoad(const std::string& name);
  void SelectProgram(int program);
  int GetCurrentProgram() { return wrapper_.GetProgram(); }
  CString GetCachedProgramName(int index) { return CString(wrapper_.GetCachedProgramName(index)); }
  // A hosted parameter's controller assignment changed: the DSP object
  // rebuilds its controller map.
  void UpdateAutomationMap();
  // Settings for plug-ins known to misbehave (documents before version 43).
  void ApplyCompatibilityFixes();
  // True when the plug-in's processReplacing leaves its outputs untouched.
  bool ProbeProcessReplacing();
  // Reloads the plug-in when its library changed on disk (engine stopped).
  void OnFileUpdate();

  VST_Wrapper& Wrapper() { return wrapper_; }
  const std::string& PluginName() const { return plugin_name_; }
  // Entries 0..numParams-1: the hosted parameters (null for skipped ones);
  // then "Program Name" and "Program".
  const std::vector<std::unique_ptr<parameter_vst>>& HostedParameters() const {
    return hosted_params_;
  }
  // -1 until a changed library was noticed; then its local write time.
  int CreationHour() const { return creation_hour_; }
  int CreationMinute() const { return creation_minute_; }

  // VST_HostApp
  void OnHostIdle() override;
  void OnHostClosing() override;
  void OnHostProcessEvents(const VstEvents* events) override;
  VstIntPtr OnHostSetTime(VstTimeInfo* info) override;
  VstTimeInfo* OnHostGetTime(VstIntPtr filter) override;
  int OnHostSampleRate() override;
  int OnHostBlockSize() override { return 96; }
  void OnHostAutomate(int index, float value) override;
  void OnHostUpdateDisplay() override;

 private:
  ug_vst_plugin* Dsp() const;
  bool OnGuiThread() const { return std::this_thread::get_id() == gui_thread_; }
  void NotifyParametersChanged();
  void SetPlugText(const char* plug, const char* text);

  VST_Wrapper wrapper_{this};
  std::string plugin_name_;
  int32_t plugin_id_ = 0;
  std::string dll_path_;
  std::filesystem::file_time_type dll_time_{};
  int creation_minute_ = -1;
  int creation_hour_ = -1;
  std::vector<std::unique_ptr<parameter_vst>> hosted_params_;
  // Host calls from other threads, carried out by the next refresh.
  std::thread::id gui_thread_ = std::this_thread::get_id();
  std::atomic<bool> display_pending_{false};
  std::atomic<bool> idle_pending_{false};
};

// The file `name` in `folder` or one of its direct sub-folders (case does
// not matter), or empty. Names with a folder part are refused.
std::string FindHostedPluginFile(const std::string& folder, const std::string& name);
