// MVModule_base: the module side of the add-on interface, compiled into
// every add-on library. It owns the ModuleStruct the host drives, turns
// dispatcher opcodes into virtual calls, binds module variables to pins
// (MVPin), keeps a time-ordered list of MvEvents and cuts every processing
// slice at their time stamps. A module writes a constructor, its property
// and pin descriptions, OnPlugStateChange and its process routines.
//
// Two revisions are built from this source: the current one (mv_sdk) and the
// older one (mv_sdk_r1, MV_SDK_OLDER_REVISION), which binds pins past the
// declared ones to the last declared pin's variable and keeps no inline
// storage in MVPin.
//
// Single-threaded: everything runs inside dispatcher and sub-process calls
// on the host's engine thread. Handled events go to a free list, so after
// the first events the audio thread allocates nothing.
#pragma once

#include <cstdint>
#include <new>

#include "mv_sdk/mv_module_interface.h"

using mvsdk::UET_IO_FUNC;
using mvsdk::UET_MIDI;
using mvsdk::UET_PROG_CHANGE;
using mvsdk::UET_RUN_FUNCTION;
using mvsdk::UET_STAT_CHANGE;
using mvsdk::UET_SUSPEND;
using mvsdk::UET_UI_NOTIFY;

class MVModule_base;

// One pending event: the host's record plus the list link.
struct MvEvent {
  MvEvent(uint32_t time, int32_t type, int32_t p1, intptr_t p2, intptr_t p3)
      : time_stamp(time), event_type(type), parm1(p1), parm2(p2), parm3(p3) {}
  uint32_t time_stamp;
  int32_t event_type;
  int32_t parm1;
  intptr_t parm2;
  intptr_t parm3;
  MvEvent* next = nullptr;
};

// A member routine queued as a UET_RUN_FUNCTION event.
struct RunFunctionCall {
  using routine = void (MVModule_base::*)();
  MVModule_base* module;
  routine function;
};

class MVPin {
 public:
  virtual ~MVPin() = default;

  void Init(MVModule_base* module, int index, int datatype, void* variable_address);
  // A status change from the host: stores the value by datatype, tells the
  // module, and turns a static change back into ST_STOP afterwards.
  void OnStatusChange(int32_t state, intptr_t value);
  void TransmitState(uint32_t clock, int32_t state);
  void TransmitMidi(uint32_t clock, int32_t message);
  bool IsConnected();
  // The audio value at the module's current clock.
  float Value();

  int32_t Status() const { return status_; }
  int32_t Datatype() const { return datatype_; }
  int Index() const { return index_; }
  void* VariableAddress() const { return variable_address_; }
  MVModule_base* Module() const { return module_; }

 private:
  void* variable_address_ = nullptr;
  MVModule_base* module_ = nullptr;
  int index_ = 0;
  int32_t status_ = MV_ST_STOP;
  int32_t datatype_ = MV_DT_AUDIO;
#ifndef MV_SDK_OLDER_REVISION
  // The variable of a pin declared without one (enum, bool, float, or the
  // float* of an audio pin).
  union {
    int16_t as_enum;
    uint8_t as_bool;
    float as_float;
    float* as_buffer;
  } inline_ = {};
#endif
};

class MVModule_base {
 public:
  using process_routine = void (MVModule_base::*)(int buffer_offset, int sample_frames);

  explicit MVModule_base(MvHostCallbackFn host);

  // Slot order matters only inside one library; it follows the interface's
  // description of the base.
  virtual void OnPlugStateChange(MVPin* /*pin*/) {}
  virtual ~MVModule_base();
  virtual void SubProcess(int buffer_offset, int sample_frames);
  virtual intptr_t Dispatcher(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                              float opt);
  virtual void Open();
  virtual void Close() {}
  virtual void Reserved() {}
  virtual void SetSampleRate(float rate) { sample_rate_ = rate; }
  virtual void SetBlockSize(int size) { block_size_ = size; }
  virtual float SampleRate() { return sample_rate_; }
  virtual int BlockSize() { return block_size_; }
  virtual void HandleEvent(MvEvent* e);
  virtual bool GetModuleProperties(ModuleProperties* /*properties*/) { return false; }
  virtual bool GetPinProperties(int /*index*/, PinProperties* /*properties*/) { return false; }
  virtual bool GetName(char* /*text*/) { return false; }
  virtual bool GetUniqueId(char* /*text*/) { return false; }
  virtual void Resume();
  virtual void OnMidiData(uint32_t /*time*/, int32_t /*message*/, int16_t /*input*/) {}

  uint32_t SampleClock() const { return sample_clock_; }
  void SetSampleClock(uint32_t clock) { sample_clock_ = clock; }
  void SetProcessFunction(process_routine routine) { process_function_ = routine; }
  template <class T>
  void SetProcessFunction(void (T::*routine)(int, int)) {
    process_function_ = static_cast<process_routine>(routine);
  }
  bool EventsPending() const { return next_event_ != nullptr; }
  MVPin* GetPin(int i) { return &m_pins[i]; }
  int PinCount() const { return pin_count_; }
  intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr,
                    float opt = 0.0f);
  bool QueryPinProperties(int i, PinProperties* properties);
  void AddEvent(MvEvent* e);
  void QueueRunFunction(uint32_t clock, RunFunctionCall::routine routine);
  template <class T>
  void QueueRunFunction(uint32_t clock, void (T::*routine)()) {
    QueueRunFunction(clock, static_cast<RunFunctionCall::routine>(routine));
  }
  ModuleStruct* GetModuleStruct() { return &module_struct_; }

  void ProcessIdle(int, int) {}

  // The two entries stored in the ModuleStruct.
  static intptr_t StaticDispatcher(ModuleStruct* module, int32_t opcode, int32_t index,
                                   intptr_t value, void* pointer, float opt);
  static void StaticSubProcess(ModuleStruct* module, int32_t buffer_offset, int32_t frames);

 protected:
  MVPin* m_pins = nullptr;

 private:
  MvEvent* NewEvent(uint32_t time, int32_t type, int32_t p1, intptr_t p2, intptr_t p3);
  void FreeEvent(MvEvent* e);

  MvHostCallbackFn host_;
  ModuleStruct module_struct_{};
  float sample_rate_ = 44100.0f;
  int block_size_ = 1024;
  int pin_count_ = 0;
  uint32_t sample_clock_ = 0;
  process_routine process_function_ = &MVModule_base::ProcessIdle;
  MvEvent* next_event_ = nullptr;
  MvEvent* free_events_ = nullptr;
};

// Defines the library's export `main`, making one `ModuleClass` per call.
// `main` with this signature cannot be declared in C++; the entry gets
// another name and the symbol `main` through an asm label. No exception
// leaves the library: a constructor that throws gives null.
#define MV_ADDON_MAIN(ModuleClass)                                               \
  extern "C" __attribute__((visibility("default"))) ModuleStruct* mv_addon_main( \
      MvHostCallbackFn host) __asm__("main");                                    \
  ModuleStruct* mv_addon_main(MvHostCallbackFn host) {                           \
    try {                                                                        \
      MVModule_base* module = new ModuleClass(host);                             \
      return module->GetModuleStruct();                                          \
    } catch (...) {                                                              \
      return nullptr;                                                            \
    }                                                                            \
  }
