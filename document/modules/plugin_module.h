// CPlugin: the document half of an add-on module (a type read from an
// add-on library). Its record names the module by the add-on's unique id;
// when no registered type has that id (the library is missing or was
// refused) the module takes the placeholder type "Plugin", keeps its plugs
// and wires, is disabled and gets no DSP object, and the user is told.
// GUI thread only.
#pragma once

#include <memory>

#include "document/draw_area_services.h"
#include "document/modules/panel_controls.h"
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

// What the GUI callback asks of a drawing area: the editor's visual object
// that hosts a CPlugin2's own drawing (the `area` of the hasOwnerDrawn
// calls). The panel framework installs it; without it the capture, window
// and font requests answer 0. GUI thread only.
class AddonAreaServices : public DrawAreaServices {
 public:
  // The native window of a window-backed area, else 0.
  virtual intptr_t WindowHandle(void* area) = 0;
  // The font of `category` in the area's skin: five words (size, colour,
  // background, flags, character height) and a handle, or 0.
  virtual intptr_t FontInfo(void* area, const std::string& category, int32_t words[5]) = 0;
};
// Installs the services (not owned; null removes them).
void SetAddonAreaServices(AddonAreaServices* services);

// CPlugin2: the document half of a module made by `makeModule`, with the
// module's GUI part (ModuleGuiStruct, owned by the library). The GUI part
// hears GUI_OPEN and GUI_CLOSE, the DSP part's "sdk" messages
// (GUI_DSP_DATA), and reaches the module through the GUI host callback:
// size, border and flags of its panel area, its pins, and messages to its
// DSP part. Its own drawing comes with the panel views. GUI thread only.
class CPlugin2 : public CPlugin, public hasOwnerDrawn {
  DECLARE_SERIAL(CPlugin2)
 public:
  CPlugin2() = default;
  explicit CPlugin2(Module_Info* type) : CPlugin(type) {}
  ~CPlugin2() override;

  // Record: the CPlugin record, then the panel rectangle (16 bytes).
  void Serialize(CArchive& ar) override;
  // Makes the GUI part and sends it GUI_OPEN (index 1 when loaded); a new
  // module's boxes then fit the drawing area the part asked for.
  void Init(bool loaded) override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  void ReloadModule() override;
  void OnMessage(uint32_t id, ui_msg_stream* stream) override;
  // The drawing size the GUI part asked for.
  void GetDefaultSize(OwnerDrawSize& size) override { size = {draw_width_, draw_height_}; }
  // The drawing area: opened and closed, painted (clipped to the area) and
  // clicked; each call reaches the GUI part with the draw record (width,
  // height, the area's 32-bit handle). GUI_PAINT carries a paint handle
  // that GUIHOST_GET_DRAW_CONTEXT turns into the paint's cairo context.
  void OnDrawAreaOpened(void* area) override;
  void OnDrawAreaClosed(void* area) override;
  void OnPaint(void* area, void* dc) override;
  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(void* area, unsigned flags, int x, int y) override;
  void OnMouseMove(void* area, unsigned flags, int x, int y) override;
  // The handle add-ons know an open drawing area by (never 0), and back.
  static uint32_t AreaHandle(void* area);
  static void* AreaFromHandle(uint32_t handle);
  // A bound control or variable of one of the module's plugs changed: the
  // GUI part hears GUI_PIN_CHANGED with the plug's position.
  void OnControlValueChanged(generic_control* control) override;
  void OnFeatureChange(generic_variable* variable) override;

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
  bool IsWindowed() const { return windowed_; }
  // Longest text taken from a GUI part (without its zero).
  static constexpr size_t kMaxGuiText = 4096;

 private:
  intptr_t SendGui(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr,
                   float opt = 0.0f);
  // Width, height and handle of a drawing area.
  struct DrawRecord {
    int32_t width;
    int32_t height;
    uint32_t area;
  };
  DrawRecord MakeDrawRecord(void* area);
  void SendMouse(int32_t opcode, void* area, unsigned flags, int x, int y);
  void OpenGuiPart(bool loaded);
  // The variable behind pin `index` for values of type T: an output's
  // bound control's variable, an input's bound variable; null when the
  // pin has none of that type.
  template <class T, class M>
  variable_base<T, M>* PinVariable(int index);
  intptr_t GetPinValue(int index, void* word);
  void SetPinValue(int index, intptr_t value, float opt);
  void SetPinList(int index, const char* text);
  void SendPinChanged(int index);

  CRect panel_rect_{0, 0, 0, 0};
  uint32_t gui_flags_ = 0;
  int draw_width_ = 0;
  int draw_height_ = 0;
  ModuleGuiStruct* gui_ = nullptr;
  bool windowed_ = false;
  std::shared_ptr<void> gui_library_;
};

// Opcodes of the GUI part's dispatcher and of the GUI host callback.
enum GuiModuleOpcode : int32_t {
  GUI_OPEN = 0,
  GUI_CLOSE = 1,
  GUI_PAINT = 2,
  GUI_LBUTTONDOWN = 3,
  GUI_LBUTTONUP = 4,
  GUI_MOUSEMOVE = 5,
  GUI_DSP_DATA = 6,
  GUI_PIN_CHANGED = 7,
  GUI_AREA_OPEN = 8,
  GUI_AREA_CLOSE = 9,
};
enum GuiHostOpcode : int32_t {
  GUIHOST_REDRAW = 0,
  GUIHOST_GET_HANDLE = 1,
  GUIHOST_SEND_TO_DSP = 2,
  GUIHOST_SET_SIZE = 3,
  GUIHOST_SET_BORDER = 4,
  GUIHOST_GET_PIN_COUNT = 5,
  GUIHOST_SET_PIN_TEXT = 6,  // pointer = text
  GUIHOST_GET_PIN_TEXT = 7,  // answers a shared buffer, valid until the next call
  GUIHOST_ADD_PIN = 8,       // pointer = name, value = direction, index = datatype
  GUIHOST_MAKE_PATCH_PARAMETER = 9,
  GUIHOST_GET_FONT_INFO = 10,
  GUIHOST_SET_WINDOWED = 11,
  GUIHOST_GET_WINDOW_HANDLE = 12,
  GUIHOST_SET_FLAGS = 13,
  GUIHOST_GET_PIN_VALUE = 14,      // pointer = one 32-bit word
  GUIHOST_SET_PIN_VALUE = 15,      // value, or opt for a float
  GUIHOST_SET_PIN_LIST = 16,       // pointer = list text
  GUIHOST_GET_PIN_LIST_WIDE = 17,  // pointer = buffer of value UTF-16 units
  GUIHOST_SET_CAPTURE = 18,
  GUIHOST_RELEASE_CAPTURE = 19,
  GUIHOST_HAS_CAPTURE = 20,
  GUIHOST_GET_DRAW_CONTEXT = kGuiHostGetDrawContext,  // index = paint handle
};
// Longest pin text GUIHOST_GET_PIN_TEXT answers (without its zero).
inline constexpr size_t kGuiPinTextChars = 499;

// Id of the registry's placeholder type for missing add-on modules.
inline constexpr const char* kPlaceholderModuleId = "Plugin";
