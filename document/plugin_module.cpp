// The document half of add-on modules.
#include "document/plugin_module.h"

#include "document/container.h"
#include "document/document_services.h"
#include "engine/audio_master.h"
#include "engine/msg_queue.h"
#include "platform/win/message_sink.h"
#include "registry/module_info_plugin.h"
#include "registry/module_registry.h"

// Connects a document module to the add-on library that implements it and, for CPlugin2, to the
// GUI part that library may supply. The id read from the record selects the registered type, and
// Init then creates the GUI part from it. Data from the DSP side reaches the part through
// OnMessage and SendGui; its own requests come back through StaticHostCallback to HostCallback,
// which queues data for the DSP. On a reload the GUI part is closed and the sound engine stopped
// before the library is replaced.
IMPLEMENT_SERIAL(CPlugin, CUG, 1)
IMPLEMENT_SERIAL(CPlugin2, CPlugin, 1)

CPlugin::CPlugin(Module_Info* type) : CUG(type) {
  if (type != nullptr) module_id_ = CString(type->GetId());
}

void CPlugin::Serialize(CArchive& ar) {
  ar.RequireLoading();
  CUG::Serialize(ar);
  CString id;
  ar >> id;
  SetModuleId(id);
}

void CPlugin::SetModuleId(const CString& id) {
  // The requested id is kept even when the lookup fails, so the module still knows which add-on it
  // stands for.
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
  // The type can be null when not even the placeholder is registered.
  if (module_type_ == nullptr || module_type_->GetId() == kPlaceholderModuleId) return true;
  return CUG::IsDisabled();
}

bool CPlugin::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  // The trigger calls the virtual ReloadModule, so on a CPlugin2 it also closes and reopens the
  // GUI part.
  info.Set(CString("Reload DLL"), datatype::kBool, CString(), &reload_trigger_, 0, 0);
  return true;
}

void CPlugin::ReloadModule() {
  auto* type = dynamic_cast<Module_Info_Plugin*>(module_type_);
  if (type == nullptr) return;
  DocumentServices* services = GetDocument();
  // Remembered so that an engine the user had stopped is not started by the reload. It must stand
  // still meanwhile, since it may be running code from the library.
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
}  // namespace

CPlugin2::~CPlugin2() {
  // Has to go out before the next line drops the library reference, because the dispatcher's code
  // lives in that library.
  if (gui_ != nullptr) SendGui(GUI_CLOSE);
  SetGuiPart(nullptr, nullptr);
}

void CPlugin2::Serialize(CArchive& ar) {
  CPlugin::Serialize(ar);
  ar >> panel_rect_;
}

intptr_t CPlugin2::SendGui(int32_t opcode, int32_t index, intptr_t value, void* pointer) {
  // Without a part or dispatcher the answer is 0, which callers cannot tell from a part that
  // itself returned 0.
  if (gui_ == nullptr || gui_->dispatcher == nullptr) return 0;
  return gui_->dispatcher(reinterpret_cast<ModuleStruct*>(gui_), opcode, index, value, pointer,
                          0.0f);
}

void CPlugin2::OpenGuiPart(bool loaded) {
  auto* type = dynamic_cast<Module_Info_Plugin*>(module_type_);
  if (type == nullptr) return;
  AddonLibrary library;
  ModuleGuiStruct* gui = type->CreateGuiModule(&CPlugin2::StaticHostCallback, this, &library);
  if (gui == nullptr) return;
  // Stored before GUI_OPEN is sent, because SendGui works on gui_ and the part may call the host
  // back while it opens.
  SetGuiPart(gui, std::move(library));
  SendGui(GUI_OPEN, loaded ? 1 : 0);
}

void CPlugin2::Init(bool loaded) {
  CPlugin::Init(loaded);
  OpenGuiPart(loaded);
}

CRect CPlugin2::GetRect(int view) {
  return view == kPanelView ? panel_rect_ : CPlugin::GetRect(view);
}

void CPlugin2::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CPlugin::SetRect(view, rect);
    return;
  }
  // Setting the same rectangle again sends no notification.
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(35, reinterpret_cast<void*>(static_cast<intptr_t>(0x80)));
}

void CPlugin2::ReloadModule() {
  // The part is closed while its library is still held, then let go.
  if (gui_ != nullptr) SendGui(GUI_CLOSE);
  SetGuiPart(nullptr, nullptr);
  CPlugin::ReloadModule();
  // The new part gets GUI_OPEN with index 0, as for a new module. If none can be made, the module
  // goes on without one.
  OpenGuiPart(false);
}

void CPlugin2::OnMessage(uint32_t id, ui_msg_stream* stream) {
  if (id != kMsgSdk) return;
  const int32_t word = stream->ReadInt32();
  const int32_t count = stream->ReadInt32();
  // The count is checked before memory is allocated for it. A count of 12 with 8 bytes left, or
  // one of 10001, drops the whole message.
  if (stream->Failed() || count < 0 || count > kMaxSdkBytes ||
      static_cast<size_t>(count) > stream->Remaining())
    return;
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) return;
  SendGui(GUI_DSP_DATA, count, word, bytes.data());
}

intptr_t CPlugin2::StaticHostCallback(ModuleStruct* gui, int32_t opcode, int32_t index,
                                      intptr_t value, void* pointer, float opt) {
  auto* part = reinterpret_cast<ModuleGuiStruct*>(gui);
  // Calls that arrive before the part has its host object find null here and get 0.
  auto* plugin = part != nullptr ? static_cast<CPlugin2*>(part->host_object) : nullptr;
  return plugin != nullptr ? plugin->HostCallback(opcode, index, value, pointer, opt) : 0;
}

intptr_t CPlugin2::HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                float /*opt*/) {
  switch (opcode) {
    case GUIHOST_REDRAW:
      NotifySafe(28, nullptr);
      return 0;
    case GUIHOST_GET_HANDLE:
      return GetHandle();
    case GUIHOST_SEND_TO_DSP: {
      // For this opcode index is the number of bytes at pointer and value an extra word. Nothing
      // is sent without a DSP object, with a halted engine, or with a count outside 0 to the queue
      // size; a null pointer is accepted only with count 0.
      MvAudioMaster* master = dsp_ != nullptr ? dsp_->AudioMaster() : nullptr;
      if (master == nullptr || master->IsHalted() || index < 0 || index > ui_to_dsp_que::kSize ||
          (index > 0 && pointer == nullptr))
        return 0;
      {
        my_msg_que_output_stream s(&master->UiQueue(), GetHandle(), kMsgSdk);
        // Word, count, bytes is the same layout that OnMessage reads in the other direction. The
        // word is cut to 32 bits.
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
      draw_width_ = index;
      draw_height_ = static_cast<int>(value);
      return 0;
    case GUIHOST_SET_BORDER:
      // Changes bit 0 alone: flags 0x6 become 0x7 for a positive index and return to 0x6 for 0.
      // GUIHOST_SET_FLAGS below replaces the whole word, this bit included.
      gui_flags_ = index > 0 ? gui_flags_ | 0x1 : gui_flags_ & ~0x1u;
      return 0;
    case GUIHOST_GET_PIN_COUNT:
      return PlugCount();
    case GUIHOST_SET_FLAGS:
      gui_flags_ = static_cast<uint32_t>(index);
      return 0;
    default:
      return 0;
  }
}
