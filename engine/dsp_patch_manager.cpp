// Patch-parameter twins, their manager and the table of their types.
#include "engine/dsp_patch_manager.h"

#include "engine/persistent_types.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "engine/queues/msg_queue.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "platform/mfc/text_encoding.h"

namespace {
// Normalised values from outside (controllers, host) are held to 0..1.
float Bounded(float x) {
  if (!(x >= 0.0f)) return 0.0f;  // NaN too
  return x > 1.0f ? 1.0f : x;
}

DspPatchContainer* PatchServices(DspContainer* c) { return dynamic_cast<DspPatchContainer*>(c); }
}  // namespace

// ---- dsp_patch_parameter_base

dsp_patch_parameter_base::~dsp_patch_parameter_base() {
  if (MvAudioMaster* m = Master()) m->UnregisterTarget(this);
}

MvAudioMaster* dsp_patch_parameter_base::Master() const {
  return manager_ ? manager_->AudioMaster() : nullptr;
}

// Reads a creation message in its fixed order: own handle, module handle, plug index, controller,
// value, metadata. SetManager must have been called before, since registering the handle and
// filing the controller both go through manager_.
void dsp_patch_parameter_base::Init(ui_msg_stream* stream) {
  const uint32_t handle = stream->ReadUInt32();
  module_handle_ = stream->ReadUInt32();
  const int32_t plug_index = stream->ReadInt32();
  const int32_t controller = stream->ReadInt32();
  ReadValue(stream);
  ReadMetaData(stream);
  MvAudioMaster* master = Master();
  if (master && !stream->Failed()) master->RegisterTarget(this, handle);
  controller_id_ = controller;
  if (manager_) manager_->SetMidiController(this, controller);

  auto* module = master ? dynamic_cast<ug_base*>(master->FindTarget(module_handle_)) : nullptr;
  plug_ = module ? module->FindParameterPlug(plug_index) : nullptr;
  // The module must be registered before its parameter arrives. Without a plug the parameter keeps
  // its value but passes nothing on, because SendValueToModule returns on a null plug_.
  if (!plug_) return;
  patch_services_ = PatchServices(plug_->UG()->PatchContainer());
  // An output plug is a source of values, so the container is asked to watch it. Any other plug is
  // given the initial value now, flagged as a program change.
  if (plug_->Direction() == DR_OUT) {
    if (DspPatchContainer* c = PatchServices(module->Container())) c->WatchPatchParameter(this);
  } else {
    SendValueToModule(true);
  }
}

void dsp_patch_parameter_base::OnMessage(uint32_t id, ui_msg_stream* stream) {
  if (id == kMsgPatchParamChange) {
    // The layout is the one SendValueToGui writes: one byte, then the value. If the value cannot
    // be read, value_ keeps its old content and that is what goes to the module.
    const bool flag = stream->ReadByte() != 0;
    ReadValue(stream);
    SendValueToModule(flag);
  } else if (id == kMsgControllerId) {
    const int32_t controller = stream->ReadInt32();
    if (stream->Failed()) return;
    controller_id_ = controller;
    if (manager_) manager_->SetMidiController(this, controller);
  } else if (id == kMsgMetaData) {
    ReadMetaData(stream);
  }
}

void dsp_patch_parameter_base::PostValueToModule(int64_t time) {
  if (!plug_ || plug_->Connections().empty()) return;
  const connector* c = plug_->Connections().front();
  // The event is addressed to the output plug at the far end of the first connection and queued on
  // that plug's module, not on the module that owns plug_.
  UPlug* source = c->output;
  if (!source || c->input != plug_) return;
  int32_t number = 0;
  void* text = nullptr;
  GetValueRaw(number, text);
  ug_base* m = source->UG();
  // A text buffer made by GetValueRaw leaves with the event; nothing here frees it.
  m->AddEvent(m->MakeEvent(time, UET_SET_PLUG_VALUE, 0, number, source, text), true);
}

void dsp_patch_parameter_base::SendValueToModule(bool from_program_change) {
  if (!plug_ || plug_->Direction() == DR_OUT) return;
  if (!plug_->Connections().empty()) {
    const connector* c = plug_->Connections().front();
    if (c->output && c->input == plug_) {
      ug_base* sender = c->output->UG();
      // Waking comes before the clock is read, so that the event carries the sender's time after
      // waking.
      sender->Wake();
      PostValueToModule(sender->SampleClock());
    }
  }
  const float x = GetNormalised();
  // A negative position is not reported as automation. The float type never gives one, as Bounded
  // holds it to 0..1.
  if (x < 0.0f) return;
  if (patch_services_)
    patch_services_->SendAutomationParameter(x, controller_id_, from_program_change);
}

void dsp_patch_parameter_base::SendValueToGui(bool from_host) {
  MvAudioMaster* m = Master();
  lock_free_fifo* q = m ? m->GuiQueue() : nullptr;
  if (!q) return;
  my_msg_que_output_stream s(q, Handle(), kMsgPatchParamChange);
  s.WriteByte(from_host ? 1 : 0);
  WriteValue(s);
  s.Send();  // a full queue drops the report whole (counted by the queue)
}

// Reports what the plug holds now and leaves value_ alone, whereas SendValueToGui reports value_.
// The byte is 0, as for a change that did not come from the host.
void dsp_patch_parameter_base::SendPlugValueToGui(const UPlug* plug) {
  MvAudioMaster* m = Master();
  lock_free_fifo* q = m ? m->GuiQueue() : nullptr;
  if (!q || !plug) return;
  my_msg_que_output_stream s(q, Handle(), kMsgPatchParamChange);
  s.WriteByte(0);
  WriteValueFromPlug(s, plug);
  s.Send();
}

// ---- float

void dsp_patch_parameter_float::OnMidiController(int64_t time, float x) {
  // The manager has already held x to 0..1. With limits -10 and 10, x = 0.25 gives -5. Posting
  // directly keeps the controller's own time stamp and sends no automation, which
  // SendValueToModule would do.
  value_ = meta_.lower + (meta_.upper - meta_.lower) * x;
  PostValueToModule(time);
  SendValueToGui(false);
}

void dsp_patch_parameter_float::ReadValue(ui_msg_stream* stream) {
  const float v = stream->ReadFloat();
  if (!stream->Failed()) value_ = v;
}

void dsp_patch_parameter_float::WriteValue(my_output_stream& stream) const {
  stream.WriteFloat(value_);
}

void dsp_patch_parameter_float::ReadMetaData(ui_msg_stream* stream) {
  const float lower = stream->ReadFloat();
  const float upper = stream->ReadFloat();
  if (!stream->Failed()) meta_.SetRange(lower, upper);
}

void dsp_patch_parameter_float::WriteValueFromPlug(my_output_stream& stream,
                                                   const UPlug* plug) const {
  float v = value_;
  if (plug->DataType() == DT_FLOAT && plug->Value()) std::memcpy(&v, plug->Value(), 4);
  stream.WriteFloat(v);
}

void dsp_patch_parameter_float::GetValueRaw(int32_t& number, void*& text) const {
  // The float's bits travel in the integer unconverted: 1.0 goes out as 0x3F800000.
  std::memcpy(&number, &value_, 4);
  text = nullptr;
}

float dsp_patch_parameter_float::GetNormalised() const {
  const float range = meta_.upper - meta_.lower;
  // Equal limits would divide by zero. A reversed range works: from 10 down to 0, a value of 2.5
  // gives -7.5 / -10 = 0.75.
  if (range == 0.0f) return 0.0f;
  return Bounded((value_ - meta_.lower) / range);
}

void dsp_patch_parameter_float::SetNormalised(float x) {
  value_ = meta_.lower + (meta_.upper - meta_.lower) * Bounded(x);
  SendValueToModule(false);
  SendValueToGui(true);
}

// ---- enum

void dsp_patch_parameter_enum::OnMidiController(int64_t time, float x) {
  const auto v = static_cast<short int>(EnumValueFromNormalised(meta_.list, x));
  // Neighbouring controller positions can fall on the same entry; returning here keeps such
  // repeats from posting events and GUI reports.
  if (v == value_) return;
  value_ = v;
  PostValueToModule(time);
  SendValueToGui(false);
}

void dsp_patch_parameter_enum::ReadValue(ui_msg_stream* stream) {
  const int16_t v = stream->ReadInt16();
  if (!stream->Failed()) value_ = v;
}

void dsp_patch_parameter_enum::WriteValue(my_output_stream& stream) const {
  stream.WriteInt16(value_);
}

void dsp_patch_parameter_enum::ReadMetaData(ui_msg_stream* stream) {
  std::string list = stream->ReadText();
  if (!stream->Failed()) meta_.list = std::move(list);
}

void dsp_patch_parameter_enum::WriteValueFromPlug(my_output_stream& stream,
                                                  const UPlug* plug) const {
  int16_t v = value_;
  if (plug->DataType() == DT_ENUM && plug->Value()) v = *static_cast<const int16_t*>(plug->Value());
  stream.WriteInt16(v);
}

void dsp_patch_parameter_enum::GetValueRaw(int32_t& number, void*& text) const {
  number = value_;
  text = nullptr;
}

float dsp_patch_parameter_enum::GetNormalised() const {
  return EnumValueToNormalised(meta_.list, value_);
}

void dsp_patch_parameter_enum::SetNormalised(float x) {
  const auto v = static_cast<short int>(EnumValueFromNormalised(meta_.list, Bounded(x)));
  if (v == value_) return;
  value_ = v;
  SendValueToModule(false);
  SendValueToGui(true);
}

// ---- text

void dsp_patch_parameter_text::ReadValue(ui_msg_stream* stream) {
  std::string v = stream->ReadText();
  if (!stream->Failed()) value_ = std::move(v);
}

void dsp_patch_parameter_text::WriteValue(my_output_stream& stream) const { stream << value_; }

void dsp_patch_parameter_text::ReadMetaData(ui_msg_stream* stream) {
  std::string v = stream->ReadText();
  if (!stream->Failed()) meta_.extension = std::move(v);
}

void dsp_patch_parameter_text::WriteValueFromPlug(my_output_stream& stream,
                                                  const UPlug* plug) const {
  if (plug->DataType() == DT_TEXT && plug->Value())
    stream << *plug->TextValue();
  else
    stream << value_;
}

void dsp_patch_parameter_text::GetValueRaw(int32_t& number, void*& text) const {
  number = 0;
  // Counts UTF-16 units and the terminator, so the text fits whole: "abc" takes 4 units, 8 bytes.
  // The buffer comes from malloc, so whoever receives it must release it with free. When malloc
  // fails, text is null.
  const std::size_t n = mfc_text::Utf16Length(value_) + 1;
  auto* units = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
  if (units) StringToWide(value_, units, n);
  text = units;
}

// ---- dsp_patch_manager

dsp_patch_manager::dsp_patch_manager(uint32_t handle, DspPatchContainer* container)
    : container_(container), master_(container ? container->PatchAudioMaster() : nullptr) {
  if (master_) master_->RegisterTarget(this, handle);
}

// The raw pointers are dropped before the parameters they point to. Each parameter's destructor
// unregisters itself through this manager's master_, so the parameters are destroyed here in the
// body, while the manager's members are still alive.
dsp_patch_manager::~dsp_patch_manager() {
  learning_ = nullptr;
  controllers_.clear();
  parameters_.clear();
  if (master_) master_->UnregisterTarget(this);
}

void dsp_patch_manager::OnMessage(uint32_t id, ui_msg_stream* stream) {
  if (id != kMsgInit) return;
  const int32_t type = stream->ReadInt32();
  if (stream->Failed()) return;
  std::unique_ptr<dsp_patch_parameter_base> p(CreateDspPatchParameter(type));
  if (!p) return;  // unknown type: the rest of the message is skipped
  p->SetManager(this);
  // Room for every parameter to be filed, so filing never allocates later.
  controllers_.reserve(parameters_.size() + 1);
  // The parameter is owned here before Init runs, because Init may file a raw pointer to it in
  // controllers_. One slot per parameter suffices, since SetMidiController removes the old entry
  // before adding a new one.
  parameters_.push_back(std::move(p));
  parameters_.back()->Init(stream);
}

void dsp_patch_manager::Unfile(dsp_patch_parameter_base* parameter) {
  auto it = std::find_if(controllers_.begin(), controllers_.end(),
                         [parameter](const auto& e) { return e.second == parameter; });
  if (it != controllers_.end()) controllers_.erase(it);
}

void dsp_patch_manager::SetMidiController(dsp_patch_parameter_base* parameter, int32_t id) {
  // The old entry goes first, whatever the new id is, so a negative id other than kLearn just
  // takes the parameter out. Any new assignment also ends a learn pending for it.
  Unfile(parameter);
  if (learning_ == parameter) learning_ = nullptr;
  if (id >= 0) {
    // upper_bound keeps the list sorted and puts the newcomer after its equals: into 1, 7, 7, 10 a
    // new 7 goes just before the 10.
    auto pos = std::upper_bound(controllers_.begin(), controllers_.end(), id,
                                [](int32_t v, const auto& e) { return v < e.first; });
    controllers_.insert(pos, {id, parameter});
  } else if (id == patch_controller::kLearn) {
    learning_ = parameter;
  }
}

void dsp_patch_manager::OnMidiController(int64_t time, int32_t controller_id, float x) {
  if (controller_id < 0) return;
  x = Bounded(x);
  if (dsp_patch_parameter_base* p = learning_) {
    // Filing precedes the search below, so the event that teaches the number also moves the
    // parameter. It clears learning_ too, so the next controller is not learned.
    SetMidiController(p, controller_id);
    if (lock_free_fifo* q = master_ ? master_->GuiQueue() : nullptr) {
      my_msg_que_output_stream s(q, p->Handle(), kMsgLearn);
      s << controller_id;
      s.Send();
    }
  }
  // Relies on the sorted order: this finds the first entry with the number and the loop walks its
  // equals. A parameter must not file or unfile itself from OnMidiController, as that would
  // invalidate the iterator.
  auto lo = std::lower_bound(controllers_.begin(), controllers_.end(), controller_id,
                             [](const auto& e, int32_t v) { return e.first < v; });
  for (auto it = lo; it != controllers_.end() && it->first == controller_id; ++it)
    it->second->OnMidiController(time, x);
}

std::vector<dsp_patch_parameter_base*> dsp_patch_manager::ParametersFor(int32_t id) const {
  std::vector<dsp_patch_parameter_base*> out;
  for (const auto& [key, p] : controllers_)
    if (key == id) out.push_back(p);
  return out;
}

// ---- types

namespace {
template <typename P>
dsp_patch_parameter_base* Make() {
  return new P();
}

// A factory function in the persistent-type registry.
class DspFactoryRegister : public PersistanceRegister_base {
 public:
  explicit DspFactoryRegister(DspPatchParameterFactory f) : f_(f) {}
  void* Create() const override { return f_(); }
  // A void* may only be cast back to the pointer type it was made from. Create passes on a base
  // pointer, so Kind names the base and not the concrete type.
  const std::type_info& Kind() const override { return typeid(dsp_patch_parameter_base); }

 private:
  DspPatchParameterFactory f_;
};

// The built-in types join the persistent-type registry on first use.
void RegisterBuiltInTypes() {
  // The initialiser of a function static runs once, even when several threads arrive together, so
  // later calls cost only a check.
  static const bool done = [] {
    RegisterDspPatchParameterType(dsp_patch_parameter_text::kTypeId,
                                  &Make<dsp_patch_parameter_text>);
    RegisterDspPatchParameterType(dsp_patch_parameter_enum::kTypeId,
                                  &Make<dsp_patch_parameter_enum>);
    RegisterDspPatchParameterType(dsp_patch_parameter_float::kTypeId,
                                  &Make<dsp_patch_parameter_float>);
    return true;
  }();
  (void)done;
}
}  // namespace

// Filled while the library loads, then only read (also on the audio thread,
// which must not take a lock), so the table has none.
void RegisterDspPatchParameterType(int32_t id, DspPatchParameterFactory factory) {
  RegisterPersistentType(id, std::make_unique<DspFactoryRegister>(factory));
}

dsp_patch_parameter_base* CreateDspPatchParameter(int32_t id) {
  // Must come before the lookup, or the first parameter of a built-in type would not be found.
  RegisterBuiltInTypes();
  return CreatePersistentObject<dsp_patch_parameter_base>(id);
}
