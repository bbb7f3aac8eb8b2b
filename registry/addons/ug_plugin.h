// ug_plugin: the DSP object of one add-on module instance. It owns the
// module instance (its ModuleStruct, made by the library's `main`) and turns
// the engine's calls into the module's opcodes: open, close, wake, timed
// events (MOD_ADD_EVENT, all events of a sub-block before its one
// sub-process call), GUI data; and it answers the module's host callback
// (pin states and buffers, MIDI out, clock, sleep, text pins, messages to
// the GUI). Without a module (the placeholder type "Plugin") it describes
// 20 generic pins and calls nothing.
//
// Each wrapper keeps its own reference to the library, so the code stays
// mapped until the last instance made from it is gone.
// Audio thread: DoProcess, events, Wake, Resume, CanSleep and the host
// callback. Open and Close: the thread that starts or stops the engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ug_base.h"
#include "mv_sdk/mv_module_interface.h"
#include "platform/win/library.h"

class Module_Info;
class Module_Info_Plugin;

// What the add-on wrapper asks of the application beyond EngineHost (whose
// CallHost reaches the outer VST host); the
// application that owns the engine implements it, the wrapper finds it on
// the engine's host. Any engine thread; neither call allocates here.
class AddonHostServices {
 public:
  virtual ~AddonHostServices() = default;
  // The document's vendor text (text the application keeps while the engine
  // runs).
  virtual std::string_view VendorText() = 0;
};

// A loaded add-on library; closed when the last holder lets go.
using AddonLibrary = LibraryHandle;

class ug_plugin : public ug_base {
 public:
  explicit ug_plugin(Module_Info_Plugin* type = nullptr);
  ~ug_plugin() override;

  // Takes over a module instance made by `main` (the magic already
  // checked); the wrapper becomes its host object.
  void Attach(ModuleStruct* module, AddonLibrary library);
  bool HasModule() const { return module_ != nullptr; }
  ModuleStruct* Module() const { return module_; }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr,
                    float opt = 0.0f);

  ug_base* Create() override;
  ug_base* Clone(CloneLookup& lookup) override;
  void Wake() override;
  void DoProcess(int n) override;
  void Resume() override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  int Close() override;
  void OnUiMessage(uint32_t id, ui_msg_stream* stream) override;
  void SetupPlugs() override;
  bool CanSleep() const override;

  // The host callback handed to `main`. Calls made while `main` runs (the
  // structure knows no host object yet) reach the wrapper being created on
  // this thread.
  static intptr_t StaticHostCallback(ModuleStruct* module, int32_t opcode, int32_t index,
                                     intptr_t value, void* pointer, float opt);
  static void SetBeingCreated(ug_plugin* wrapper);
  virtual intptr_t HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                float opt);

  // Largest pin count taken from a module.
  static constexpr int kMaxPins = 256;
  // Longest pin or property text taken from a module (without its zero).
  static constexpr size_t kMaxText = 1024;

 protected:
  // The interface record of an engine event for the module, or false when
  // the event is the engine's own (handled here). A state change stores
  // the plug's value and state first; `raise_stop` makes ST_STOP arrive
  // as ST_STATIC.
  bool ToModuleRecord(ug_event* e, MvEventRecord& r, bool raise_stop);
  void SetModule(ModuleStruct* module, MvDispatcherFn dispatcher, AddonLibrary library);

 private:
  // A text pin's host-owned copy of its current text, and the module's char*
  // that points at it.
  struct StringConversion {
    int pin = 0;
    std::unique_ptr<char[]> buffer;
    char** module_variable = nullptr;
    char* own_variable = nullptr;  // used when the module gave none
  };
  StringConversion* FindConversion(int pin);
  void UpdateTextInput(int pin);
  void FreeTexts();
  // The engine clock of a 32-bit clock from the module (it counts the low
  // 32 bits of ours).
  int64_t WidenClock(uintptr_t clock32) const;
  // The file type of a text pin (its list text), else empty.
  std::string PinFileExtension(int pin) const;
  // A file name completed by the application's path rules. Not real-time
  // safe (allocates); modules resolve names when they open files.
  std::string ResolvePath(const std::string& name, const std::string& extension) const;
  // The application's services, or null.
  AddonHostServices* Services() const;

  Module_Info_Plugin* type_;
  MvDispatcherFn dispatcher_ = nullptr;
  ModuleStruct* module_ = nullptr;
  MvSubProcessFn sub_process_ = nullptr;
  AddonLibrary library_;
  std::vector<std::unique_ptr<StringConversion>> texts_;  // stable addresses
  std::vector<uint8_t> gui_data_;                         // MOD_GUI_DATA bytes, sized at open
  bool closed_ = false;
};

// ug_plugin2: the DSP object of a module made by the newer entry
// `makeModule`. Its sub-process entry is split at every event time and
// each event goes to the module's event entry as it falls due (the
// engine's own slice loop, ug_base::DoProcess, does the cutting).
class ug_plugin2 : public ug_plugin {
 public:
  explicit ug_plugin2(Module_Info_Plugin* type) : ug_plugin(type) {}

  // Takes over a DSP part made by makeModule (magic and entries checked).
  void Attach2(ModuleStruct2* module, AddonLibrary library);
  void DoProcess(int n) override { ug_base::DoProcess(n); }
  void HandleEvent(ug_event* e) override;  // hands the event to the module
  intptr_t HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                        float opt) override;
  // The host callback handed to makeModule (kind 1).
  static intptr_t StaticHostCallback(ModuleStruct* module, int32_t opcode, int32_t index,
                                     intptr_t value, void* pointer, float opt);

 private:
  void RunModule(int offset, int count);

  ModuleStruct2* module2_ = nullptr;
  void* object_ = nullptr;
  MvSubProcess2Fn sub_process2_ = nullptr;
  MvEventFn event_ = nullptr;
};

// The DSP creator of add-on types and of the placeholder "Plugin".
ug_base* CreateUgPlugin(Module_Info* type);
