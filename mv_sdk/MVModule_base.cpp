// The module side of the add-on interface: opcode switch, pin binding,
// event list and slice cutting. Engine thread only (see the header).
#include "mv_sdk/MVModule_base.h"

#include <algorithm>
#include <cstring>

namespace {

// More pins than this is no module's answer; the count is clamped so a
// confused host cannot make the module allocate without bound.
constexpr int kMaxPins = 4096;

}  // namespace

// ---- MVPin

void MVPin::Init(MVModule_base* module, int index, int datatype, void* variable_address) {
  // The record is bound in place and may be bound again, so each field is set afresh. The status
  // starts at MV_ST_STOP until the first change arrives.
  module_ = module;
  index_ = index;
  datatype_ = datatype;
  variable_address_ = variable_address;
  status_ = MV_ST_STOP;
#ifndef MV_SDK_OLDER_REVISION
  inline_ = {};
  // An address supplied by the module wins. Otherwise an enum, bool, float or audio pin points
  // into its own inline_, so the MVPin must stay where it is after this call. Text, MIDI and
  // double pins without a variable keep a null address.
  if (variable_address_ != nullptr) return;
  switch (datatype) {
    case MV_DT_ENUM:
    case MV_DT_BOOL:
    case MV_DT_FLOAT:
      variable_address_ = &inline_;
      break;
    case MV_DT_AUDIO:
      // An audio variable is a float* rather than samples, so inline_ holds the buffer address the
      // host answers and variable_address_ points at that pointer.
      inline_.as_buffer = reinterpret_cast<float*>(module->CallHost(HOST_GET_PIN_BUFFER, index));
      variable_address_ = &inline_;
      break;
    default:
      break;
  }
#endif
}

void MVPin::OnStatusChange(int32_t state, intptr_t value) {
  status_ = state;
  // The text value goes back to the host and nothing is written here. For the other types the
  // value is stored before OnPlugStateChange, so the module already reads the new one there.
  if (datatype_ == MV_DT_TEXT) {
    module_->CallHost(HOST_UPDATE_TEXT_INPUT, index_, value);
  } else if (variable_address_ != nullptr) {
    switch (datatype_) {
      case MV_DT_ENUM:
        *static_cast<int16_t*>(variable_address_) = static_cast<int16_t>(value & 0xFFFF);
        break;
      case MV_DT_BOOL:
        *static_cast<uint8_t*>(variable_address_) = value != 0 ? 1 : 0;
        break;
      case MV_DT_FLOAT: {
        // The float travels as its bit pattern in the low 32 bits and is copied, not converted:
        // 0x3F800000 becomes 1.0f, not 1065353216.0f.
        const uint32_t bits = static_cast<uint32_t>(value);
        std::memcpy(variable_address_, &bits, sizeof bits);
        break;
      }
      default:  // MIDI, double and audio pins store nothing
        break;
    }
  }
  module_->OnPlugStateChange(this);
  if (state == MV_ST_STATIC) status_ = MV_ST_STOP;  // a static change is seen once
}

void MVPin::TransmitState(uint32_t clock, int32_t state) {
  // The clock has no integer argument left in the host callback, so it is widened and passed in
  // the pointer slot. It is a number there, not an address to follow.
  module_->CallHost(HOST_SET_PIN_STATE, index_, state,
                    reinterpret_cast<void*>(static_cast<uintptr_t>(clock)));
}

void MVPin::TransmitMidi(uint32_t clock, int32_t message) {
  module_->CallHost(HOST_SEND_MIDI, index_, message,
                    reinterpret_cast<void*>(static_cast<uintptr_t>(clock)));
}

bool MVPin::IsConnected() { return module_->CallHost(HOST_IS_PIN_CONNECTED, index_) != 0; }

float MVPin::Value() {
  // The variable is read as a float*, so this suits audio pins only. The index is the distance
  // from the block start: with the block at 1000 and the module clock at 1010 it reads buffer[10].
  // A missing variable or buffer gives silence.
  if (variable_address_ == nullptr) return 0.0f;
  const float* buffer = *static_cast<float* const*>(variable_address_);
  if (buffer == nullptr) return 0.0f;
  const uint32_t start =
      static_cast<uint32_t>(module_->CallHost(HOST_GET_BLOCK_START_CLOCK, index_));
  return buffer[module_->SampleClock() - start];
}

// ---- MVModule_base

MVModule_base::MVModule_base(MvHostCallbackFn host) : host_(host) {
  // The struct is a member of the object and points back to it, so the static entries can find the
  // instance from the ModuleStruct alone, and both end together.
  module_struct_.magic = kModuleMagic;
  module_struct_.dispatcher = &MVModule_base::StaticDispatcher;
  module_struct_.object = this;
  module_struct_.version = kModuleInterfaceVersion;
  module_struct_.sub_process = &MVModule_base::StaticSubProcess;
}

MVModule_base::~MVModule_base() {
  delete[] m_pins;
  // Both lists are owned here. A handled run-function record on the free list has parm3 cleared,
  // so its delete does nothing; a pending one still owns its call.
  for (MvEvent* list : {next_event_, free_events_}) {
    while (list != nullptr) {
      MvEvent* next = list->next;
      if (list->event_type == UET_RUN_FUNCTION)
        delete reinterpret_cast<RunFunctionCall*>(list->parm3);
      delete list;
      list = next;
    }
  }
}

intptr_t MVModule_base::CallHost(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                 float opt) {
  if (host_ == nullptr) return 0;
  return host_(&module_struct_, opcode, index, value, pointer, opt);
}

bool MVModule_base::QueryPinProperties(int i, PinProperties* properties) {
  // Zeroing first makes every field a module leaves unset read as null or 0, which Init takes as
  // "no variable" and Open as "no flags".
  std::memset(properties, 0, sizeof *properties);
  return GetPinProperties(i, properties);
}

void MVModule_base::Open() {
  sample_clock_ = static_cast<uint32_t>(CallHost(HOST_GET_SAMPLE_CLOCK));
  const intptr_t host_count = std::clamp<intptr_t>(CallHost(HOST_GET_PIN_COUNT), 0, kMaxPins);
  PinProperties properties;
  int declared = 0;
  while (declared < kMaxPins && QueryPinProperties(declared, &properties)) ++declared;
  // Every declared pin gets a record even when the host counts fewer, so a
  // module never reaches an unbound pin.
  pin_count_ = std::max(declared, static_cast<int>(host_count));
  // Opening again replaces the former pins, so an MVPin pointer kept from before is no longer
  // valid.
  delete[] m_pins;
  m_pins = pin_count_ > 0 ? new MVPin[pin_count_] : nullptr;
  for (int i = 0; i < declared; ++i) {
    QueryPinProperties(i, &properties);
    m_pins[i].Init(this, i, properties.datatype, properties.variable_address);
  }
  if (declared == 0) return;
  QueryPinProperties(declared - 1, &properties);
#ifdef MV_SDK_OLDER_REVISION
  // Pins past the declared ones repeat the last one, variable included.
  for (int i = declared; i < pin_count_; ++i)
    m_pins[i].Init(this, i, properties.datatype, properties.variable_address);
#else
  // With 3 declared pins and a host count of 5, pins 3 and 4 take the datatype of pin 2. The null
  // address gives each its own inline storage instead of sharing one variable.
  if ((properties.flags & kPinAutoDuplicate) != 0) {
    for (int i = declared; i < pin_count_; ++i)
      m_pins[i].Init(this, i, properties.datatype, nullptr);
  }
#endif
}

MvEvent* MVModule_base::NewEvent(uint32_t time, int32_t type, int32_t p1, intptr_t p2,
                                 intptr_t p3) {
  MvEvent* e = free_events_;
  if (e == nullptr) return new MvEvent(time, type, p1, p2, p3);
  free_events_ = e->next;
  *e = MvEvent(time, type, p1, p2, p3);
  return e;
}

void MVModule_base::FreeEvent(MvEvent* e) {
  e->next = free_events_;
  free_events_ = e;
}

void MVModule_base::AddEvent(MvEvent* e) {
  // An event stamped before the clock would never fall due: it takes the
  // clock instead.
  if (static_cast<int32_t>(e->time_stamp - sample_clock_) < 0) e->time_stamp = sample_clock_;
  MvEvent** link = &next_event_;
  // The signed difference keeps the order across clock wrap: 0x10 comes 32 samples after
  // 0xFFFFFFF0. Equal stamps are passed over, so events for one sample are handled in the order
  // they were added.
  while (*link != nullptr && static_cast<int32_t>((*link)->time_stamp - e->time_stamp) <= 0)
    link = &(*link)->next;
  e->next = *link;
  *link = e;
}

void MVModule_base::QueueRunFunction(uint32_t clock, RunFunctionCall::routine routine) {
  // The event owns this call through parm3. HandleEvent deletes it after running it, or the
  // destructor does if it never ran.
  auto* call = new RunFunctionCall{this, routine};
  AddEvent(NewEvent(clock, UET_RUN_FUNCTION, 0, 0, reinterpret_cast<intptr_t>(call)));
}

void MVModule_base::Resume() {
  sample_clock_ = static_cast<uint32_t>(CallHost(HOST_GET_SAMPLE_CLOCK));
  // The clock may have jumped ahead. Raising late stamps to it keeps the list sorted: at clock
  // 500, stamps 300, 450 and 700 become 500, 500 and 700.
  for (MvEvent* e = next_event_; e != nullptr; e = e->next) {
    if (static_cast<int32_t>(e->time_stamp - sample_clock_) < 0) e->time_stamp = sample_clock_;
  }
}

void MVModule_base::HandleEvent(MvEvent* e) {
  switch (e->event_type) {
    case UET_STAT_CHANGE:
      if (e->parm3 >= 0 && e->parm3 < pin_count_)
        GetPin(static_cast<int>(e->parm3))->OnStatusChange(e->parm1, e->parm2);
      break;
    case UET_MIDI:
      OnMidiData(e->time_stamp, e->parm1, static_cast<int16_t>(e->parm2 & 0xFFFF));
      break;
    case UET_RUN_FUNCTION: {
      auto* call = reinterpret_cast<RunFunctionCall*>(e->parm3);
      // The record is recycled with its type unchanged, so the pointer is cleared here to keep the
      // destructor from deleting the call a second time.
      e->parm3 = 0;
      if (call != nullptr) {
        (call->module->*call->function)();
        delete call;
      }
      break;
    }
    default:
      break;
  }
}

void MVModule_base::SubProcess(int buffer_offset, int sample_frames) {
  if (sample_frames <= 0) return;
  uint32_t clock = sample_clock_;
  const uint32_t end = clock + static_cast<uint32_t>(sample_frames);
  // At clock 1000 with 64 frames and an event at 1016, the routine runs 16 frames at offset 0, the
  // event is handled, then 48 frames run at offset 16. An event already due gives a run of 0 and
  // is handled at once.
  while (next_event_ != nullptr) {
    const int32_t until = static_cast<int32_t>(next_event_->time_stamp - clock);
    const int run = std::clamp(until, 0, sample_frames);
    if (run > 0) {
      (this->*process_function_)(buffer_offset, run);
      clock += static_cast<uint32_t>(run);
      // The member clock moves before the event is handled, so pin values and newly added events
      // refer to the event's own sample.
      sample_clock_ = clock;
      sample_frames -= run;
      if (sample_frames == 0) return;  // the event waits for the next call
      buffer_offset += run;
    }
    // The head is read again because the process routine may have queued an earlier event. It is
    // unlinked before handling, so the handler can add events freely.
    MvEvent* e = next_event_;
    next_event_ = e->next;
    HandleEvent(e);
    FreeEvent(e);
  }
  (this->*process_function_)(buffer_offset, sample_frames);
  sample_clock_ = end;
}

intptr_t MVModule_base::Dispatcher(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                   float opt) {
  switch (opcode) {
    case MOD_OPEN:
      Open();
      return 0;
    case MOD_CLOSE:
      Close();
      return 1;
    case MOD_SET_SAMPLE_RATE:
      SetSampleRate(opt);
      return 0;
    case MOD_SET_BLOCK_SIZE:
      SetBlockSize(static_cast<int>(value));
      return 0;
    case MOD_GET_UNIQUE_ID:
      return pointer != nullptr && GetUniqueId(static_cast<char*>(pointer)) ? 1 : 0;
    case MOD_GET_NAME:
      return pointer != nullptr && GetName(static_cast<char*>(pointer)) ? 1 : 0;
    case MOD_GET_PIN_PROPERTIES:
      return pointer != nullptr && GetPinProperties(index, static_cast<PinProperties*>(pointer))
                 ? 1
                 : 0;
    case MOD_ADD_EVENT: {
      const auto* record = static_cast<const MvEventRecord*>(pointer);
      // Run-function events carry a module's own record; one from outside
      // would make the module call through a foreign address.
      if (record == nullptr || record->event_type == UET_RUN_FUNCTION) return 0;
      // The fields are copied because the host's record is valid only during this call. An address
      // in parm2 or parm3 is copied as it is, not what it points to.
      AddEvent(NewEvent(record->time_stamp, record->event_type, record->parm1, record->parm2,
                        record->parm3));
      return 0;
    }
    case MOD_RESUME:
      Resume();
      return 0;
    case MOD_GET_MODULE_PROPERTIES:
      return pointer != nullptr && GetModuleProperties(static_cast<ModuleProperties*>(pointer)) ? 1
                                                                                                : 0;
    case MOD_IS_IDLE:
      return EventsPending() ? 0 : 1;
    default:
      return 0;
  }
}

intptr_t MVModule_base::StaticDispatcher(ModuleStruct* module, int32_t opcode, int32_t index,
                                         intptr_t value, void* pointer, float opt) {
  auto* object = static_cast<MVModule_base*>(module->object);
  const intptr_t result = object->Dispatcher(opcode, index, value, pointer, opt);
  // The object is deleted only after its Dispatcher has returned. The ModuleStruct lies inside it,
  // so the host must not use that pointer after MOD_CLOSE.
  if (opcode == MOD_CLOSE) {
    delete object;
    return 1;
  }
  return result;
}

void MVModule_base::StaticSubProcess(ModuleStruct* module, int32_t buffer_offset, int32_t frames) {
  static_cast<MVModule_base*>(module->object)->SubProcess(buffer_offset, frames);
}
