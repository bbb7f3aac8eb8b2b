// The binary interface between the plug-in and an add-on module library
// (.mvp). Both sides include this one header. A library exports `main`
// (host callback -> ModuleStruct*); the host drives each instance through
// the dispatcher and sub-process entries in the ModuleStruct, and the module
// calls back through the host callback with its own ModuleStruct first.
//
// On 64-bit Linux every field that holds an address, and the `value`
// argument and the result of the dispatcher and of the host callback, are
// pointer-sized; the fields keep their order. The static_asserts below pin
// every size and offset: a change here breaks every add-on built before it.
// Pure C layout, no allocation, no locks; every call runs on the host's
// engine thread (the audio thread) except the property and pin queries.
#pragma once

#include <cstddef>
#include <cstdint>

struct ModuleStruct;

// Dispatcher entry and host callback: (structure, opcode, index, value,
// pointer, option) -> result.
using MvDispatcherFn = intptr_t (*)(ModuleStruct* module, int32_t opcode, int32_t index,
                                    intptr_t value, void* pointer, float opt);
using MvHostCallbackFn = MvDispatcherFn;
// Sub-process entry: (structure, buffer offset, sample frames >= 1).
using MvSubProcessFn = void (*)(ModuleStruct* module, int32_t buffer_offset, int32_t frames);
// The library's export `main`: a new instance, or null.
using MvMainFn = ModuleStruct* (*)(MvHostCallbackFn host);

// 'MVP{' as a multi-character constant: in memory the bytes "{PVM".
constexpr int32_t kModuleMagic = 0x4D56507B;
constexpr int32_t kModuleInterfaceVersion = 1;

struct ModuleStruct {
  int32_t magic;  // kModuleMagic
  MvDispatcherFn dispatcher;
  int32_t reserved1[4];
  void* host_object;  // written by the host right after `main`
  int32_t reserved2;
  void* object;  // the module object behind the entries
  int32_t reserved3;
  int32_t version;  // kModuleInterfaceVersion
  MvSubProcessFn sub_process;
  int32_t reserved4[15];
};

// The newer entry `makeModule(index, kind, host callback, host object)`:
// kind 1 makes a DSP part (ModuleStruct2), kind 2 a GUI part
// (ModuleGuiStruct); null when it cannot.
constexpr int32_t kMakeDspPart = 1;
constexpr int32_t kMakeGuiPart = 2;
// 'MVPM': magic of a GUI part.
constexpr int32_t kGuiModuleMagic = 0x4D56504D;

struct MvEventLinked;
// Event entry of a DSP part made by makeModule: (module object, event).
using MvEventFn = void (*)(void* module_object, MvEventLinked* event);
// Sub-process entry of such a part: (module object, offset, frames).
using MvSubProcess2Fn = void (*)(void* module_object, int32_t buffer_offset, int32_t frames);
using MvMakeModuleFn = void* (*)(int32_t index, int32_t kind, MvHostCallbackFn host,
                                 void* host_object);
using MvGetModulePropertiesFn = int32_t (*)(int32_t index, struct ModuleProperties* properties);

struct ModuleStruct2 {
  int32_t magic;  // kModuleMagic
  int32_t reserved1;
  void* host_object;  // the fourth argument of makeModule
  void* object;       // first argument of the sub-process and event entries
  intptr_t reserved2;
  MvDispatcherFn dispatcher;  // called with this structure (as ModuleStruct*)
  MvSubProcess2Fn sub_process;
  MvEventFn event;
};

struct ModuleGuiStruct {
  int32_t magic;  // kGuiModuleMagic
  int32_t reserved;
  MvDispatcherFn dispatcher;
  void* host_object;  // the fourth argument of makeModule
};

// Drawing by a GUI part. GUI_PAINT's index is a paint handle (never 0,
// valid during that call only); this GUI host call with index = that
// handle answers the paint's cairo context (`cairo_t*`; 0 for any other
// handle). Its user space has the drawing area's top left corner at (0, 0)
// and is clipped to the area; whatever the part changes is put back after
// GUI_PAINT returns. A part that draws links cairo.
constexpr int32_t kGuiHostGetDrawContext = 21;

// Opcodes the module's dispatcher receives.
enum ModuleOpcode : int32_t {
  MOD_OPEN = 0,                // value 1
  MOD_CLOSE = 1,               // the library deletes the instance afterwards
  MOD_SET_SAMPLE_RATE = 2,     // opt = rate in Hz
  MOD_SET_BLOCK_SIZE = 3,      // value = sub-block size
  MOD_GET_UNIQUE_ID = 4,       // pointer = 100-byte buffer
  MOD_GET_NAME = 5,            // pointer = 100-byte buffer
  MOD_GET_PIN_PROPERTIES = 6,  // index = pin, pointer = zeroed PinProperties
  MOD_ADD_EVENT = 7,           // pointer = MvEventRecord, valid during the call
  MOD_RESUME = 8,
  MOD_GET_MODULE_PROPERTIES = 9,  // pointer = zeroed ModuleProperties
  MOD_IS_IDLE = 10,               // 1 when no event is pending
  MOD_GET_EXTRA_WORD = 11,
  MOD_GUI_DATA = 12,  // index = byte count, value = id word, pointer = bytes
};

// Opcodes of the host callback.
enum HostOpcode : int32_t {
  HOST_SET_PIN_STATE = 0,      // index = pin, value = state, pointer = clock
  HOST_IS_PIN_CONNECTED = 1,   // index = pin
  HOST_UPDATE_TEXT_INPUT = 2,  // index = text pin, value = the event's text address
  HOST_GET_SAMPLE_CLOCK = 3,
  HOST_SEND_MIDI = 4,  // index = MIDI out pin, value = message, pointer = clock
  HOST_GET_INPUT_COUNT = 5,
  HOST_GET_OUTPUT_COUNT = 6,
  HOST_GET_PIN_BUFFER = 7,  // index = audio pin
  HOST_GET_BLOCK_START_CLOCK = 8,
  HOST_GET_TIME_INFO = 9,  // value = VST time-info filter flags; answers the record's address
  HOST_SLEEP = 10,
  HOST_GET_VENDOR_TEXT = 11,  // pointer = 50-byte buffer
  HOST_GET_MASTER_STRUCT = 12,
  HOST_GET_NEXT_CLONE = 13,
  HOST_GET_PIN_COUNT = 14,
  HOST_CALL_VST_HOST = 15,  // pointer = MvVstHostCall; answers the VST host's answer
  // index = text pin, pointer = buffer of value bytes for the full path
  HOST_RESOLVE_FILE_NAME = 16,
  HOST_SEND_TO_GUI = 17,
  HOST_GET_HANDLE = 18,
  HOST_ADD_EVENT = 19,
  HOST_GET_SHARED_TABLE = 20,
  HOST_SET_TEXT_OUTPUT = 21,
  HOST_PROCESS_FUNCTION_CHANGED = 22,
  // pointer = buffer of value UTF-16 units holding a zero-terminated file
  // name; the full path replaces it (an index cannot hold an address here).
  HOST_RESOLVE_FILE_NAME_WIDE = 23,
  HOST_GET_VERSION = 24,
};

// The call that HOST_CALL_VST_HOST passes on to the outer VST host.
struct MvVstHostCall {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  void* pointer;
  float opt;
};

// Pin directions and data types (the engine's plug codes).
enum MvPinDirection : int32_t {
  MV_DR_IN = 0,
  MV_DR_OUT = 1,
  MV_DR_CONTAINER_IO = 2,
  MV_DR_PARAMETER = 3
};
enum MvPinDatatype : int32_t {
  MV_DT_ENUM = 0,    // int16_t variable
  MV_DT_TEXT = 1,    // char* variable, set by the host
  MV_DT_MIDI = 2,    // no variable
  MV_DT_DOUBLE = 3,  // double
  MV_DT_BOOL = 4,    // one byte 0/1
  MV_DT_AUDIO = 5,   // float* the host keeps pointing at the pin's buffer
  MV_DT_FLOAT = 6,   // float
};
constexpr int32_t kPinAutoDuplicate = 0x8;

// Pin states.
enum MvState : int32_t { MV_ST_STOP = 0, MV_ST_STATIC = 1, MV_ST_RUN = 2 };

struct PinProperties {
  void* variable_address;
  int32_t direction;
  int32_t datatype;
  const char* name;
  const char* default_value;
  const char* datatype_extra;  // enum list or range text
  int32_t flags;
  int32_t reserved;
};

struct ModuleProperties {
  const char* name;
  const char* id;  // null: not answered
  const char* about;
  int32_t flags;      // OR-ed into the DSP object's flags
  int32_t gui_flags;  // non-zero: replaces the registry type flags
  int32_t extra;
};

// Event types. The engine has the same names and values for its own events,
// so the interface keeps them in a namespace; module code gets them through
// MVModule_base.h.
namespace mvsdk {
enum MvEventType : int32_t {
  UET_STAT_CHANGE = 0,  // parm1 state, parm2 value, parm3 pin index
  UET_SUSPEND = 1,
  UET_MIDI = 2,          // parm1 packed message, parm2 MIDI input index (low 16 bits)
  UET_RUN_FUNCTION = 3,  // parm3 the module's own RunFunctionCall
  UET_IO_FUNC = 4,
  UET_UI_NOTIFY = 5,
  UET_PROG_CHANGE = 6,
};
}  // namespace mvsdk

// The event handed over with MOD_ADD_EVENT (and read by HOST_ADD_EVENT).
// parm2 and parm3 are pointer-sized: they may carry a text or record address.
struct MvEventRecord {
  uint32_t time_stamp;
  int32_t event_type;
  int32_t parm1;
  intptr_t parm2;
  intptr_t parm3;
};

// The event record handed to a makeModule part's event entry: the record
// and a link (null).
struct MvEventLinked {
  MvEventRecord record;
  MvEventLinked* next;
};

static_assert(sizeof(void*) == 8, "the add-on interface is laid out for 64-bit");
static_assert(offsetof(ModuleStruct2, magic) == 0);
static_assert(offsetof(ModuleStruct2, host_object) == 8);
static_assert(offsetof(ModuleStruct2, object) == 16);
static_assert(offsetof(ModuleStruct2, dispatcher) == 32);
static_assert(offsetof(ModuleStruct2, sub_process) == 40);
static_assert(offsetof(ModuleStruct2, event) == 48);
static_assert(sizeof(ModuleStruct2) == 56);
static_assert(offsetof(ModuleGuiStruct, dispatcher) == 8);
static_assert(offsetof(ModuleGuiStruct, host_object) == 16);
static_assert(sizeof(ModuleGuiStruct) == 24);
static_assert(offsetof(MvEventLinked, next) == 32);
static_assert(sizeof(MvEventLinked) == 40);
static_assert(offsetof(ModuleStruct, magic) == 0);
static_assert(offsetof(ModuleStruct, dispatcher) == 8);
static_assert(offsetof(ModuleStruct, reserved1) == 16);
static_assert(offsetof(ModuleStruct, host_object) == 32);
static_assert(offsetof(ModuleStruct, reserved2) == 40);
static_assert(offsetof(ModuleStruct, object) == 48);
static_assert(offsetof(ModuleStruct, reserved3) == 56);
static_assert(offsetof(ModuleStruct, version) == 60);
static_assert(offsetof(ModuleStruct, sub_process) == 64);
static_assert(offsetof(ModuleStruct, reserved4) == 72);
static_assert(sizeof(ModuleStruct) == 136);
static_assert(offsetof(PinProperties, variable_address) == 0);
static_assert(offsetof(PinProperties, direction) == 8);
static_assert(offsetof(PinProperties, datatype) == 12);
static_assert(offsetof(PinProperties, name) == 16);
static_assert(offsetof(PinProperties, default_value) == 24);
static_assert(offsetof(PinProperties, datatype_extra) == 32);
static_assert(offsetof(PinProperties, flags) == 40);
static_assert(offsetof(PinProperties, reserved) == 44);
static_assert(sizeof(PinProperties) == 48);
static_assert(offsetof(ModuleProperties, name) == 0);
static_assert(offsetof(ModuleProperties, id) == 8);
static_assert(offsetof(ModuleProperties, about) == 16);
static_assert(offsetof(ModuleProperties, flags) == 24);
static_assert(offsetof(ModuleProperties, gui_flags) == 28);
static_assert(offsetof(ModuleProperties, extra) == 32);
static_assert(sizeof(ModuleProperties) == 40);
static_assert(offsetof(MvVstHostCall, index) == 4);
static_assert(offsetof(MvVstHostCall, value) == 8);
static_assert(offsetof(MvVstHostCall, pointer) == 16);
static_assert(offsetof(MvVstHostCall, opt) == 24);
static_assert(sizeof(MvVstHostCall) == 32);
static_assert(offsetof(MvEventRecord, time_stamp) == 0);
static_assert(offsetof(MvEventRecord, event_type) == 4);
static_assert(offsetof(MvEventRecord, parm1) == 8);
static_assert(offsetof(MvEventRecord, parm2) == 16);
static_assert(offsetof(MvEventRecord, parm3) == 24);
static_assert(sizeof(MvEventRecord) == 32);
