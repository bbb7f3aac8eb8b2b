// The DSP wrapper of add-on module instances and its host callback.
#include "registry/addons/ug_plugin.h"

#include <algorithm>
#include <cstring>

#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/queues/msg_queue.h"
#include "platform/io/paths.h"
#include "platform/mfc/text_encoding.h"
#include "registry/addons/module_info_plugin.h"

namespace {

// Largest MOD_GUI_DATA block: a GUI-to-DSP message is never longer.
constexpr size_t kGuiDataBytes = 4096;
// Engine event types of events a module queued for itself (HOST_ADD_EVENT):
// its own type plus this, so they are never taken for engine events.
constexpr int32_t kModuleOwnEvent = 1000;
// Answered to HOST_GET_VERSION.
constexpr intptr_t kHostVersion = 95710;
// Number of bare container pins DescribePlugs lists for a wrapper that has no module.
constexpr int kPlaceholderPins = 20;
// Longest vendor text handed to a module, with its zero.
constexpr size_t kVendorTextBytes = 50;

// The interface's codes are the engine's.
static_assert(int{UET_STAT_CHANGE} == mvsdk::UET_STAT_CHANGE && int{UET_MIDI} == mvsdk::UET_MIDI &&
              int{UET_RUN_FUNCTION} == mvsdk::UET_RUN_FUNCTION &&
              int{UET_PROG_CHANGE} == mvsdk::UET_PROG_CHANGE);
// Pin types, directions and states cross the interface as plain numbers without translation, so a
// code changed on one side must stop the build.
static_assert(int{DT_FSAMPLE} == MV_DT_AUDIO && int{DT_TEXT} == MV_DT_TEXT &&
              int{DT_FLOAT} == MV_DT_FLOAT && int{DR_PARAMETER} == MV_DR_PARAMETER &&
              int{ST_RUN} == MV_ST_RUN);

// The wrapper whose module is inside `main` on this thread. Being thread-local, it keeps two
// threads that build modules at once from taking each other's wrapper.
thread_local ug_plugin* t_being_created = nullptr;

// Null gives an empty text, and a text without a zero is cut at kMaxText characters.
std::string BoundedText(const char* text) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, ug_plugin::kMaxText));
}

}  // namespace

// The wrapper starts without a module. A type of another class becomes a null type_, which Clone
// and PinFileExtension allow for.
ug_base* CreateUgPlugin(Module_Info* type) {
  return new ug_plugin(dynamic_cast<Module_Info_Plugin*>(type));
}

ug_plugin::ug_plugin(Module_Info_Plugin* type) : type_(type) { UseOwnDoProcess(); }

ug_plugin::~ug_plugin() {
  // A wrapper that never ran Close (a prototype, a failed build) still owns
  // its module instance: it is closed here so the library frees it.
  if (module_ != nullptr && !closed_) {
    // Must come before MOD_CLOSE: it writes into variables inside the instance, which the library
    // frees on closing. The library reference is a member and is released only after this body, so
    // the module's code is still mapped for the call.
    FreeTexts();
    Dispatch(MOD_CLOSE);
  }
  module_ = nullptr;
}

void ug_plugin::Attach(ModuleStruct* module, AddonLibrary library) {
  SetModule(module, module->dispatcher, std::move(library));
  sub_process_ = module->sub_process;
  // From here on StaticHostCallback finds the wrapper through the module itself and no longer
  // needs t_being_created.
  module->host_object = this;
}

// The dispatcher is passed separately because ug_plugin2 brings a structure of another type, from
// which module_ is cast.
void ug_plugin::SetModule(ModuleStruct* module, MvDispatcherFn dispatcher, AddonLibrary library) {
  module_ = module;
  dispatcher_ = dispatcher;
  library_ = std::move(library);
}

void ug_plugin::SetBeingCreated(ug_plugin* wrapper) { t_being_created = wrapper; }

intptr_t ug_plugin::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                             float opt) {
  // Without a module each question is answered 0, so Wake and Resume can send without checking,
  // and a pin loop ends at once.
  if (dispatcher_ == nullptr || module_ == nullptr) return 0;
  return dispatcher_(module_, opcode, index, value, pointer, opt);
}

ug_base* ug_plugin::Create() { return new ug_plugin(); }

ug_base* ug_plugin::Clone(CloneLookup& /*lookup*/) {
  // Each clone gets a module instance of its own, made by the library like the first one. Without
  // a type, or when the library refuses, there is no clone and the caller gets null.
  ug_plugin* clone = type_ != nullptr ? type_->CreateDspModule() : nullptr;
  if (clone == nullptr) return nullptr;
  InitClone(clone);
  return clone;
}

// ---- plugs

void ug_plugin::DescribePlugs(InterfaceObjectArray& list) {
  if (module_ == nullptr) {
    for (int i = 0; i < kPlaceholderPins; ++i)
      list.emplace_back(nullptr, 0, "", DR_CONTAINER_IO, DT_FSAMPLE, "0", "", IO_BARE | 0x4, "",
                        nullptr);
    return;
  }
  for (int n = 0; n < kMaxPins; ++n) {
    PinProperties p{};
    if (Dispatch(MOD_GET_PIN_PROPERTIES, n, 0, &p) == 0) break;
    const std::string name = BoundedText(p.name);
    const std::string default_value = BoundedText(p.default_value);
    const std::string extra = BoundedText(p.datatype_extra);
    // What this address means depends on the data type. For audio it is the module's float*, which
    // the plug sets to its buffer; for text it is the module's char*, which UpdateTextInput sets;
    // otherwise it is the value itself and goes to the plug unchanged.
    void* variable = p.variable_address;
    float** buffer_member = nullptr;
    if (p.datatype == DT_FSAMPLE) {
      buffer_member = static_cast<float**>(variable);
      variable = nullptr;  // the plug keeps its block pointer itself
    } else if (p.datatype == DT_TEXT) {
      // Looked up first, so describing the pins a second time reuses the entry and does not add
      // another for the same pin.
      StringConversion* c = FindConversion(n);
      if (c == nullptr) {
        // Allocated one by one because module_variable may point at own_variable inside the same
        // object, whose address must not move when texts_ grows.
        texts_.push_back(std::make_unique<StringConversion>());
        c = texts_.back().get();
        c->pin = n;
      }
      // A pin without a variable gets the entry's own, so UpdateTextInput has a valid place to
      // write to.
      c->module_variable = variable != nullptr ? static_cast<char**>(variable) : &c->own_variable;
      variable = nullptr;  // the plug keeps its own text
    }
    list.emplace_back(variable, 0, name.c_str(), p.direction, p.datatype, default_value.c_str(),
                      extra.c_str(), static_cast<uint32_t>(p.flags), "", buffer_member);
  }
}

// Gives an entry to text plugs that have none yet, so that UpdateTextInput finds one for every
// text plug present after this call. Their pointer is kept in own_variable, as no module variable
// is known for them.
void ug_plugin::SetupPlugs() {
  ug_base::SetupPlugs();
  for (int i = PlugCount() - 1; i >= 0; --i) {
    if (GetPlug(i)->DataType() != DT_TEXT || FindConversion(i) != nullptr) continue;
    texts_.push_back(std::make_unique<StringConversion>());
    texts_.back()->pin = i;
    texts_.back()->module_variable = &texts_.back()->own_variable;
  }
}

ug_plugin::StringConversion* ug_plugin::FindConversion(int pin) {
  for (auto& c : texts_)
    if (c->pin == pin) return c.get();
  return nullptr;
}

void ug_plugin::UpdateTextInput(int pin) {
  StringConversion* c = FindConversion(pin);
  if (c == nullptr || pin < 0 || pin >= PlugCount()) return;
  const std::string* text = GetPlug(pin)->TextValue();
  // A plug without text gives an empty string, so the module sees a pointer to a zero and not
  // null.
  const std::string value = text != nullptr ? *text : std::string();
  // Not real-time safe: a text pin's new value allocates its copy.
  auto copy = std::make_unique<char[]>(value.size() + 1);
  // The extra byte is the ending zero: "abc" copies 4 bytes.
  std::memcpy(copy.get(), value.c_str(), value.size() + 1);
  // Frees the previous text, so the module's variable must be set to the new one right after. A
  // pointer the module saved from the old text is no longer valid.
  c->buffer = std::move(copy);
  *c->module_variable = c->buffer.get();
}

void ug_plugin::FreeTexts() {
  for (auto& c : texts_) {
    // Cleared before the buffer goes, so the module is not left with a pointer to freed memory.
    // Call this only while the module instance exists, as the variable usually lies inside it.
    if (c->module_variable != nullptr) *c->module_variable = nullptr;
    c->buffer.reset();
  }
}

// ---- life

int ug_plugin::Open() {
  ug_base::Open();
  if (module_ == nullptr) return 0;
  // Sized once here so that OnUiMessage need not allocate; before Open the size is 0 and a message
  // with data is turned away.
  gui_data_.resize(kGuiDataBytes);
  Dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(SampleRate()));
  Dispatch(MOD_SET_BLOCK_SIZE, 0, SubBlockSize());
  // Text pins start with the document's text.
  for (const auto& c : texts_) UpdateTextInput(c->pin);
  Dispatch(MOD_OPEN, 0, 1);
  return 0;
}

int ug_plugin::Close() {
  // Done while the module still exists, since the texts are detached inside its memory.
  FreeTexts();
  if (module_ != nullptr && !closed_) {
    Dispatch(MOD_CLOSE);  // the library deletes the instance
    // Keeps the destructor from closing the instance a second time. With the pointers cleared
    // below, a late Dispatch answers 0 and does not reach the deleted instance.
    closed_ = true;
    module_ = nullptr;
    dispatcher_ = nullptr;
    sub_process_ = nullptr;
  }
  return ug_base::Close();
}

void ug_plugin::Wake() {
  ug_base::Wake();
  Dispatch(MOD_RESUME);
}

void ug_plugin::Resume() {
  ug_base::Resume();
  // A sleeping module is not resumed here; it gets MOD_RESUME from Wake instead.
  if (!IsAsleep()) Dispatch(MOD_RESUME);
}

bool ug_plugin::CanSleep() const {
  // Only an answer of exactly 1 allows sleep. The cast is needed because Dispatch is not const.
  return module_ != nullptr && const_cast<ug_plugin*>(this)->Dispatch(MOD_IS_IDLE) == 1;
}

// ---- processing

bool ug_plugin::ToModuleRecord(ug_event* e, MvEventRecord& r, bool raise_stop) {
  // Translates an engine event into the module's record and applies its effect on the plug. True
  // means the record is to be delivered, false that the engine has dealt with the event. The time
  // keeps its low 32 bits: 4294967396 becomes 100, and WidenClock restores such values when the
  // module sends them back.
  r = MvEventRecord{static_cast<uint32_t>(e->time_stamp), e->event_type, e->parm1, e->parm2, 0};
  switch (e->event_type) {
    case UET_STAT_CHANGE: {
      auto* c = static_cast<connector*>(e->ptr);
      UPlug* in = c->input;
      // The plug itself is set to at least ST_STATIC, even for a stop. The record keeps the state
      // as sent unless raise_stop is set, as it is for ug_plugin2.
      const state_type state = std::max(static_cast<state_type>(e->parm1), ST_STATIC);
      in->SetState(state);
      if (raise_stop) r.parm1 = state;
      if (in->DataType() == DT_TEXT) {
        // Text is fetched from the sending plug at this moment, which is why a sender must store
        // its text before it announces the change.
        if (c->output != nullptr) in->CopyValueFrom(*c->output);
      } else {
        StorePlugValue(e);  // doubles reach the module only this way
      }
      r.parm3 = in->GetIndex();
      return true;
    }
    case UET_MIDI: {
      const auto* input = static_cast<const midi_input*>(e->ptr);
      // The module counts MIDI inputs separately from other pins. With pins audio, MIDI, float,
      // MIDI, an event for the last one gets 1. A missing input leaves 0.
      int before = 0;
      for (UPlug* p : plugs_) {
        if (input == nullptr || p == input->plug) break;
        if (p->DataType() == DT_MIDI && p->Direction() == DR_IN) ++before;
      }
      r.parm2 = before;
      return true;
    }
    case UET_UI_NOTIFY:
    case UET_PROG_CHANGE:
    case UET_SET_PLUG_VALUE:
    case UET_CALL_MEMBER:
      ug_base::HandleEvent(e);  // the engine's own
      return false;
    default:
      // Undoes the offset added by HOST_ADD_EVENT, so type 1003 reaches the module as 3 again with
      // its own parm3. Smaller types pass unchanged.
      if (e->event_type >= kModuleOwnEvent) {
        r.event_type = e->event_type - kModuleOwnEvent;
        r.parm3 = reinterpret_cast<intptr_t>(e->ptr);
      }
      return true;
  }
}

void ug_plugin::DoProcess(int n) {
  // The end is exclusive: at clock 1000 with n = 64, events up to 1063 are delivered now and one
  // at 1064 waits for the next call.
  const int64_t end = sample_clock_ + n;
  // Every event due in this sub-block goes to the module first; the module
  // cuts the sub-block at their times itself.
  while (events_head_ != nullptr && events_head_->time_stamp < end) {
    ug_event* e = PopEvent();
    MvEventRecord r;
    // The translation runs first even without a module, because it also updates the plugs.
    if (ToModuleRecord(e, r, false) && module_ != nullptr) Dispatch(MOD_ADD_EVENT, 0, 0, &r);
    ReleaseEvent(e);
  }
  if (sub_process_ != nullptr && module_ != nullptr) sub_process_(module_, BlockPosition(), n);
  // Advanced only after the module ran, so host calls made during processing see the clock at the
  // start of the sub-block.
  sample_clock_ = end;
}

void ug_plugin::OnUiMessage(uint32_t id, ui_msg_stream* stream) {
  ug_base::OnUiMessage(id, stream);
  if (id != kMsgSdk || module_ == nullptr) return;
  const int32_t word = stream->ReadInt32();
  const int32_t count = stream->ReadInt32();
  // A count is used only when it is not negative and fits both the rest of the message and the
  // buffer; otherwise the message is dropped before anything is copied.
  if (stream->Failed() || count < 0 || static_cast<size_t>(count) > stream->Remaining() ||
      static_cast<size_t>(count) > gui_data_.size())
    return;
  if (stream->Read(gui_data_.data(), static_cast<size_t>(count)) != static_cast<size_t>(count))
    return;
  // The byte count travels as the index and the sender's word as the value.
  Dispatch(MOD_GUI_DATA, count, word, gui_data_.data());
}

// ---- host callback

intptr_t ug_plugin::StaticHostCallback(ModuleStruct* module, int32_t opcode, int32_t index,
                                       intptr_t value, void* pointer, float opt) {
  // Inside `main` the module has no host object yet, so the wrapper being created on this thread
  // is taken.
  ug_plugin* wrapper = module != nullptr && module->host_object != nullptr
                           ? static_cast<ug_plugin*>(module->host_object)
                           : t_being_created;
  if (wrapper == nullptr) return 0;
  // No exception may unwind through the module's frames.
  try {
    return wrapper->HostCallback(opcode, index, value, pointer, opt);
  } catch (...) {
    return 0;
  }
}

int64_t ug_plugin::WidenClock(uintptr_t clock32) const {
  const auto low = static_cast<uint32_t>(clock32);
  // Rebuilds a 64-bit time from its low 32 bits as the one nearest to the current clock. At clock
  // 4294967290 a value of 10 differs by 16 after wrapping and gives 4294967306; a value of
  // 4294967280 gives -10, a time just past. Right only for times within about 2^31 samples of the
  // clock.
  return sample_clock_ + static_cast<int32_t>(low - static_cast<uint32_t>(sample_clock_));
}

intptr_t ug_plugin::HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                 float /*opt*/) {
  // A pin index the wrapper does not have answers 0.
  UPlug* pin = index >= 0 && index < PlugCount() ? GetPlug(index) : nullptr;
  switch (opcode) {
    case HOST_SET_PIN_STATE: {
      // The pointer argument carries a 32-bit time here, not an address. Times before the current
      // clock and unknown states are ignored.
      const int64_t t = WidenClock(reinterpret_cast<uintptr_t>(pointer));
      if (pin != nullptr && t >= sample_clock_ && value >= ST_STOP && value <= ST_RUN)
        pin->TransmitState(t, static_cast<state_type>(value));
      return 0;
    }
    case HOST_IS_PIN_CONNECTED:
      return pin != nullptr && pin->HasRealConnection() ? 1 : 0;
    case HOST_UPDATE_TEXT_INPUT:
      if (pin != nullptr && pin->DataType() == DT_TEXT) UpdateTextInput(index);
      return 0;
    case HOST_GET_SAMPLE_CLOCK:
      return static_cast<intptr_t>(sample_clock_);
    case HOST_SEND_MIDI:
      if (pin != nullptr && pin->DataType() == DT_MIDI && pin->Direction() == DR_OUT &&
          pin->Value() != nullptr)
        static_cast<const midi_output*>(pin->Value())
            ->Send(WidenClock(reinterpret_cast<uintptr_t>(pointer)), static_cast<uint32_t>(value));
      return 0;
    case HOST_GET_INPUT_COUNT:
      return AudioInputCount();
    case HOST_GET_OUTPUT_COUNT:
      return AudioOutputCount();
    case HOST_GET_PIN_BUFFER:
      return pin != nullptr ? reinterpret_cast<intptr_t>(pin->GetSamplePtr()) : 0;
    case HOST_GET_BLOCK_START_CLOCK:
      // With the clock at 1128 and 128 samples into the block, the answer is 1000.
      return static_cast<intptr_t>(sample_clock_ - BlockPosition());
    case HOST_SLEEP:
      Sleep();
      return 1;
    case HOST_GET_MASTER_STRUCT:
      if (pointer != nullptr)
        *static_cast<ModuleStruct**>(pointer) = static_cast<ug_plugin*>(GetOriginal())->module_;
      return 1;
    case HOST_GET_NEXT_CLONE:
      if (pointer != nullptr) {
        // The last clone has no successor, and the module receives null.
        auto* next = dynamic_cast<ug_plugin*>(NextClone());
        *static_cast<ModuleStruct**>(pointer) = next != nullptr ? next->module_ : nullptr;
      }
      return 1;
    case HOST_GET_TIME_INFO:
      return audio_master_ != nullptr ? reinterpret_cast<intptr_t>(
                                            audio_master_->GetTimeInfo(static_cast<int32_t>(value)))
                                      : 0;
    case HOST_GET_VENDOR_TEXT: {
      AddonHostServices* host = Services();
      CopyToCharBuffer(host != nullptr ? host->VendorText() : std::string_view(),
                       static_cast<char*>(pointer), pointer != nullptr ? kVendorTextBytes : 0);
      return 1;
    }
    case HOST_CALL_VST_HOST: {
      if (audio_master_ == nullptr || pointer == nullptr) return 0;
      // The callback's own arguments are taken up by this request, so the call meant for the VST
      // host comes packed in a structure.
      const auto* c = static_cast<const MvVstHostCall*>(pointer);
      return audio_master_->CallHost(c->opcode, c->index, c->value, c->pointer, c->opt);
    }
    case HOST_RESOLVE_FILE_NAME: {
      // The answer is 0 in each case; the result is only in the buffer, which stays untouched when
      // a condition fails.
      if (pin == nullptr || pin->DataType() != DT_TEXT || pin->TextValue() == nullptr ||
          pointer == nullptr || value <= 0)
        return 0;
      CopyToCharBuffer(ResolvePath(*pin->TextValue(), PinFileExtension(index)),
                       static_cast<char*>(pointer), static_cast<size_t>(value));
      return 0;
    }
    case HOST_RESOLVE_FILE_NAME_WIDE: {
      if (pointer == nullptr || value <= 0) return 0;
      auto* units = static_cast<char16_t*>(pointer);
      const auto size = static_cast<size_t>(value);
      size_t length = 0;
      while (length < size && units[length] != u'\0') ++length;
      if (length == size) return 0;  // no terminator inside the buffer
      // The buffer is both input and output, so the name is copied out before the resolved path
      // overwrites it. `value` counts 16-bit units, not bytes.
      const std::string name = mfc_text::Utf16ToUtf8(units, length);
      StringToWide(ResolvePath(name, GetFileExtension(name)), units, size);
      return 0;
    }
    case HOST_GET_PIN_COUNT:
      return PlugCount();
    case HOST_SEND_TO_GUI: {
      lock_free_fifo* queue = audio_master_ != nullptr ? audio_master_->GuiQueue() : nullptr;
      // No message is longer than the queue: a larger count is not read.
      if (queue == nullptr || index < 0 || static_cast<size_t>(index) > kGuiDataBytes ||
          (index > 0 && pointer == nullptr))
        return 0;
      my_msg_que_output_stream s(queue, Handle(), kMsgSdk);
      // Word, count, then bytes: the same layout OnUiMessage reads in the other direction.
      const int32_t word = static_cast<int32_t>(value);
      s.Write(&word, sizeof word);
      s.Write(&index, sizeof index);
      s.Write(pointer, static_cast<size_t>(index));
      s.Send();  // a full queue drops the message whole
      return 0;
    }
    case HOST_GET_HANDLE:
      return Handle();
    // The type is shifted by 1000 so the engine's cases in ToModuleRecord do not catch it, and
    // parm3 travels in the event's pointer without being followed.
    case HOST_ADD_EVENT: {
      if (pointer == nullptr) return 0;
      const auto* r = static_cast<const MvEventRecord*>(pointer);
      PostEvent(static_cast<int64_t>(r->time_stamp) + (sample_clock_ & ~int64_t{0xFFFFFFFF}),
                kModuleOwnEvent + r->event_type, r->parm1, static_cast<int32_t>(r->parm2),
                reinterpret_cast<void*>(r->parm3), nullptr, true);
      return 0;
    }
    case HOST_SET_TEXT_OUTPUT:
      if (pin != nullptr && pin->DataType() == DT_TEXT && pointer != nullptr) {
        // The text is stored before the change is sent, because receivers copy it when they handle
        // the change.
        pin->SetTextValue(BoundedText(static_cast<const char*>(pointer)).c_str());
        pin->TransmitState(sample_clock_, ST_STATIC);
      }
      return 0;
    case HOST_GET_VERSION:
      return kHostVersion;
    default:
      return 0;
  }
}

std::string ug_plugin::PinFileExtension(int pin) const {
  // A text pin's list text is its file type.
  if (type_ == nullptr || pin < 0 || static_cast<size_t>(pin) >= type_->GetPins().size()) return {};
  const InterfaceObject& d = type_->GetPins()[static_cast<size_t>(pin)];
  return d.GetDataType() == DT_TEXT ? d.GetEnumList() : std::string();
}

std::string ug_plugin::ResolvePath(const std::string& name, const std::string& extension) const {
  EngineHost* host = audio_master_ != nullptr ? audio_master_->Host() : nullptr;
  // Without a host the name is returned as it came.
  return host != nullptr ? host->ResolveDataPath(name, extension) : name;
}

AddonHostServices* ug_plugin::Services() const {
  // A host need not offer these services; the answer is then null and callers must check it.
  return audio_master_ != nullptr ? dynamic_cast<AddonHostServices*>(audio_master_->Host())
                                  : nullptr;
}

// ---- modules made by makeModule

void ug_plugin2::Attach2(ModuleStruct2* module, AddonLibrary library) {
  // The dispatcher takes the structure itself first.
  SetModule(reinterpret_cast<ModuleStruct*>(module), module->dispatcher, std::move(library));
  // host_object is not set here, since CheckDspPart has already made sure the module stored it.
  module2_ = module;
  object_ = module->object;
  sub_process2_ = module->sub_process;
  event_ = module->event;
  SetProcessRoutine(&ug_plugin2::RunModule);
}

void ug_plugin2::RunModule(int offset, int count) {
  // Reads the stored entry on each call, so one replaced through HOST_PROCESS_FUNCTION_CHANGED is
  // used from the next call on.
  if (sub_process2_ != nullptr && HasModule()) sub_process2_(object_, offset, count);
}

void ug_plugin2::HandleEvent(ug_event* e) {
  MvEventLinked linked{};
  // Stops are raised to ST_STATIC for these modules. The plugs are updated even when the event
  // cannot be delivered.
  if (!ToModuleRecord(e, linked.record, true) || event_ == nullptr || !HasModule()) return;
  // ug_base::DoProcess stored the text into the plug: the module's char*
  // follows it before the module sees the change.
  if (e->event_type == UET_STAT_CHANGE &&
      GetPlug(static_cast<int>(linked.record.parm3))->DataType() == DT_TEXT)
    HostCallback(HOST_UPDATE_TEXT_INPUT, static_cast<int32_t>(linked.record.parm3), 0, nullptr,
                 0.0f);
  // The record lives on this stack frame, so the pointer is good only during the call.
  event_(object_, &linked);
}

intptr_t ug_plugin2::StaticHostCallback(ModuleStruct* module, int32_t opcode, int32_t index,
                                        intptr_t value, void* pointer, float opt) {
  auto* s = reinterpret_cast<ModuleStruct2*>(module);
  // There is no fallback to the wrapper being created: a host call made before the module stored
  // its host object is answered 0.
  auto* wrapper = s != nullptr ? static_cast<ug_plugin2*>(s->host_object) : nullptr;
  if (wrapper == nullptr) return 0;
  try {
    return wrapper->HostCallback(opcode, index, value, pointer, opt);
  } catch (...) {
    return 0;
  }
}

intptr_t ug_plugin2::HostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                  float opt) {
  if (opcode == HOST_PROCESS_FUNCTION_CHANGED) {
    // The wrapper works with a copy of the module's process entry, so a module that changes the
    // entry has to announce it here or the old one keeps running.
    if (module2_ != nullptr) sub_process2_ = module2_->sub_process;
    return 0;
  }
  return ug_plugin::HostCallback(opcode, index, value, pointer, opt);
}
