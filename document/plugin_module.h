// CPlugin: the document half of an add-on module (a type read from an
// add-on library). Its record names the module by the add-on's unique id;
// when no registered type has that id (the library is missing or was
// refused) the module takes the placeholder type "Plugin", keeps its plugs
// and wires, is disabled and gets no DSP object, and the user is told.
// GUI thread only.
#pragma once

#include <memory>

#include "document/ug.h"
#include "mv_sdk/mv_module_interface.h"

class CPlugin : public CUG {
  DECLARE_SERIAL(CPlugin)
 public:
  CPlugin() = default;
  explicit CPlugin(Module_Info* type);

  // Record: the CUG record, then the module id (CString). Load only.
  void Serialize(CArchive& ar) override;
  // Disabled while it stands on the placeholder type.
  bool IsDisabled() override;
  // Feature 0, its only one: "Reload DLL", an event that calls ReloadModule.
  bool GetFeatureInfo(int index, feature_info& info) override;

  // Looks the id up; a missing type gives the placeholder and the message
  // "Can't load Module. '<id>'".
  void SetModuleId(const CString& id);
  const CString& GetModuleId() const { return module_id_; }

  // "Reload DLL": stops the sound engine if it runs, reloads the library,
  // restarts the engine, and tells the container the module changed.
  virtual void ReloadModule();

 private:
  CString module_id_;
  feature_event_cug reload_trigger_{[this] { ReloadModule(); }};
};

// CPlugin2: the document half of a module made by `makeModule`, with the
// module's GUI part (ModuleGuiStruct, owned by the library). The GUI part
// hears GUI_OPEN and GUI_CLOSE, the DSP part's "sdk" messages
// (GUI_DSP_DATA), and reaches the module through the GUI host callback:
// size, border and flags of its panel area, its pins, and messages to its
// DSP part. Its own drawing comes with the panel views. GUI thread only.
class CPlugin2 : public CPlugin {
  DECLARE_SERIAL(CPlugin2)
 public:
  CPlugin2() = default;
  explicit CPlugin2(Module_Info* type) : CPlugin(type) {}
  ~CPlugin2() override;

  // Record: the CPlugin record, then the panel rectangle (16 bytes).
  void Serialize(CArchive& ar) override;
  // Makes the GUI part and sends it GUI_OPEN (index 1 when loaded).
  void Init(bool loaded) override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  void ReloadModule() override;
  void OnMessage(uint32_t id, ui_msg_stream* stream) override;

  // The GUI host callback handed to makeModule (kind 2).
  static intptr_t StaticHostCallback(ModuleStruct* gui, int32_t opcode, int32_t index,
                                     intptr_t value, void* pointer, float opt);
  intptr_t HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer, float opt);

  ModuleGuiStruct* GuiPart() const { return gui_; }
  // The part and a reference to its library, which stays mapped while the
  // part lives (another module's "Reload DLL" cannot unmap it).
  void SetGuiPart(ModuleGuiStruct* gui, std::shared_ptr<void> library) {
    gui_ = gui;
    gui_library_ = std::move(library);
  }
  int DrawWidth() const { return draw_width_; }
  int DrawHeight() const { return draw_height_; }
  uint32_t GuiFlags() const { return gui_flags_; }

 private:
  intptr_t SendGui(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr);
  void OpenGuiPart(bool loaded);

  CRect panel_rect_{0, 0, 0, 0};
  uint32_t gui_flags_ = 0;
  int draw_width_ = 0;
  int draw_height_ = 0;
  ModuleGuiStruct* gui_ = nullptr;
  std::shared_ptr<void> gui_library_;
};

// Opcodes of the GUI part's dispatcher and of the GUI host callback.
enum GuiModuleOpcode : int32_t {
  GUI_OPEN = 0,
  GUI_CLOSE = 1,
  GUI_DSP_DATA = 6,
  GUI_PIN_CHANGED = 7
};
enum GuiHostOpcode : int32_t {
  GUIHOST_REDRAW = 0,
  GUIHOST_GET_HANDLE = 1,
  GUIHOST_SEND_TO_DSP = 2,
  GUIHOST_SET_SIZE = 3,
  GUIHOST_SET_BORDER = 4,
  GUIHOST_GET_PIN_COUNT = 5,
  GUIHOST_SET_FLAGS = 13,
};

// Id of the registry's placeholder type for missing add-on modules.
inline constexpr const char* kPlaceholderModuleId = "Plugin";
