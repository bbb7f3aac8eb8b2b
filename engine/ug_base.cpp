// Unit generator base: sub-block processing with event interleaving, plug
// building and connection, the sleep mechanism.
#include "engine/ug_base.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "engine/audio_master.h"
#include "engine/dsp_patch_manager.h"
#include "engine/lookup_tables.h"
#include "engine/mv_exception.h"
#include "engine/queues/msg_queue.h"
#include "engine/voice_list.h"
#include "platform/mfc/text_encoding.h"

static_assert(sizeof(ug_base::member_func) <= sizeof(ug_event::routine));

namespace {
// UTF-16 (zero-terminated, from a UET_SET_PLUG_VALUE data block) to UTF-8.
std::string Utf16ToUtf8(const char16_t* s) {
  if (!s) return std::string();
  return mfc_text::Utf16ToUtf8(s, std::char_traits<char16_t>::length(s));
}

// "'Title'" of the document module behind `m`, or "a module".
std::string TitleOf(const ug_base* m) {
  const DspDocumentTwin* twin = m != nullptr ? m->DocumentModule() : nullptr;
  return twin != nullptr ? "'" + twin->GetTitle() + "'" : std::string("a module");
}
}  // namespace

ug_base::ug_base() {
  direct_run_ = true;
  run_ = &ug_base::EmptyRoutine;
}

ug_base::~ug_base() {
  if (audio_master_) {
    if (active_) audio_master_->RemoveActive(this);
    audio_master_->UnregisterTarget(this);
  }
  DeletePlugs();
}

// ---- processing

void ug_base::DoProcess(int n) {
  // Events stamped at the end wait for the next call.
  if (next_event_time_ < sample_clock_ + n) return ProcessWithEvents(n);
  RunRoutine(BlockPosition(), n);
}

void ug_base::ProcessWithEvents(int n) {
  const int64_t end = sample_clock_ + n;
  int offset = BlockPosition();
  int remaining = n;
  while (events_head_) {
    const int64_t t = events_head_->time_stamp;
    const int64_t run = t < end ? t - sample_clock_ : remaining;  // late events: due now
    if (run > 0) {
      const int64_t start = sample_clock_;
      const process_func f = run_;
      (this->*f)(offset, static_cast<int>(run));
      remaining -= static_cast<int>(run);
      sample_clock_ = start + run;
      if (remaining == 0) return;  // events stamped at the end wait for the next call
      offset += static_cast<int>(run);
    }
    // Values of the state events due now are stored before any of them is
    // handled, so handlers see every new value of this sample.
    for (const ug_event* e = events_head_; e && e->time_stamp <= sample_clock_; e = e->next)
      if (e->event_type == UET_STAT_CHANGE) StorePlugValue(e);
    while (events_head_ && events_head_->time_stamp <= sample_clock_) {
      ug_event* e = PopEvent();
      HandleEvent(e);
      ReleaseEvent(e);
    }
  }
  if (remaining > 0) {
    const process_func f = run_;
    (this->*f)(offset, remaining);
  }
  sample_clock_ = end;
}

void ug_base::StorePlugValue(const ug_event* e) {
  const auto* c = static_cast<const connector*>(e->ptr);
  UPlug* in = c->input;
  if (!in || !in->Value() || in->IsInputArray()) return;
  switch (in->DataType()) {
    case DT_ENUM:
      *static_cast<int16_t*>(in->Value()) = static_cast<int16_t>(e->parm2);
      break;
    case DT_TEXT:
    case DT_DOUBLE:
      if (c->output) in->CopyValueFrom(*c->output);
      break;
    case DT_BOOL:
      *static_cast<bool*>(in->Value()) = e->parm2 != 0;
      break;
    case DT_FLOAT:
      std::memcpy(in->Value(), &e->parm2, 4);
      break;
    default:
      break;
  }
}

void ug_base::HandleEvent(ug_event* e) {
  switch (e->event_type) {
    case UET_STAT_CHANGE: {
      auto* c = static_cast<connector*>(e->ptr);
      const auto state = static_cast<state_type>(e->parm1);
      c->input->SetState(state);
      OnPlugStateChange(e->time_stamp, c, state);
      // A static change is a one-time event; afterwards the input is constant.
      if (state == ST_STATIC) c->input->SetState(ST_STOP);
      break;
    }
    case UET_UI_NOTIFY:
      OnNotify(e->parm1, e->parm2);
      break;
    case UET_SET_PLUG_VALUE: {
      // The plug travels in the pointer field (a 32-bit word cannot hold it).
      auto* plug = static_cast<UPlug*>(e->ptr);
      if (!plug) break;
      void* v = plug->Value();
      if (v) {
        switch (plug->DataType()) {
          case DT_ENUM:
            *static_cast<int16_t*>(v) = static_cast<int16_t>(e->parm2);
            break;
          case DT_TEXT:
            *static_cast<std::string*>(v) = Utf16ToUtf8(static_cast<const char16_t*>(e->data));
            break;
          case DT_BOOL:
            *static_cast<bool*>(v) = e->parm2 != 0;
            break;
          case DT_FLOAT:
            std::memcpy(v, &e->parm2, 4);
            break;
          default:
            break;
        }
      }
      plug->TransmitState(e->time_stamp, ST_STATIC);
      break;
    }
    case UET_CALL_MEMBER: {
      member_func f;
      std::memcpy(&f, e->routine, sizeof f);
      (this->*f)();
      break;
    }
    default:
      break;
  }
}

void ug_base::OnNotify(int code, int /*value*/) {
  if (code != kNotifyTextValues) return;
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    if (p->Direction() == DR_OUT && (p->Flags() & PF_VALUE_FROM_TEXT)) {
      p->TransmitState(sample_clock_, ST_STATIC);
      p->ClearFlag(PF_VALUE_FROM_TEXT);
    }
  }
}

void ug_base::ReceiveMidi(int64_t time, uint32_t message, midi_input* input) {
  PostEvent(time, UET_MIDI, static_cast<int32_t>(message), 0, input, nullptr, true);
}

void ug_base::ReceivePlugState(int64_t time, connector* c, state_type state) {
  ug_event* e = MakeEvent(time, UET_STAT_CHANGE, state, c->output->GetValueWord(), c);
  if (flags_ & UGF_SUSPENDED) {
    PruneStateEvents(c);
    AddEvent(e, false);
  } else {
    AddEvent(e, true);
  }
}

void ug_base::OnMessage(uint32_t id, ui_msg_stream* stream) {
  if (asleep_ && !(flags_ & UGF_SUSPENDED)) Wake();
  OnUiMessage(id, stream);
}

// "noti" from the GUI side; modules that read ids of their own call this for
// the rest.
void ug_base::OnUiMessage(uint32_t id, ui_msg_stream* stream) {
  if (id == kMsgNotify && audio_master_) audio_master_->OnNotifyMessage(this, stream);
}

int ug_base::BlockPosition() const {
  return audio_master_ ? static_cast<int>(sample_clock_ - audio_master_->GridPoint()) : 0;
}

int ug_base::SubBlockSize() const {
  return audio_master_ ? audio_master_->SubBlockSize() : MvAudioMaster::kDefaultSubBlockSize;
}

double ug_base::SampleRate() const { return audio_master_ ? audio_master_->SampleRate() : 44100.0; }

int64_t ug_base::ClockAfter(double samples) const {
  // 2^62 keeps the sum inside 64 bits for any clock a patch reaches.
  constexpr double kFarFuture = 4.611686018427388e18;
  const int64_t step =
      samples >= 1.0 ? static_cast<int64_t>(std::min(std::floor(samples), kFarFuture)) : 1;
  return SampleClock() + step;
}

ULookup* ug_base::CreateSharedLookup(std::string_view name, int32_t key) {
  if (!audio_master_) return nullptr;
  return audio_master_->LookupTables().FindOrCreate(name, key);
}

ULookup_Integer* ug_base::CreateSharedLookupInteger(std::string_view name, int32_t key) {
  if (!audio_master_) return nullptr;
  return audio_master_->LookupTables().FindOrCreateInteger(name, key);
}

void ug_base::ScheduleCall(int64_t time, member_func routine) {
  ug_event* e = MakeEvent(time, UET_CALL_MEMBER, 0, 0);
  std::memcpy(e->routine, &routine, sizeof routine);
  AddEvent(e, true);
}

void ug_base::PostPatchChange(int64_t time, int program) {
  PostEvent(time, UET_PROG_CHANGE, program, 0, nullptr, nullptr, true);
}

// ---- sleeping

void ug_base::SleepRoutine(int, int) {
  if (CanSleep() && !HasEvents() && !asleep_) {
    if (audio_master_) audio_master_->RemoveActive(this);
    asleep_ = true;
  }
}

void ug_base::Sleep() {
  if (HasEvents() || asleep_) return;
  if (audio_master_) audio_master_->RemoveActive(this);
  asleep_ = true;
}

void ug_base::StaticOutputRoutine(int offset, int count) {
  const int s = SubBlockSize();
  const int n = std::min(count, sleep_countdown_);
  if (n > 0) {
    const int last = offset == 0 ? s - 1 : offset - 1;
    for (int i = PlugCount() - 1; i >= 0; --i) {
      UPlug* p = plugs_[i];
      if (p->Direction() != DR_OUT || p->DataType() != DT_FSAMPLE) continue;
      float* buf = p->GetSamplePtr();
      const float v = buf[last];
      std::fill(buf + offset, buf + offset + n + 1, v);  // one past: the spare sample
    }
  }
  sleep_countdown_ -= std::max(n, 0);
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_base::FinishThenStaticRoutine(int offset, int count) {
  (this->*saved_process_function_)(offset, 1);
  SetProcessRoutine(&ug_base::StaticOutputRoutine);
  if (count > 1) StaticOutputRoutine(offset + 1, count - 1);
}

void ug_base::SwitchToStaticOutput() {
  saved_process_function_ = ProcessRoutine();
  sleep_countdown_ = SubBlockSize();
  SetProcessRoutine(&ug_base::FinishThenStaticRoutine);
}

void ug_base::ResetSleepCountdown() { sleep_countdown_ = SubBlockSize(); }

void ug_base::Suspend() {
  if (flags_ & UGF_NEVER_SUSPEND) return;
  if (audio_master_) audio_master_->RemoveActive(this);
  flags_ |= UGF_SUSPENDED;
}

void ug_base::Resume() {
  if (!(flags_ & UGF_SUSPENDED)) return;
  flags_ &= ~UGF_SUSPENDED;
  if (!asleep_) {
    if (audio_master_) audio_master_->InsertActive(this);
  } else if (HasEvents()) {
    Wake();
  }
  if (sleep_countdown_ > 0) sleep_countdown_ = SubBlockSize();
}

// ---- lifecycle

int ug_base::Open() {
  sleep_countdown_ = SubBlockSize();
  asleep_ = false;
  if (audio_master_) audio_master_->InsertActive(this);
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    if (!p->BufferMember()) continue;
    float* data = p->GetSamplePtr();
    // An unconnected audio input reads silence instead of a null pointer.
    if (!data && p->DataType() == DT_FSAMPLE && p->Direction() != DR_OUT && audio_master_ &&
        audio_master_->SilentBlock())
      data = audio_master_->SilentBlock()->GetBlock();
    *p->BufferMember() = data;
  }
  for (UPlug* p : plugs_) {
    if (p->Direction() != DR_IN && p->Direction() != DR_PARAMETER) continue;
    for (connector* c : p->Connections()) {
      if (c->input != p || !c->output) continue;
      const state_type s = std::max(c->output->State(), ST_STATIC);
      AddEvent(MakeEvent(sample_clock_, UET_STAT_CHANGE, s, c->output->GetValueWord(), c), false);
      p->CopyValueFrom(*c->output);
    }
  }
  flags_ |= UGF_OPEN;
  return 0;
}

int ug_base::Close() {
  flags_ &= ~UGF_OPEN;
  return 0;
}

// ---- plugs

UPlug* ug_base::GetPlug(int index) const {
  if (index < 0 || index >= PlugCount()) throw std::out_of_range("plug index out of range");
  return plugs_[index];
}

UPlug* ug_base::FindPlug(const std::string& name) {
  InterfaceObjectArray list;
  DescribePlugs(list);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].GetName() == name) return i < plugs_.size() ? plugs_[i] : nullptr;
  return nullptr;
}

UPlug* ug_base::FindParameterPlug(int n) const {
  for (UPlug* p : plugs_)
    if ((p->Flags() & PF_PARAMETER) && n-- == 0) return p;
  return nullptr;
}

void ug_base::DeletePlugs() {
  while (!plugs_.empty()) {
    UPlug* p = plugs_.back();
    plugs_.pop_back();
    delete p;  // disconnects first
  }
}

void ug_base::CreatePlugsFromDescriptors() {
  InterfaceObjectArray list;
  DescribePlugs(list);
  for (const InterfaceObject& d : list)
    if (!(d.GetFlags() & (IO_AUTODUPLICATE | IO_BARE))) plugs_.push_back(new UPlug(this, d));
}

void ug_base::CreatePlugsLike(ug_base* model) {
  CreatePlugsFromDescriptors();
  for (int i = PlugCount(); i < model->PlugCount(); ++i)
    plugs_.push_back(new UPlug(this, *model->GetPlug(i)));
  SetupPlugs();
}

void ug_base::AllocatePlugValues() {
  for (int i = PlugCount() - 1; i >= 0; --i) plugs_[i]->AllocateValue();
}

void ug_base::SetupPlugs() {
  audio_in_count_ = audio_out_count_ = 0;
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    p->AllocateValue();
    if (p->DataType() != DT_FSAMPLE) continue;
    if (p->Direction() == DR_IN) ++audio_in_count_;
    if (p->Direction() == DR_OUT) ++audio_out_count_;
  }
}

connector* ug_base::Connect(UPlug* output, UPlug* input) {
  while (output->Proxy()) output = output->Proxy();
  while (input->Proxy()) input = input->Proxy();
  // Each side reads the other's value as its own type: a wire between
  // plugs of different data types (only a crafted document has one) would
  // write one kind of value over another.
  if (output->DataType() != input->DataType())
    throw std::invalid_argument("a wire joins plugs of different data types (" +
                                TitleOf(output->UG()) + " to " + TitleOf(input->UG()) + ")");

  if (!input->IsConnected() || input->IsInputArray()) {
    auto* c = new connector(output, input);
    if (input->IsInputArray()) {
      if (input->DataType() != DT_MIDI) {
        if (input->Value()) input->InputArray()->AddInput(output);
      } else if (output->Value() && input->Value()) {
        // A MIDI input array is one midi_input; every source sends to it.
        static_cast<midi_input*>(input->Value())->plug = input;
        static_cast<midi_output*>(output->Value())->plug = output;
      }
    } else if (output->Value() && input->Value()) {
      switch (output->DataType()) {
        case DT_MIDI:
          static_cast<midi_input*>(input->Value())->plug = input;
          static_cast<midi_output*>(output->Value())->plug = output;
          break;
        case DT_FSAMPLE:
          *static_cast<USampBlock**>(input->Value()) = output->GetSampleBlock();
          break;
        default:
          input->CopyValueFrom(*output);
          break;
      }
    }
    if (output->DataType() != DT_MIDI && input->Direction() != DR_PARAMETER &&
        output->State() < ST_STATIC)
      output->SetState(ST_STATIC);
    return c;
  }

  // A second source for a single input: put an adder in front of it.
  connector* existing = input->Connections().front();
  UPlug* first_source = existing->output;
  const int32_t type = first_source->DataType();
  DspContainer* container = input->UG()->Container();
  ug_base* adder = nullptr;
  if ((type == DT_FSAMPLE || type == DT_MIDI) && container) adder = container->CreateAdder(type);
  if (!adder) throw MvException(MvException::UNSUPPORTED_CONNECTION, output->UG(), input->UG());
  delete existing;
  Connect(first_source, adder->GetPlug(1));
  Connect(output, adder->GetPlug(1));
  connector* c = Connect(adder->GetPlug(0), input);
  input->SetProxy(adder->GetPlug(1));
  return c;
}

// ---- voices and relations

ug_base* ug_base::Clone(CloneLookup& /*lookup*/) {
  ug_base* clone = Create();
  InitClone(clone);
  return clone;
}

void ug_base::InitClone(ug_base* clone) {
  clone->next_clone_ = next_clone_;
  next_clone_ = clone;
  clone->original_ = GetOriginal();
  clone->doc_module_ = doc_module_;
  clone->SetHandle(Handle());
  clone->sort_order_ = sort_order_;
  clone->container_ = container_;
  clone->patch_container_ = patch_container_;
  clone->audio_master_ = audio_master_;
  clone->CreatePlugsLike(this);
  clone->flags_ = (flags_ & ~(UGF_SUSPENDED | UGF_OPEN)) | UGF_CLONE;
}

void ug_base::CopyConnections(ug_base* model, CloneLookup& lookup) {
  for (int i = model->PlugCount() - 1; i >= 0; --i) {
    UPlug* mp = model->GetPlug(i);
    const std::vector<connector*> conns = mp->Connections();
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) {
      connector* c = *it;
      if (c->output == mp) {
        ug_base* target = lookup.Lookup(c->input->UG());
        Connect(GetPlug(i), target->GetPlug(c->input->GetIndex()));
      } else if (c->output->UG()->Flags() & UGF_POLYPHONIC) {
        // its own clone makes this connection
      } else {
        Connect(c->output, GetPlug(i));
      }
    }
  }
}

bool ug_base::HasPolyphonicInput() const {
  for (const UPlug* p : plugs_)
    if (p->Direction() == DR_IN && (p->Flags() & PF_FROM_NOTE_SOURCE) &&
        (p->Flags() & PF_CARRIES_VOICE))
      return true;
  return false;
}

void DspContainer::OnPatchController(int64_t time, int32_t controller_id, float x) {
  if (dsp_patch_manager* manager = GetPatchManager())
    manager->OnMidiController(time, controller_id, x);
}

dsp_patch_manager* ug_base::GetPatchManager() {
  return container_ ? container_->GetPatchManager() : nullptr;
}

Voice* ug_base::GetVoice() const {
  VoiceList* voices = container_ ? container_->Voices() : nullptr;
  if (!voices || voice_number_ < 0 || voice_number_ >= voices->VoiceCount()) return nullptr;
  return voices->GetVoiceAt(voice_number_);
}

void ug_base::MarkDownstream() {
  if (flags_ & (UGF_DOWNSTREAM | UGF_NO_PROPAGATION)) return;
  flags_ |= UGF_DOWNSTREAM;
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    if (p->Direction() != DR_OUT) continue;
    // Copy: marking never rewires, but the walk must not depend on it.
    const std::vector<connector*> conns = p->Connections();
    for (connector* c : conns) {
      if (c->output != p || !c->input) continue;
      c->input->SetFlag(PF_FROM_NOTE_SOURCE);
      c->input->UG()->MarkDownstream();
    }
  }
}

void ug_base::MarkUpstream() {
  if (!(flags_ & UGF_DOWNSTREAM) || (flags_ & UGF_UPSTREAM)) return;
  flags_ |= UGF_UPSTREAM;
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    if (p->Direction() != DR_IN) continue;
    const std::vector<connector*> conns = p->Connections();
    for (connector* c : conns)
      if (c->input == p && c->output) c->output->UG()->MarkUpstream();
  }
}

void ug_base::PropagateVoiceDown(int voice) {
  if (voice_number_ == 0 || voice_number_ == voice || (flags_ & UGF_NO_PROPAGATION)) return;
  voice_number_ = voice_number_ < 0 ? voice : 0;
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    if (p->Direction() != DR_OUT) continue;
    const std::vector<connector*> conns = p->Connections();
    for (connector* c : conns) {
      if (c->output != p || !c->input) continue;
      ug_base* m = c->input->UG();
      if (m->Container() == container_) m->PropagateVoiceDown(voice);
    }
  }
}

void ug_base::PropagateVoiceUp(int voice) {
  if (voice_number_ == 0 || voice_number_ == voice || (flags_ & UGF_NO_PROPAGATION)) return;
  voice_number_ = voice_number_ < 0 ? voice : 0;
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* p = plugs_[i];
    if (p->Direction() != DR_IN || p->DataType() == DT_MIDI) continue;
    const std::vector<connector*> conns = p->Connections();
    for (connector* c : conns)
      if (c->input == p && c->output) c->output->UG()->PropagateVoiceUp(voice);
  }
}

void ug_base::UpdatePolyphonicFlag() {
  if ((flags_ & UGF_DOWNSTREAM) && (flags_ & UGF_UPSTREAM)) flags_ |= UGF_POLYPHONIC;
}

ug_base* ug_base::FirstDownstreamModule() const {
  for (int i = PlugCount() - 1; i >= 0; --i) {
    const UPlug* p = plugs_[i];
    if (p->Direction() != DR_OUT) continue;
    for (const connector* c : p->Connections())
      if (c->output == p && c->input) return c->input->UG();
  }
  return nullptr;
}

std::string ug_base::GetTypeName() const {
  if (doc_module_) return doc_module_->GetTitle();
  return typeid(*this).name();
}

void ug_base::Message(const std::string& text) {
  if (audio_master_) audio_master_->ShowMessage(GetTypeName() + " : " + text);
}

void ug_base::SendNotify(int code, int value) {
  if (audio_master_)
    audio_master_->SendNotify(this, code, value);
  else
    OnNotify(code, value);
}

void ug_base::RequestGuiUpdate() {
  if (doc_module_) doc_module_->RequestRefresh();
}
