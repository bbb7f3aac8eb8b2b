// VST_Wrapper: the host side of one hosted VST 2 plug-in. The host base
// loads the library, checks the effect record, finds the wrapper for the
// process-wide host callback and answers it; the wrapper refuses a patch
// that would host itself, caches the program names, wraps the dispatcher
// calls the rest of the system uses and hands the plug-in's requests to its
// owner.
//
// Threads: Open and Close on the GUI thread with the engine stopped; the
// host callback on whichever thread the plug-in calls from; the dispatcher
// wrappers where their caller says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/vst_host_base.h"

// What the wrapper's owner answers for the plug-in's host calls.
class VST_HostApp {
 public:
  virtual ~VST_HostApp() = default;
  virtual void OnHostIdle() {}
  virtual void OnHostClosing() {}
  virtual void OnHostProcessEvents(const VstEvents* /*events*/) {}
  virtual VstIntPtr OnHostSetTime(VstTimeInfo* /*info*/) { return 0; }
  virtual VstTimeInfo* OnHostGetTime(VstIntPtr /*filter*/) { return nullptr; }
  virtual int OnHostSampleRate() { return 44100; }
  virtual int OnHostBlockSize() { return 96; }
  virtual void OnHostAutomate(int /*index*/, float /*value*/) {}
  virtual bool UsePrivateCopy() { return false; }
  virtual void OnHostUpdateDisplay() {}
};

struct VstEditorRect {
  int left = 0, top = 0, right = 20, bottom = 20;
};

class VST_Wrapper : private VstHostBase {
 public:
  // Hosted plug-ins the process can hold at once (across all instances).
  static constexpr int kMaxWrappers = kMaxHosts;
  using VstHostBase::kMaxChannels;
  using VstHostBase::kMaxParams;
  using VstHostBase::kMaxPrograms;
  // The buffer every text query gets: far more than any text opcode allows,
  // so a plug-in that overruns its limit still writes into our memory.
  static constexpr size_t kTextBuffer = 4096;

  explicit VST_Wrapper(VST_HostApp* owner);
  ~VST_Wrapper() override;
  VST_Wrapper(const VST_Wrapper&) = delete;
  VST_Wrapper& operator=(const VST_Wrapper&) = delete;

  // 0 when loaded, 1 after a failure (the message, naming the file, went to
  // the user's message sink).
  int Open(const std::string& path);
  void Close();

  bool IsLoaded() const { return Effect() != nullptr; }
  bool EditorOpen() const { return editor_open_; }
  bool HasEditor() const { return IsLoaded() && (Effect()->flags & effFlagsHasEditor) != 0; }
  using VstHostBase::Effect;
  const std::string& DllPath() const { return dll_path_; }

  int GetNumInputs() const;
  int GetNumOutputs() const;
  int GetNumPrograms() const;
  int GetNumParams();
  int32_t GetFlags() const;
  bool CanReplacing() const { return (GetFlags() & effFlagsCanReplacing) != 0; }
  std::string GetEffectName();
  VstIntPtr GetVstVersion();

  void SetSampleRate(float rate);
  void SetBlockSize(int frames);
  void Resume();
  void Suspend();
  void SetProgram(int program);
  int GetProgram();
  std::string GetProgramName();
  void SetProgramName(const std::string& name);
  std::string GetCachedProgramName(int index) const;
  std::string GetParamName(int index);
  std::string GetParamDisplay(int index);
  std::string GetParamLabel(int index);
  bool CanBeAutomated(int index);
  bool CanDo(const std::string& text);
  VstIntPtr SetChunk(void* data, size_t size, bool is_preset);
  VstIntPtr VendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float option);
  VstEditorRect GetEditorRect();
  void OpenEditor(void* parent_window);
  void CloseEditor();
  void EditorTop();
  void EditorSleep();
  bool Idle();

  using VstHostBase::Dispatch;

 private:
  // The host base's hooks, handed to the owner.
  void OnAutomate(int index, float value) override;
  void OnIdle() override;
  void OnProcessEvents(const VstEvents* events) override;
  VstTimeInfo* OnGetTime(VstIntPtr filter) override;
  VstIntPtr OnSetTime(VstTimeInfo* info) override;
  VstIntPtr OnSampleRate() override;
  VstIntPtr OnBlockSize() override;
  void OnUpdateDisplay() override;

  void ReadPrograms();
  std::string DispatchText(VstInt32 opcode, VstInt32 index, size_t size);
  int Fail(const std::string& message);

  std::string dll_path_;
  std::vector<std::string> program_names_;
  VST_HostApp* owner_ = nullptr;
  bool editor_open_ = false;
};
