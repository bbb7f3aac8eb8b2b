// Plugs, connectors, sample blocks and input arrays.
#include "engine/uplug.h"

#include "engine/queues/midi_event_ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engine/audio_master.h"
#include "engine/ug_base.h"

const char* GetStatString(int32_t state) {
  switch (state) {
    case ST_STOP:
      return "ST_STOP";
    case ST_STATIC:
      return "ST_STATIC";
    case ST_RUN:
      return "ST_RUN";
    default:
      return "GetStatString ERROR";
  }
}

// ---- USampBlock

USampBlock::USampBlock(int sub_block_size) : size_(sub_block_size) {
  // The eight spare floats take 32 bytes; adding 63 and masking rounds up to a multiple of 64, as
  // the alignment given to aligned_alloc asks of the size. For 64 samples, 256 + 32 = 288 becomes
  // 320 bytes.
  const size_t bytes = (static_cast<size_t>(sub_block_size) * 4 + 32 + 63) & ~size_t{63};
  data_ = static_cast<float*>(std::aligned_alloc(64, bytes));
  if (!data_) throw std::bad_alloc();
  std::memset(data_, 0, bytes);
}

USampBlock::~USampBlock() { std::free(data_); }

// Nothing is clamped here: the caller keeps start + count within the block and its spare samples.
void USampBlock::SetRange(int start, int count, float value) {
  std::fill(data_ + start, data_ + start + count, value);
}

void USampBlock::Add(const USampBlock& other) {
  const int n = std::min(size_, other.size_);
  for (int i = 0; i < n; ++i) data_[i] += other.data_[i];
}

// ---- connector

connector::connector(UPlug* out, UPlug* in) : output(out), input(in) {
  // Both ends must exist. They hold plain pointers to the connector, and its destructor takes it
  // off both lists, so deleting it is enough to unwire it.
  output->connections_.push_back(this);
  input->connections_.push_back(this);
}

connector::~connector() { Disconnect(); }

void connector::Disconnect() {
  // The input end goes first: an input array finds its entry by the source.
  UPlug* out = output;
  UPlug* in = input;
  if (in) in->RemoveConnector(this);
  if (out) out->RemoveConnector(this);
  output = input = nullptr;
}

// ---- BaseInputArray

void BaseInputArray::SetInputState(const connector* c, state_type s) {
  // The source's value pointer is the key, so it has to be the one the array knows the source by.
  // A source wired in twice matches two entries, and both take the state.
  const void* id = c->output ? c->output->Value() : nullptr;
  for (int i = InputCount() - 1; i >= 0; --i)
    if (GetInputId(i) == id) states_[i] = s;
}

// ---- midi_output

void midi_output::Send(int64_t time, uint32_t message) const {
  // A record whose plug field is not set sends nothing; AllocateValue makes them that way.
  if (!plug) return;
  for (connector* c : plug->Connections()) {
    if (c->output != plug || !c->input) continue;
    auto* in = static_cast<midi_input*>(c->input->Value());
    if (!in) continue;
    if (MidiChannelFilterPasses(static_cast<int16_t>(in->channel), static_cast<int32_t>(message)))
      c->input->UG()->ReceiveMidi(time, message, in);
  }
}

// ---- UPlug

UPlug::UPlug(ug_base* owner, const InterfaceObject& d)
    : owner_(owner),
      value_(d.GetVariable()),
      buffer_member_(d.GetBufferMember()),
      direction_(d.GetDirection()),
      data_type_(d.GetDataType()) {
  const uint32_t f = d.GetFlags();
  if (!(f & IO_NO_VOICE)) flags_ |= PF_CARRIES_VOICE;
  if (f & IO_INPUT_ARRAY) flags_ |= PF_INPUT_ARRAY;
  if (f & (IO_PARAMETER | IO_PARAMETER2)) flags_ |= PF_PARAMETER;
}

UPlug::UPlug(ug_base* owner, int32_t direction, int32_t data_type)
    : owner_(owner), direction_(direction), data_type_(data_type) {}

// The clone starts without a value or buffer member and needs AllocateValue. The ownership flag
// must not come along: an audio output that carried it would look as if it had its block already
// and be left with a null value.
UPlug::UPlug(ug_base* owner, const UPlug& model)
    : owner_(owner),
      direction_(model.direction_),
      data_type_(model.data_type_),
      flags_(model.flags_ & ~PF_OWNS_VALUE) {}

UPlug::~UPlug() {
  // Comes before the value is freed, because input arrays at the other end find this source by its
  // value pointer and audio inputs drop their block pointer as they are unwired.
  DisconnectAll();
  if (flags_ & PF_OWNS_VALUE) {
    switch (data_type_) {
      case DT_TEXT:
        delete static_cast<std::string*>(value_);
        break;
      case DT_DOUBLE:
        delete static_cast<double*>(value_);
        break;
      case DT_FSAMPLE:
        delete static_cast<USampBlock*>(value_);
        break;
      case DT_MIDI:
        if (direction_ == DR_OUT)
          delete static_cast<midi_output*>(value_);
        else
          delete static_cast<midi_input*>(value_);
        break;
      default:
        break;
    }
  }
}

void UPlug::AllocateValue() {
  switch (data_type_) {
    case DT_FSAMPLE:
      if (IsInputArray()) break;  // the module points the value at its array
      if (direction_ == DR_OUT) {
        if (flags_ & PF_OWNS_VALUE) break;
        // The block size is fixed here, so the owner needs its audio master by now; without one
        // the default size is used.
        MvAudioMaster* m = owner_ ? owner_->AudioMaster() : nullptr;
        value_ = new USampBlock(m ? m->SubBlockSize() : MvAudioMaster::kDefaultSubBlockSize);
        flags_ |= PF_OWNS_VALUE;
      } else {
        // One indirection more than an output has: value_ is the address of a block pointer, which
        // GetSampleBlock follows. The pointer is null while no block is assigned.
        value_ = &own_.p;
      }
      break;
    case DT_TEXT:
      // A variable bound through the descriptor is kept and stays the module's. Only storage made
      // here gets PF_OWNS_VALUE, which tells the destructor to free it by data type.
      if (!value_) {
        value_ = new std::string();
        flags_ |= PF_OWNS_VALUE;
      }
      break;
    case DT_DOUBLE:
      if (!value_) {
        value_ = new double(0.0);
        flags_ |= PF_OWNS_VALUE;
      }
      break;
    case DT_MIDI:
      if (!value_) {
        if (direction_ == DR_OUT)
          value_ = new midi_output{};
        else
          value_ = new midi_input{};
        flags_ |= PF_OWNS_VALUE;
      }
      break;
    default:  // enum, bool, float
      // The storage is part of the plug, so PF_OWNS_VALUE stays off and nothing is freed.
      if (!value_) value_ = &own_;
      break;
  }
}

USampBlock* UPlug::GetSampleBlock() const {
  if (data_type_ != DT_FSAMPLE || IsInputArray() || !value_) return nullptr;
  if (direction_ == DR_OUT) return static_cast<USampBlock*>(value_);
  return *static_cast<USampBlock* const*>(value_);
}

float* UPlug::GetSamplePtr() const {
  USampBlock* b = GetSampleBlock();
  return b ? b->GetBlock() : nullptr;
}

float UPlug::GetSampleAtClock() const {
  const float* p = GetSamplePtr();
  if (!p) return 0.0f;
  return p[owner_->BlockPosition()];
}

// A linear search that throws for a plug not yet added to its owner.
int UPlug::GetIndex() const {
  for (int i = 0; i < owner_->PlugCount(); ++i)
    if (owner_->GetPlug(i) == this) return i;
  throw std::out_of_range("plug not found in its module");
}

bool UPlug::HasRealConnection() const {
  if (connections_.empty()) return false;
  // Outputs and parameter plugs count any connector. An input is judged by its first connector
  // alone, and one coming from an I/O module does not count.
  if (direction_ != DR_IN) return true;
  const connector* c = connections_.front();
  return !(c->output && (c->output->UG()->Flags() & UGF_IO_MOD));
}

void UPlug::WakeConnected() const {
  for (connector* c : connections_)
    if (c->output == this && c->input) c->input->UG()->Wake();
}

int32_t UPlug::GetValueWord() const {
  if (!value_) return 0;
  switch (data_type_) {
    case DT_ENUM:
      return *static_cast<const int16_t*>(value_);
    case DT_BOOL:
      return *static_cast<const bool*>(value_) ? 1 : 0;
    // The bit pattern, not a conversion: 1.0f gives 0x3F800000.
    case DT_FLOAT: {
      int32_t bits;
      std::memcpy(&bits, value_, 4);
      return bits;
    }
    default:
      return 0;
  }
}

void UPlug::CopyValueFrom(const UPlug& source) {
  // The switch below goes by the source's type and casts both pointers to it, so the two plugs
  // must share one type. Audio and MIDI plugs copy nothing.
  if (!value_ || !source.value_ || IsInputArray() || source.IsInputArray()) return;
  switch (source.data_type_) {
    case DT_ENUM:
      *static_cast<int16_t*>(value_) = *static_cast<const int16_t*>(source.value_);
      break;
    case DT_TEXT:
      *static_cast<std::string*>(value_) = *static_cast<const std::string*>(source.value_);
      break;
    case DT_DOUBLE:
      *static_cast<double*>(value_) = *static_cast<const double*>(source.value_);
      break;
    case DT_BOOL:
      *static_cast<bool*>(value_) = *static_cast<const bool*>(source.value_);
      break;
    case DT_FLOAT:
      *static_cast<float*>(value_) = *static_cast<const float*>(source.value_);
      break;
    default:
      break;
  }
}

// Repeats of ST_RUN and ST_STOP are dropped here. ST_STATIC may repeat, since each one can
// announce a new value.
void UPlug::TransmitState(int64_t time, state_type state) {
  if (state == state_ && state != ST_STATIC) return;
  // A second static announcement of one audio output at one sample is dropped.
  if (time == last_static_time_ && data_type_ == DT_FSAMPLE && state == ST_STATIC &&
      state_ < ST_RUN)
    return;
  state_ = state;
  for (size_t i = 0; i < connections_.size(); ++i) {
    connector* c = connections_[i];
    if (c->output == this && c->input) c->input->UG()->ReceivePlugState(time, c, state);
  }
  // A static change is an instant rather than a lasting state. Falling back to ST_STOP means a
  // following ST_STOP is dropped as a repeat, while ST_STATIC at a later sample goes out.
  if (state == ST_STATIC) {
    last_static_time_ = time;
    state_ = ST_STOP;
  } else {
    last_static_time_ = 0;
  }
}

void UPlug::RemoveConnector(connector* c) {
  auto it = std::find(connections_.begin(), connections_.end(), c);
  if (it == connections_.end()) return;
  connections_.erase(it);
  // An output only forgets the connector; the rest is cleanup for the receiving end.
  if (c->input != this) return;
  if (IsInputArray() && data_type_ != DT_MIDI && value_) InputArray()->RemoveInput(c);
  // State events still queued for this connector must go too, or they would be applied through a
  // pointer to a deleted connector.
  owner_->RemoveStateEvents(c);
  // With its last source gone, an audio input reads as having no block instead of keeping the
  // address of a block its former source may free.
  if (data_type_ == DT_FSAMPLE && !IsInputArray() && value_ && connections_.empty())
    own_.p = nullptr;
}

void UPlug::DisconnectAll() {
  while (!connections_.empty()) delete connections_.back();
}

// Moves each connector to the proxy, front first so their order is kept. The connector is deleted
// before the new one is made, which shortens the list and ends the loop. Without a proxy the plug
// is merely disconnected.
void UPlug::ReconnectAround() {
  while (!connections_.empty()) {
    connector* c = connections_.front();
    const bool we_are_output = c->output == this;
    UPlug* other = we_are_output ? c->input : c->output;
    delete c;
    if (!proxy_ || !other) continue;
    if (we_are_output)
      owner_->Connect(proxy_, other);
    else
      owner_->Connect(other, proxy_);
  }
}

void UPlug::SetValueFromText(const char* text) {
  // Null counts as empty text, which the number parsers read as 0 and which clears a text value.
  if (!text) text = "";
  switch (data_type_) {
    case DT_ENUM:
      if (value_)
        *static_cast<int16_t*>(value_) = static_cast<int16_t>(std::strtol(text, nullptr, 10));
      break;
    case DT_TEXT:
      if (value_) *static_cast<std::string*>(value_) = text;
      break;
    case DT_DOUBLE:
      if (value_) *static_cast<double*>(value_) = std::strtod(text, nullptr);
      break;
    case DT_BOOL:
      if (value_) *static_cast<bool*>(value_) = std::strtol(text, nullptr, 10) != 0;
      break;
    case DT_FLOAT:
      if (value_) *static_cast<float*>(value_) = static_cast<float>(std::strtod(text, nullptr));
      break;
    case DT_FSAMPLE:
      if (USampBlock* b = GetSampleBlock())  // document volts: 10 V is 1.0
        b->SetAll(static_cast<float>(std::strtod(text, nullptr) * 0.1));
      break;
    default:
      break;
  }
}

void UPlug::SetTextValue(const char* text) {
  if (data_type_ == DT_MIDI) return;
  if (direction_ == DR_IN || direction_ == DR_PARAMETER) {
    // A plug with an I/O partner hands the text on to the partner's proxy, so the value is set at
    // the plug that stands in for it.
    if (io_partner_ && io_partner_->proxy_) {
      io_partner_->proxy_->SetTextValue(text);
      return;
    }
    // The value lives in the source, so that is where the text goes. A later call for an input
    // given its own source below also lands here and reuses that source.
    if (IsConnected()) {
      UPlug* source = connections_.front()->output;
      source->SetValueFromText(text);
      source->SetFlag(PF_VALUE_FROM_TEXT);
      source->UG()->SendNotify(ug_base::kNotifyTextValues, 0);
      return;
    }
    // An unconnected plug gets a source made for it, on the parameter setter or on the I/O module.
    // Without a container or such a module the text is dropped.
    DspContainer* c = owner_->Container();
    ug_base* holder = nullptr;
    if (c) holder = direction_ == DR_PARAMETER ? c->GetPatchParamSetter() : c->GetIoModule();
    if (!holder) return;
    auto* source = new UPlug(holder, DR_OUT, data_type_);
    if (direction_ == DR_PARAMETER) source->SetFlag(PF_PARAMETER);
    holder->AddPlug(source);
    // Storage comes first: SetValueFromText skips a plug that has none, and the value would be
    // lost.
    source->AllocateValue();
    source->SetValueFromText(text);
    source->SetFlag(PF_VALUE_FROM_TEXT);
    owner_->Connect(source, this);
    return;
  }
  if (direction_ == DR_OUT && data_type_ == DT_FSAMPLE) {
    SetValueFromText(text);
    SetFlag(PF_VALUE_FROM_TEXT);
    owner_->SendNotify(ug_base::kNotifyTextValues, 0);
  }
}
