// DSP plugs and connections. A UPlug belongs to one module, has a direction
// and a data type, is bound to a member of its module (or keeps its value
// itself) and lists its connectors. Audio flows through sample blocks that an
// output owns and its inputs read through one pointer; every other type is
// copied into the receiving module's variable when it changes, announced by a
// plug state that travels as a timed event.
// Built and connected while the engine is stopped; used on the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface_object.h"

class ug_base;
class UPlug;

enum state_type : int32_t { ST_STOP = 0, ST_STATIC = 1, ST_RUN = 2 };
const char* GetStatString(int32_t state);

// Plug flags.
enum : uint32_t {
  PF_CARRIES_VOICE = 0x2,
  PF_FROM_NOTE_SOURCE = 0x4,
  PF_INPUT_ARRAY = 0x10,
  PF_VALUE_FROM_TEXT = 0x20,
  PF_OWNS_VALUE = 0x40,
  PF_PARAMETER = 0x80,
};

// One sub-block of samples plus eight spare ones (routines may write one
// sample past the end), on whole cache lines so that a run touches the fewest.
class USampBlock {
 public:
  explicit USampBlock(int sub_block_size);
  ~USampBlock();
  USampBlock(const USampBlock&) = delete;
  USampBlock& operator=(const USampBlock&) = delete;

  float* GetBlock() const { return data_; }
  int Size() const { return size_; }
  float GetAt(int i) const { return data_[i]; }
  void SetRange(int start, int count, float value);
  void SetAll(float value) { SetRange(0, size_, value); }
  void Clear() { SetAll(0.0f); }
  void Add(const USampBlock& other);

 private:
  float* data_;
  int size_;
};

struct connector {
  connector(UPlug* output, UPlug* input);  // appends itself to both ends
  ~connector();                            // disconnects
  void Disconnect();

  UPlug* output = nullptr;
  UPlug* input = nullptr;
};

// Base of the variable input arrays (adders, logic modules): one state per
// connected source.
class BaseInputArray {
 public:
  virtual const void* GetInputId(int index) const = 0;  // the source plug's value pointer
  virtual void RemoveInput(const connector* c) = 0;
  virtual void AddInput(UPlug* source) = 0;
  virtual ~BaseInputArray() = default;

  void AddInputState() { states_.push_back(ST_STOP); }
  void SetInputState(const connector* c, state_type s);
  int InputCount() const { return static_cast<int>(states_.size()); }
  state_type GetInputState(int i) const { return states_.at(i); }

 protected:
  std::vector<state_type> states_;
};

// MIDI input record bound to a MIDI input plug; channel -1 takes all.
struct midi_input {
  UPlug* plug = nullptr;
  int channel = -1;
};

// MIDI output record bound to a MIDI output plug.
struct midi_output {
  UPlug* plug = nullptr;
  // Packed message: status | data1 << 8 | data2 << 16. Delivered to every
  // connected input whose channel filter passes it, as a timed event.
  void Send(int64_t time, uint32_t message) const;
};

class UPlug {
 public:
  UPlug(ug_base* owner, const InterfaceObject& descriptor);
  UPlug(ug_base* owner, int32_t direction, int32_t data_type);
  UPlug(ug_base* owner, const UPlug& model);  // clone: direction, type, flags
  ~UPlug();
  UPlug(const UPlug&) = delete;
  UPlug& operator=(const UPlug&) = delete;

  void AllocateValue();

  ug_base* UG() const { return owner_; }
  int32_t Direction() const { return direction_; }
  int32_t DataType() const { return data_type_; }
  uint32_t Flags() const { return flags_; }
  void SetFlag(uint32_t f) { flags_ |= f; }
  void ClearFlag(uint32_t f) { flags_ &= ~f; }
  void* Value() const { return value_; }
  void SetValuePtr(void* v) { value_ = v; }
  float** BufferMember() const { return buffer_member_; }
  void SetBufferMember(float** b) { buffer_member_ = b; }
  state_type State() const { return state_; }
  void SetState(state_type s) { state_ = s; }
  int64_t LastStaticTime() const { return last_static_time_; }
  UPlug* Proxy() const { return proxy_; }
  void SetProxy(UPlug* p) { proxy_ = p; }
  UPlug* GetIoPlug() const { return io_partner_; }
  void SetIoPlug(UPlug* p) { io_partner_ = p; }
  const std::vector<connector*>& Connections() const { return connections_; }

  USampBlock* GetSampleBlock() const;
  float* GetSamplePtr() const;
  float GetSampleAtClock() const;
  bool IsConnected() const { return !connections_.empty(); }
  bool IsInputArray() const { return (flags_ & PF_INPUT_ARRAY) != 0; }
  BaseInputArray* InputArray() const { return static_cast<BaseInputArray*>(value_); }
  int GetIndex() const;
  bool HasRealConnection() const;
  void WakeConnected() const;

  // Value by data type, for announcing it with a state event: short widened,
  // bool as 0/1, float bits; 0 for the other types.
  int32_t GetValueWord() const;
  // Copies the value of another plug of the same type into this plug's variable.
  void CopyValueFrom(const UPlug& source);
  const std::string* TextValue() const { return static_cast<const std::string*>(value_); }

  void TransmitState(int64_t time, state_type state);
  void RemoveConnector(connector* c);
  void DisconnectAll();
  void ReconnectAround();
  void SetValueFromText(const char* text);
  void SetTextValue(const char* text);

 private:
  friend struct connector;
  ug_base* owner_;
  void* value_ = nullptr;
  float** buffer_member_ = nullptr;
  int32_t direction_;
  int32_t data_type_;
  UPlug* io_partner_ = nullptr;
  uint32_t flags_ = 0;
  UPlug* proxy_ = nullptr;
  std::vector<connector*> connections_;
  // Zeroed whole through its widest member: an unconnected audio input
  // reads a null block pointer here (`own_{}` zeroes only `s`).
  union {
    int16_t s;
    bool b;
    float f;
    void* p;
  } own_{.p = nullptr};
  state_type state_ = ST_STOP;
  int64_t last_static_time_ = -1;
};
