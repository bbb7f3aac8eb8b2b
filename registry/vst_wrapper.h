// VST_Wrapper: the host side of one hosted VST 2 plug-in. It loads the
// library (dlopen, entry `VSTPluginMain` else `main`), checks the effect
// record, caches the program names and wraps the dispatcher calls the rest
// of the system uses. One process-wide host callback answers every hosted
// plug-in: it finds the calling plug-in's wrapper in a fixed table of
// atomic slots, so the lookup never locks and may run on any thread.
//
// Threads: Open and Close on the GUI thread with the engine stopped; the
// host callback on whichever thread the plug-in calls from; the dispatcher
// wrappers where their caller says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/win/library.h"

// What the wrapper's owner answers for the plug-in's host calls.
class VST_HostApp {
 public:
  virtual ~VST_HostApp() = default;
  virtual void OnHostIdle() {}
  virtual void OnHostClosing() {}
  virtual void OnHostProcessEvents(VstEvents* /*events*/) {}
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

class VST_Wrapper {
 public:
  // Hosted plug-ins the process can hold at once (across all instances).
  static constexpr int kMaxWrappers = 256;
  // Plug-ins report at most this many audio channels each way.
  static constexpr int kMaxChannels = 64;
  // Larger parameter or program counts are refused: each costs a record
  // (and a program a name query) while the document loads.
  static constexpr int kMaxParams = 100000;
  static constexpr int kMaxPrograms = 100000;
  // The buffer every text query gets: far more than any text opcode allows,
  // so a plug-in that overruns its limit still writes into our memory.
  static constexpr size_t kTextBuffer = 4096;

  explicit VST_Wrapper(VST_HostApp* owner);
  ~VST_Wrapper();
  VST_Wrapper(const VST_Wrapper&) = delete;
  VST_Wrapper& operator=(const VST_Wrapper&) = delete;

  // 0 when loaded, 1 after a failure (the message, naming the file, went to
  // the user's message sink).
  int Open(const std::string& path);
  void Close();

  bool IsLoaded() const { return effect_ != nullptr; }
  bool EditorOpen() const { return editor_open_; }
  bool HasEditor() const { return effect_ != nullptr && (effect_->flags & effFlagsHasEditor) != 0; }
  AEffect* Effect() const { return effect_; }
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

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float option = 0.0f);

  // The answer to the plug-in's host call.
  VstIntPtr HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float option);
  // The wrapper of `effect` (or of a plug-in still inside its entry call),
  // or null.
  static VST_Wrapper* RouteHostCallback(AEffect* effect);

 private:
  void ReadPrograms();
  std::string DispatchText(VstInt32 opcode, VstInt32 index, size_t size);
  int Fail(const std::string& message);

  std::string dll_path_;
  std::vector<std::string> program_names_;
  AEffect* effect_ = nullptr;
  LibraryHandle module_handle_;
  VST_HostApp* owner_ = nullptr;
  bool idle_requested_ = false;
  bool editor_open_ = false;
};

// The audioMaster callback handed to every hosted plug-in.
VstIntPtr VstHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                          void* ptr, float option);
