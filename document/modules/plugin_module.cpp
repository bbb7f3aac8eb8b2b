// The document half of add-on modules.
#include "document/modules/plugin_module.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "document/container.h"
#include "document/document_services.h"
#include "document/plug.h"
#include "document/plug_family.h"
#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/queues/msg_queue.h"
#include "params/feature_rows.h"
#include "params/patch_manager.h"
#include "platform/gfx/device_context.h"
#include "platform/win/message_sink.h"
#include "registry/addons/module_info_plugin.h"
#include "registry/module_registry.h"

IMPLEMENT_SERIAL(CPlugin, CUG, 1)
IMPLEMENT_SERIAL(CPlugin2, CPlugin, 1)

CPlugin::CPlugin(Module_Info* type) : CUG(type) {
  // A null type leaves the id empty until Serialize loads one.
  if (type != nullptr) module_id_ = CString(type->GetId());
}

void CPlugin::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  // Saving writes the current id; loading overwrites this copy, and SetModuleId then looks up the
  // type it names.
  CString id = GetModuleId();
  ar.Transfer(id);
  if (ar.IsLoading()) SetModuleId(id);
}

// Keeps the requested id even when the registry does not know it. In that case only the type falls
// back to the placeholder, which IsDisabled recognises.
void CPlugin::SetModuleId(const CString& id) {
  module_id_ = id;
  Module_Registry& registry = GetModuleRegistry();
  if (Module_Info* type = registry.FindModule(id.str())) {
    module_type_ = type;
    return;
  }
  module_type_ = registry.FindModule(kPlaceholderModuleId);
  ShowUserMessage("Can't load Module. '" + id.str() + "'");
}

bool CPlugin::IsDisabled() {
  if (module_type_ == nullptr || module_type_->GetId() == kPlaceholderModuleId) return true;
  return CUG::IsDisabled();
}

bool CPlugin::GetFeatureInfo(int index, feature_info& info) {
  // The rows are shared by all instances; each names a member, and passing *this selects the
  // object it is read from.
  static const feature_row kRows[] = {
      {"Reload DLL", datatype::kBool, "", FeatureVariable<&CPlugin::reload_trigger_>, 0, 0},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// Does nothing for a type that is not an add-on, such as the placeholder. The sound engine is
// stopped while the library is exchanged and restarted only if it was running before, so a reload
// does not start a stopped engine.
void CPlugin::ReloadModule() {
  auto* type = dynamic_cast<Module_Info_Plugin*>(module_type_);
  if (type == nullptr) return;
  DocumentServices* services = GetDocument();
  const bool was_running = services != nullptr && services->IsSoundEngineRunning();
  if (was_running) services->StopSoundEngine();
  type->ReloadDll();
  if (was_running) services->StartSoundEngine();
  NotifyContainerPlugsChanged();
}

// ---- CPlugin2

namespace {
// Largest "sdk" block handed to a GUI part: a queue message is never longer.
constexpr int32_t kMaxSdkBytes = 10000;

// A text from a GUI part, read no further than kMaxGuiText bytes.
CString GuiText(const void* pointer) {
  // The pointer must not be null, so callers check it first. A text with no terminator within the
  // limit is cut there.
  const auto* text = static_cast<const char*>(pointer);
  return CString(std::string(text, strnlen(text, CPlugin2::kMaxGuiText)));
}

// Installed once by the GUI layer; read by every instance's GUI thread.
std::atomic<AddonAreaServices*> g_area_services{nullptr};
// The acquire pairs with the release in SetAddonAreaServices, so a thread that sees the pointer
// also sees the object behind it fully built. The answer is null until the services are installed,
// so callers test it.
AddonAreaServices* AreaServices() { return g_area_services.load(std::memory_order_acquire); }

// Open drawing areas by handle (GUI thread).
struct AreaTable {
  std::unordered_map<uint32_t, void*> areas;
  uint32_t next = 1;
};
// One table serves every CPlugin2, so a handle is unique across instances and not just within one
// module.
AreaTable& Areas() {
  static AreaTable table;
  return table;
}

// The area named by the third word of a draw record, or null.
void* AreaOfRecord(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  // The words are width, height and handle, in the order MakeDrawRecord fills them. They are
  // copied out because the part's pointer need not be aligned.
  uint32_t words[3];
  std::memcpy(words, pointer, sizeof words);
  return CPlugin2::AreaFromHandle(words[2]);
}

// The paint in progress (GUI thread): its handle, never 0, the device
// context, and the cairo context a GUI part draws with, made on the first
// request. The part's context is its own, so nothing it changes reaches
// the device context's.
struct PaintInProgress {
  uint32_t handle = 0;
  gfx::CDC* dc = nullptr;
  cairo_t* cairo = nullptr;
};

// A cairo context on the device context's surface: the viewport origin
// at (0, 0), clipped to the clip region.
cairo_t* MakePartContext(gfx::CDC& dc) {
  // A new cairo context starts with an identity matrix and no clip of its own, so both are set
  // again here. The translation comes first, so that the clip rectangle is taken relative to the
  // viewport origin. The caller owns the result; OnPaint destroys it.
  cairo_t* cr = cairo_create(cairo_get_target(dc.Cairo()));
  const CPoint origin = dc.GetViewportOrg();
  cairo_translate(cr, origin.x, origin.y);
  const CRect clip = dc.GetClipBox();
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  return cr;
}
// Kept per thread, so paints on two GUI threads do not see each other's handle or context.
thread_local PaintInProgress t_paint;
thread_local uint32_t t_last_paint_handle = 0;

// GUIHOST_GET_PIN_TEXT's answer: one buffer for every module (GUI thread;
// one per thread so that two plug-in instances' GUI threads never share it).
thread_local char t_pin_text[kGuiPinTextChars + 1];
}  // namespace

void SetAddonAreaServices(AddonAreaServices* services) {
  g_area_services.store(services, std::memory_order_release);
}

// Gives an area the same handle for as long as it stays in the table. A new area takes the next
// free number, skipping 0 and numbers still in use after a wrap: in an empty table the first area
// gets 1 and next becomes 2.
uint32_t CPlugin2::AreaHandle(void* area) {
  AreaTable& t = Areas();
  for (const auto& [handle, known] : t.areas)
    if (known == area) return handle;
  while (t.next == 0 || t.areas.count(t.next) != 0) ++t.next;
  t.areas[t.next] = area;
  return t.next++;
}

// A handle that was not given out, or whose area has closed, gives null.
void* CPlugin2::AreaFromHandle(uint32_t handle) {
  const auto it = Areas().areas.find(handle);
  return it != Areas().areas.end() ? it->second : nullptr;
}

// GUI_CLOSE goes out while gui_ is still set and this object's members are alive, since the part
// may call the host back while closing.
CPlugin2::~CPlugin2() {
  if (gui_ != nullptr) SendGui(GUI_CLOSE);
  SetGuiPart(nullptr, nullptr);
}

void CPlugin2::Serialize(CArchive& ar) {
  CPlugin::Serialize(ar);
  // The panel rectangle follows the module id in the archive; moving it would break reading of
  // saved documents.
  ar.Transfer(panel_rect_);
}

// Answers 0 when there is no part or it has no dispatcher, so callers need not check whether a GUI
// part is open.
intptr_t CPlugin2::SendGui(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                           float opt) {
  if (gui_ == nullptr || gui_->dispatcher == nullptr) return 0;
  return gui_->dispatcher(reinterpret_cast<ModuleStruct*>(gui_), opcode, index, value, pointer,
                          opt);
}

void CPlugin2::OpenGuiPart(bool loaded) {
  auto* type = dynamic_cast<Module_Info_Plugin*>(module_type_);
  if (type == nullptr) return;
  AddonLibrary library;
  ModuleGuiStruct* gui = type->CreateGuiModule(&CPlugin2::StaticHostCallback, this, &library);
  if (gui == nullptr) return;
  // The part must be stored before GUI_OPEN, because SendGui reaches it through gui_. The library
  // handle moves along with it, so the code stays loaded while the part exists.
  SetGuiPart(gui, std::move(library));
  SendGui(GUI_OPEN, loaded ? 1 : 0);
}

void CPlugin2::Init(bool loaded) {
  CPlugin::Init(loaded);
  // The part can set its drawing size through GUIHOST_SET_SIZE while it opens, so draw_width_ is
  // tested only afterwards.
  OpenGuiPart(loaded);
  // Without a drawing size there is no drawing area to fit.
  if (!loaded && draw_width_ > 0) FitOwnerToDrawArea(this, this);
}

CRect CPlugin2::GetRect(int view) {
  return view == kPanelView ? panel_rect_ : CPlugin::GetRect(view);
}

void CPlugin2::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CPlugin::SetRect(view, rect);
    return;
  }
  // An unchanged rectangle sends no notification, which also ends any echo from an observer that
  // sets the same rectangle again.
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(notify::kRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
}

void CPlugin2::ReloadModule() {
  // The part is closed while its library is still held, then let go.
  if (gui_ != nullptr) SendGui(GUI_CLOSE);
  // Lets go of this module's hold on the library before the base class reloads it.
  SetGuiPart(nullptr, nullptr);
  CPlugin::ReloadModule();
  // Opens the part directly and not through Init, so the owner is not fitted to the drawing area
  // again.
  OpenGuiPart(false);
}

// Reads one word, a byte count and that many bytes, the same layout GUIHOST_SEND_TO_DSP writes in
// the other direction. The part receives the count as index and the word as value.
void CPlugin2::OnMessage(uint32_t id, ui_msg_stream* stream) {
  if (id != kMsgSdk) return;
  const int32_t word = stream->ReadInt32();
  const int32_t count = stream->ReadInt32();
  // The count is checked before it sizes the buffer: a negative one would turn into a huge size_t,
  // and one beyond the remaining bytes would describe data that is not there.
  if (stream->Failed() || count < 0 || count > kMaxSdkBytes ||
      static_cast<size_t>(count) > stream->Remaining())
    return;
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) return;
  SendGui(GUI_DSP_DATA, count, word, bytes.data());
}

// ---- pins seen by the GUI part

template <class T, class M>
variable_base<T, M>* CPlugin2::PinVariable(int index) {
  // An output pin's value lives in its bound control, an input pin's in its bound variable. Null
  // means a bad index, an unattached control or a binding of another type, so callers have to test
  // the answer.
  CPlug2* plug = GetPlug(index);
  if (plug == nullptr) return nullptr;
  if (plug->GetDirection() == DR_OUT) {
    auto* control = dynamic_cast<control_std<T, M>*>(plug->GetBoundControl());
    return control != nullptr && control->IsAttached() ? control->Var() : nullptr;
  }
  return dynamic_cast<variable_base<T, M>*>(plug->GetBoundVariable());
}

// The value goes out through word as 32 bits; the return value is 0 in every case. When the pin is
// missing or cannot be read, word is left untouched.
intptr_t CPlugin2::GetPinValue(int index, void* word) {
  CPlug2* plug = GetPlug(index);
  if (plug == nullptr || word == nullptr) return 0;
  int32_t out = 0;
  switch (plug->GetDataType()) {
    case datatype::kEnum:
      if (auto* v = PinVariable<short, MetaData_enum>(index))
        out = v->GetValue();
      else
        return 0;
      break;
    case datatype::kBool:
      if (auto* v = PinVariable<bool, MetaData_none>(index))
        out = v->GetValue() ? 1 : 0;
      else
        return 0;
      break;
    case datatype::kFloat:
      if (auto* v = PinVariable<float, MetaData_float>(index)) {
        const float f = v->GetValue();
        // The bits are copied, not converted: 1.0f arrives as 0x3F800000 and the part copies them
        // back into a float.
        std::memcpy(&out, &f, sizeof out);
      } else {
        return 0;
      }
      break;
    case datatype::kInt:
      if (auto* v = PinVariable<int, MetaData_none>(index))
        out = v->GetValue();
      else
        return 0;
      break;
    default:
      return 0;  // text, audio, MIDI: nothing written
  }
  std::memcpy(word, &out, sizeof out);
  return 0;
}

// A float pin takes its value from opt and ignores value; the other types take value and ignore
// opt.
void CPlugin2::SetPinValue(int index, intptr_t value, float opt) {
  CPlug2* plug = GetPlug(index);
  if (plug == nullptr) return;
  switch (plug->GetDataType()) {
    case datatype::kEnum:
      if (auto* v = PinVariable<short, MetaData_enum>(index))
        v->SetValue(static_cast<short>(static_cast<uint16_t>(value)));
      break;
    case datatype::kBool:
      if (auto* v = PinVariable<bool, MetaData_none>(index)) v->SetValue(value != 0);
      break;
    case datatype::kFloat:
      if (auto* v = PinVariable<float, MetaData_float>(index)) v->SetValue(opt);
      break;
    case datatype::kInt:
      if (auto* v = PinVariable<int, MetaData_none>(index)) v->SetValue(static_cast<int>(value));
      break;
    default:
      break;
  }
}

void CPlugin2::SetPinList(int index, const char* text) {
  CPlug2* plug = GetPlug(index);
  // Output pins are refused, since the list belongs to the metadata of an input's variable.
  if (plug == nullptr || text == nullptr || plug->GetDirection() == DR_OUT) return;
  // An enum pin takes the text as its list of choices; a text pin takes it as its file extension.
  if (auto* v = PinVariable<short, MetaData_enum>(index))
    v->GetMetaData()->SetEnumList(GuiText(text));
  else if (auto* t = PinVariable<CString, MetaData_filename>(index))
    t->GetMetaData()->SetFileExtension(GuiText(text));
}

void CPlugin2::SendPinChanged(int index) {
  if (index >= 0) SendGui(GUI_PIN_CHANGED, index);
}

void CPlugin2::OnControlValueChanged(generic_control* control) {
  // Finds the pin by comparing pointers and reports the first match. A control bound to no pin
  // sends nothing.
  for (int i = 0; i < PlugCount(); ++i)
    if (plugs_[static_cast<size_t>(i)]->GetBoundControl() == control) return SendPinChanged(i);
}

void CPlugin2::OnFeatureChange(generic_variable* variable) {
  CPlugin::OnFeatureChange(variable);
  for (int i = 0; i < PlugCount(); ++i)
    if (plugs_[static_cast<size_t>(i)]->GetBoundVariable() == variable) return SendPinChanged(i);
}

// ---- the drawing area

CPlugin2::DrawRecord CPlugin2::MakeDrawRecord(void* area) {
  // Without area services the record has zero size but still carries a valid handle. AreaHandle
  // enters the area in the table if it is new.
  const CRect r = AreaServices() != nullptr ? AreaServices()->AreaRect(area) : CRect(0, 0, 0, 0);
  return {r.Width(), r.Height(), AreaHandle(area)};
}

void CPlugin2::OnDrawAreaOpened(void* area) {
  DrawRecord record = MakeDrawRecord(area);
  SendGui(GUI_AREA_OPEN, 0, 0, &record);
}

void CPlugin2::OnDrawAreaClosed(void* area) {
  DrawRecord record = MakeDrawRecord(area);
  SendGui(GUI_AREA_CLOSE, 0, 0, &record);
  // Capture is released after the part has been told, so a closed area does not go on holding the
  // mouse.
  if (AreaServices() != nullptr && AreaServices()->HasCapture(area))
    AreaServices()->ReleaseCapture();
  // The handle is erased last, so it still resolves in host calls the part makes during
  // GUI_AREA_CLOSE.
  Areas().areas.erase(record.area);
}

void CPlugin2::OnPaint(void* area, void* dc) {
  auto* cdc = static_cast<gfx::CDC*>(dc);
  if (cdc == nullptr) return;
  DrawRecord record = MakeDrawRecord(area);
  cdc->SaveDC();
  // This must precede GUI_PAINT, because MakePartContext copies the clip in force when the part
  // asks for its context.
  cdc->IntersectClipRect(CRect(0, 0, record.width, record.height));
  // No device context fits the 32-bit index: the part gets a paint handle
  // and asks for the cairo context with it.
  const PaintInProgress outer = t_paint;
  // After 4294967295 the counter wraps to 0 and is stepped on to 1, as 0 stands for no paint.
  if (++t_last_paint_handle == 0) ++t_last_paint_handle;
  t_paint = {t_last_paint_handle, cdc, nullptr};
  SendGui(GUI_PAINT, static_cast<int32_t>(t_paint.handle), 0, &record);
  // The context lives only as long as the GUI_PAINT call; a part must not keep the pointer or
  // destroy it itself.
  if (t_paint.cairo != nullptr) cairo_destroy(t_paint.cairo);
  t_paint = outer;
  cdc->RestoreDC();
}

// x travels as index and y as value, which leaves opt for the flags. A flags word of 1 therefore
// arrives as a tiny denormal and not as 1.0f, and the part has to copy the bits back.
void CPlugin2::SendMouse(int32_t opcode, void* area, unsigned flags, int x, int y) {
  DrawRecord record = MakeDrawRecord(area);
  float opt;  // the flags word, bit for bit
  static_assert(sizeof opt == sizeof flags);
  std::memcpy(&opt, &flags, sizeof opt);
  SendGui(opcode, x, y, &record, opt);
}

void CPlugin2::OnLButtonDown(void* area, unsigned flags, int x, int y) {
  SendMouse(GUI_LBUTTONDOWN, area, flags, x, y);
}

void CPlugin2::OnLButtonUp(void* area, unsigned flags, int x, int y) {
  SendMouse(GUI_LBUTTONUP, area, flags, x, y);
}

void CPlugin2::OnMouseMove(void* area, unsigned flags, int x, int y) {
  SendMouse(GUI_MOUSEMOVE, area, flags, x, y);
}

intptr_t CPlugin2::StaticHostCallback(ModuleStruct* gui, int32_t opcode, int32_t index,
                                      intptr_t value, void* pointer, float opt) {
  // Undoes the cast in SendGui. A part without a host object gets 0.
  auto* part = reinterpret_cast<ModuleGuiStruct*>(gui);
  auto* plugin = part != nullptr ? static_cast<CPlugin2*>(part->host_object) : nullptr;
  return plugin != nullptr ? plugin->HostCallback(opcode, index, value, pointer, opt) : 0;
}

// The meaning of index, value, pointer and opt changes with the opcode. Unknown opcodes answer 0,
// so a part may ask for something this host does not offer.
intptr_t CPlugin2::HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                float opt) {
  switch (opcode) {
    case GUIHOST_REDRAW:
      NotifySafe(notify::kRepaint);
      return 0;
    case GUIHOST_GET_HANDLE:
      return GetHandle();
    case GUIHOST_SEND_TO_DSP: {
      // With no DSP half, or with the audio master halted, the message is dropped. index is the
      // byte count, and a null pointer is accepted when it is 0.
      MvAudioMaster* master = dsp_ != nullptr ? dsp_->AudioMaster() : nullptr;
      if (master == nullptr || master->IsHalted() || index < 0 || index > ui_to_dsp_que::kSize ||
          (index > 0 && pointer == nullptr))
        return 0;
      {
        // The inner scope ends the stream's life before the queue is serviced. The word and the
        // count add 8 bytes, so 8 bytes of data make a body of 16.
        my_msg_que_output_stream s(&master->UiQueue(), GetHandle(), kMsgSdk);
        const int32_t word = static_cast<int32_t>(value);
        s.Write(&word, sizeof word);
        s.Write(&index, sizeof index);
        s.Write(pointer, static_cast<size_t>(index));
        s.Send();
      }
      master->ServiceUiQueue();
      return 0;
    }
    case GUIHOST_SET_SIZE:
      // Width and height are only stored here; Init uses the width to decide whether to fit the
      // owner.
      draw_width_ = index;
      draw_height_ = static_cast<int>(value);
      return 0;
    case GUIHOST_SET_BORDER:
      // Changes bit 0 alone, whereas GUIHOST_SET_FLAGS replaces the whole word, so a border set
      // earlier is lost unless the new flags include it.
      gui_flags_ = index > 0 ? gui_flags_ | 0x1 : gui_flags_ & ~0x1u;
      return 0;
    case GUIHOST_GET_PIN_COUNT:
      return PlugCount();
    case GUIHOST_SET_FLAGS:
      gui_flags_ = static_cast<uint32_t>(index);
      return 0;
    case GUIHOST_SET_PIN_TEXT:
      if (pointer != nullptr)
        if (auto* v = PinVariable<CString, MetaData_filename>(index)) v->SetValue(GuiText(pointer));
      return 0;
    case GUIHOST_GET_PIN_TEXT: {
      CPlug2* plug = GetPlug(index);
      CString text;
      if (plug != nullptr) {
        generic_control* control =
            plug->GetDirection() == DR_OUT ? plug->GetBoundControl() : nullptr;
        // An output with an attached control reports the control's live value; other pins report
        // the plug's own text.
        text = control != nullptr && control->IsAttached()
                   ? FeatureValueText(control->GetVariable())
                   : plug->GetValueText();
      }
      CopyToCharBuffer(text.view(), t_pin_text, sizeof t_pin_text);
      // The next request on this thread overwrites the buffer, so a part must copy the text before
      // asking for another. An unknown pin leaves it with an empty text.
      return reinterpret_cast<intptr_t>(t_pin_text);
    }
    case GUIHOST_ADD_PIN: {
      // Only what a feature plug can bind: an input or an output of the
      // GUI's value types.
      const bool known_type = index == datatype::kEnum || index == datatype::kText ||
                              index == datatype::kBool || index == datatype::kFloat ||
                              index == datatype::kInt;
      // Here index is the data type, value the direction and pointer the pin's name.
      if (pointer == nullptr || !known_type || (value != DR_IN && value != DR_OUT)) return 0;
      // The new pin goes at the end: with 3 pins present, PlugCount gives it position 3. It is
      // added to the module before its binding is made.
      auto* plug = new CPlugFeature4(this, -1, PlugCount(), CString(), GuiText(pointer),
                                     static_cast<int>(value), index, CString());
      AddPlug(plug);
      plug->CreateBinding();
      return 0;
    }
    case GUIHOST_MAKE_PATCH_PARAMETER: {
      CPlug2* plug = GetPlug(index);
      CPatchManager* manager = plug != nullptr ? GetPatchManager() : nullptr;
      if (manager != nullptr) manager->GetOrCreateParameter(plug, 0);
      return 0;
    }
    case GUIHOST_SET_WINDOWED:
      windowed_ = index != 0;
      return 0;
    case GUIHOST_GET_FONT_INFO: {
      void* area = AreaFromHandle(static_cast<uint32_t>(index));
      // value carries a pointer to the font's name, and pointer must have room for five 32-bit
      // words.
      if (AreaServices() == nullptr || area == nullptr || value == 0 || pointer == nullptr)
        return 0;
      int32_t words[5] = {};
      const intptr_t font = AreaServices()->FontInfo(
          area, GuiText(reinterpret_cast<const void*>(value)).str(), words);
      // The part's words stay unchanged when no font was found.
      if (font != 0) std::memcpy(pointer, words, sizeof words);
      return font;
    }
    case GUIHOST_GET_WINDOW_HANDLE: {
      void* area = AreaFromHandle(static_cast<uint32_t>(index));
      return AreaServices() != nullptr && area != nullptr ? AreaServices()->WindowHandle(area) : 0;
    }
    case GUIHOST_SET_CAPTURE:
      if (void* area = AreaOfRecord(pointer); area != nullptr && AreaServices() != nullptr)
        AreaServices()->SetCapture(area);
      return 0;
    case GUIHOST_RELEASE_CAPTURE:
      if (AreaServices() != nullptr) AreaServices()->ReleaseCapture();
      return 0;
    case GUIHOST_HAS_CAPTURE: {
      void* area = AreaOfRecord(pointer);
      return area != nullptr && AreaServices() != nullptr && AreaServices()->HasCapture(area) ? 1
                                                                                              : 0;
    }
    case GUIHOST_GET_DRAW_CONTEXT:
      // The handle must be that of the paint in progress, so a request outside a paint or with an
      // earlier paint's handle gets 0.
      if (t_paint.dc == nullptr || static_cast<uint32_t>(index) != t_paint.handle) return 0;
      // Further requests in the same paint get the same context, with whatever state the part has
      // left in it.
      if (t_paint.cairo == nullptr) t_paint.cairo = MakePartContext(*t_paint.dc);
      return reinterpret_cast<intptr_t>(t_paint.cairo);
    case GUIHOST_GET_PIN_VALUE:
      return GetPinValue(index, pointer);
    case GUIHOST_SET_PIN_VALUE:
      SetPinValue(index, value, opt);
      return 0;
    case GUIHOST_SET_PIN_LIST:
      SetPinList(index, static_cast<const char*>(pointer));
      return 0;
    case GUIHOST_GET_PIN_LIST_WIDE: {
      CPlug2* plug = GetPlug(index);
      // A size of 0 or less is refused because the cast to size_t below would make a negative one
      // huge.
      if (plug == nullptr || pointer == nullptr || value <= 0) return 0;
      CString list = plug->GetEnumList();
      // The variable's own list takes precedence, since that is the one SetPinList changes.
      if (auto* v = PinVariable<short, MetaData_enum>(index))
        list = v->GetMetaData()->GetEnumList();
      StringToWide(list.view(), static_cast<char16_t*>(pointer), static_cast<size_t>(value));
      return 0;
    }
    default:
      return 0;
  }
}
