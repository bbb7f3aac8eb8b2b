/*
 * Keeps one value per program for a plug and carries it between the plug's control, the DSP twin,
 * the host and the archive. Edits, host writes and engine messages are stored in the slot of
 * values_ first and then shown, and outgoing messages read the slot. That order matters, because
 * the control callback compares with the slot to tell a real edit from an echo. from_engine_ is
 * raised around changes that listeners must not take for a user's edit. PatchValueTraits supplies
 * the message and archive form of the three value types instantiated near the end.
 */
#include "params/patch_parameter.h"

#include <algorithm>
#include <type_traits>

#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "engine/enum_list.h"
#include "engine/persistent_types.h"
#include "engine/queues/msg_queue.h"
#include "params/generic_parameter.h"
#include "params/patch_manager.h"
#include "platform/mfc/archive.h"

namespace {
PatchValueLabelFactory* g_label_factory = nullptr;

int ClampProgram(int p) { return p < 0 ? 0 : (p >= kProgramCount ? kProgramCount - 1 : p); }
}  // namespace

void SetPatchValueLabelFactory(PatchValueLabelFactory* factory) { g_label_factory = factory; }

// A range sends a value outside it to its low end, even one above the top: in 2..8, 11 becomes 2,
// not 8. A plain list is walked once, looking for the value while remembering the first entry as
// the fallback: with entries 3, 5, 9, a 4 becomes 3.
short ValidateEnumValue(short value, std::string_view list) {
  EnumListCursor c(list);
  if (c.IsRange()) {
    return value >= c.GetRangeLow() && value <= c.GetRangeHigh()
               ? value
               : static_cast<short>(c.GetRangeLow());
  }
  bool any = false;
  short first = value;
  for (c.First(); !c.IsDone(); c.Next()) {
    if (!any) first = static_cast<short>(c.GetValue());
    any = true;
    if (c.GetValue() == value) return value;
  }
  return first;  // an empty list keeps the value
}

// ---- Value forms -----------------------------------------------------------

template <>
struct PatchValueTraits<short, MetaData_enum> {
  static constexpr int kGuiTypeId = 0;
  static constexpr int kDspTypeId = 21;
  // Least space one stored value can take; the loaders multiply it by a count read from the
  // archive to reject an impossible count before reading values.
  static constexpr int kMinArchiveBytes = 2;
  static void Write(my_output_stream& s, short v) { s.WriteInt16(v); }
  static short Read(ui_msg_stream& s) { return s.ReadInt16(); }
  static void WriteMeta(my_output_stream& s, MetaData_enum* m) { s << m->GetEnumList().view(); }
  static void Store(CArchive& ar, short v) { ar << v; }
  static short Load(CArchive& ar) {
    short v = 0;
    ar >> v;
    return v;
  }
  static bool Equal(short a, short b) { return a == b; }
};

template <>
struct PatchValueTraits<float, MetaData_float> {
  static constexpr int kGuiTypeId = 6;
  static constexpr int kDspTypeId = 22;
  static constexpr int kMinArchiveBytes = 4;
  static void Write(my_output_stream& s, float v) { s.WriteFloat(v); }
  static float Read(ui_msg_stream& s) { return s.ReadFloat(); }
  static void WriteMeta(my_output_stream& s, MetaData_float* m) {
    s.WriteFloat(m->GetLower());
    s.WriteFloat(m->GetUpper());
  }
  static void Store(CArchive& ar, float v) { ar << v; }
  static float Load(CArchive& ar) {
    float v = 0;
    ar >> v;
    return v;
  }
  static bool Equal(float a, float b) { return a == b; }
};

template <>
struct PatchValueTraits<CString, MetaData_filename> {
  static constexpr int kGuiTypeId = 1;
  static constexpr int kDspTypeId = 20;
  static constexpr int kMinArchiveBytes = 1;
  static void Write(my_output_stream& s, const CString& v) { s << v.view(); }
  static CString Read(ui_msg_stream& s) { return CString(s.ReadText()); }
  static void WriteMeta(my_output_stream& s, MetaData_filename* m) {
    s << m->GetFileExtension().view();
  }
  static void Store(CArchive& ar, const CString& v) { ar << v; }
  static CString Load(CArchive& ar) { return ar.ReadCString(); }
  static bool Equal(const CString& a, const CString& b) { return a.str() == b.str(); }
};

// ---- PatchParameter_base ---------------------------------------------------

PatchParameter_base::PatchParameter_base()
    : name_(this), ignore_pc_(this, false), hidden_(this, false), midi_cc_(this, -1) {}

PatchParameter_base::~PatchParameter_base() = default;

// Program 0 stands in while there is no manager. The clamp keeps the callers' casts to size_t from
// turning a negative program into a huge index; 130 becomes 127.
int PatchParameter_base::CurrentProgram() const {
  return manager_ ? ClampProgram(manager_->GetProgram()) : 0;
}

int PatchParameter_base::Slot() const { return ignore_pc_.Value() ? 0 : CurrentProgram(); }

// Null when there is no manager, the manager has no owner or no audio master runs. Senders then
// just return; the slot keeps the value, and WriteInit can hand it over later.
lock_free_fifo* PatchParameter_base::EngineQueue() const {
  if (manager_ == nullptr || manager_->GetOwner() == nullptr) return nullptr;
  MvAudioMaster* master = manager_->GetOwner()->GetRunningAudioMaster();
  return master ? &master->UiQueue() : nullptr;
}

void PatchParameter_base::OnFeatureChange(generic_variable* v) {
  if (v == &midi_cc_) SendMidiControllerToDsp();
}

CString PatchParameter_base::SetName(const CString& name) {
  name_.SetValue(name);
  return name_.Value();
}

// One body serves both directions, so the order of the transfers is the record's format. The
// version tests are strict: a document of version 95400 has the plug and the name, but not the
// ignore flag or controller id, which keep the values they had.
void PatchParameter_base::Serialize(CArchive& ar) {
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  ar.Transfer(handle_);
  if (version > 95310) {
    if (loading) {
      CObject* plug = ar.ReadObject(nullptr);
      // PatchPlug is no CObject, so a cross-cast finds it in the object read. A null object is
      // accepted and leaves the parameter without a plug.
      plug_ = plug ? dynamic_cast<PatchPlug*>(plug) : nullptr;
      if (plug && plug_ == nullptr)
        throw CArchiveException(CArchiveException::badClass, "patch parameter plug");
    } else {
      ar.WriteObject(dynamic_cast<const CObject*>(plug_));
    }
  }
  if (version > 95390) {
    CString name = name_.Value();
    ar.Transfer(name);
    if (loading) name_.SetValue(name);
  }
  if (version > 95400) {
    bool ignore = ignore_pc_.Value();
    int cc = midi_cc_.Value();
    ar.Transfer(ignore).Transfer(cc);
    if (loading) {
      ignore_pc_.SetValue(ignore);
      midi_cc_.SetValueQuiet(cc);  // no "CCID" for a stored id
    }
  }
  if (version > 95600) {
    bool hidden = hidden_.Value();
    ar.Transfer(hidden);
    if (loading) hidden_.SetValue(hidden);
  }
  int type_id = GuiTypeId();
  int count = loading ? 0 : StoredValueCount();
  ar.Transfer(type_id).Transfer(count);
  TransferStoredValues(ar, count);
}

void PatchParameter_base::OnMessage(uint32_t id, ui_msg_stream* stream) {
  if (stream == nullptr) return;
  if (id == kMsgPatchParamChange) {
    const uint8_t flag = stream->ReadByte();
    if (stream->Failed()) return;
    // Listeners of value_ run inside ReadValue and may ask IsFromEngine(), so the flag has to be
    // up before the value is read and down again afterwards. A flag byte of 0 lets the change
    // count as a user's.
    from_engine_ = flag != 0;
    ReadValue(*stream);
    from_engine_ = false;
  } else if (id == kMsgLearn) {
    const int32_t cc = stream->ReadInt32();
    if (!stream->Failed()) midi_cc_.SetValue(cc);  // sends "CCID" back
  }
}

void PatchParameter_base::WriteInit(my_output_stream& s) {
  PatchModule* module = plug_ ? plug_->GetPatchModule() : nullptr;
  s << GetHandle();
  s << (module ? module->GetModuleHandle() : 0u);
  s << static_cast<int32_t>(index_);
  s << static_cast<int32_t>(midi_cc_.Value());
  WriteValue(s);
  WriteMetaData(s);
}

// Takes no value: WriteValue fetches it from the slot, so callers must store the new value before
// calling.
void PatchParameter_base::SendValueToDsp(uint8_t flag) {
  lock_free_fifo* q = EngineQueue();
  if (q == nullptr) return;
  my_msg_que_output_stream s(q, GetHandle(), kMsgPatchParamChange);
  s.WriteByte(flag);
  WriteValue(s);
  s.Send();
}

void PatchParameter_base::SendMidiControllerToDsp() {
  lock_free_fifo* q = EngineQueue();
  if (q == nullptr) return;
  my_msg_que_output_stream s(q, GetHandle(), kMsgControllerId);
  s << static_cast<int32_t>(midi_cc_.Value());
  s.Send();
}

// ---- PatchParameter<T, M> --------------------------------------------------

template <class T, class M>
int PatchParameter<T, M>::GuiTypeId() const {
  return traits::kGuiTypeId;
}

template <class T, class M>
int PatchParameter<T, M>::DspTypeId() const {
  return traits::kDspTypeId;
}

// An enum is checked on reading and the slot is left as it is, so a stored value missing from the
// present list counts again if the list gains it. The list comes from the metadata behind
// plug_control_.
template <class T, class M>
T PatchParameter<T, M>::GetStoredValue() {
  const T& v = values_[static_cast<std::size_t>(Slot())];
  if constexpr (std::is_same_v<M, MetaData_enum>) {
    return ValidateEnumValue(v, PlugMeta()->GetEnumList().view());
  } else {
    return v;
  }
}

template <class T, class M>
bool PatchParameter<T, M>::BindControl(generic_feature* plug_variable) {
  if (plug_control_.IsAttached()) return false;
  // Copied before Attach, so nothing that attaching sets off can alter what is shown next. The raw
  // slot is used because GetStoredValue would, for an enum, go through a control that is not
  // attached yet.
  const T v = values_[static_cast<std::size_t>(Slot())];
  const bool ok = plug_control_.Attach(plug_variable);
  plug_control_.SetValue(v);
  return ok;
}

// Tells edits from echoes: ShowValue also sets the plug control, but ReadValue and SetNormalised
// have stored the value by then, so the comparison ends the call and nothing goes back to the DSP.
template <class T, class M>
void PatchParameter<T, M>::OnControlValueChanged(generic_control*) {
  const T v = plug_control_.GetValue();
  T& slot = values_[static_cast<std::size_t>(Slot())];
  if (traits::Equal(v, slot)) return;
  // The slot comes first, since GetNormalised and the outgoing message both read it through
  // GetStoredValue.
  slot = v;
  value_.SetValue(v);
  SendValueToDsp(0);
}

// The argument is unused: the slot follows the manager's current program, so the manager must have
// switched before this call. Flag 1 tells the DSP, and from_engine_ the listeners of value_, that
// this is no user edit.
template <class T, class M>
void PatchParameter<T, M>::OnProgramChange(int) {
  from_engine_ = true;
  ShowValue(GetStoredValue());
  SendValueToDsp(1);
  from_engine_ = false;
}

template <class T, class M>
void PatchParameter<T, M>::SetNormalised(float x) {
  if constexpr (std::is_same_v<M, MetaData_filename>) {
    (void)x;
  } else {
    x = ClampNormalised(x);
    T v;
    if constexpr (std::is_same_v<M, MetaData_float>) {
      v = PlugMeta()->Denormalise(x);
    } else {
      v = static_cast<short>(PlugMeta()->ValueFromNormalised(x));
    }
    values_[static_cast<std::size_t>(CurrentProgram())] = v;
    ShowValue(v);
    // The plug control finds the slot unchanged and sends nothing; the DSP
    // twin still has to follow a host write made on the GUI thread.
    SendValueToDsp(0);
  }
}

template <class T, class M>
float PatchParameter<T, M>::GetNormalised() {
  if constexpr (std::is_same_v<M, MetaData_float>) {
    return PlugMeta()->Normalise(GetStoredValue());
  } else if constexpr (std::is_same_v<M, MetaData_enum>) {
    return PlugMeta()->ValueToNormalised(GetStoredValue());
  } else {
    return 0.0f;
  }
}

template <class T, class M>
CString PatchParameter<T, M>::GetValueText() {
  if constexpr (std::is_same_v<M, MetaData_float>) {
    return CString(FormatFloat(GetStoredValue(), -1));
  } else if constexpr (std::is_same_v<M, MetaData_enum>) {
    return CString(EnumValueToText(PlugMeta()->GetEnumList().view(), GetStoredValue()));
  } else {
    return GetStoredValue();
  }
}

// Changes the slots without showing or sending anything, even when the current program is among
// the targets. A source outside the programs does nothing, while the target range is clipped:
// 120..200 fills 120..127.
template <class T, class M>
void PatchParameter<T, M>::CopyToPrograms(int from, int first, int last) {
  if (from < 0 || from >= kProgramCount) return;
  first = std::max(first, 0);
  last = std::min(last, kProgramCount - 1);
  const T v = values_[static_cast<std::size_t>(from)];
  for (int k = first; k <= last; ++k) values_[static_cast<std::size_t>(k)] = v;
}

// OnControlAttached calls this, so a newly bound plug's enum list reaches the DSP while the engine
// runs. Float and text metadata go out through WriteInit instead.
template <class T, class M>
void PatchParameter<T, M>::SendMetaData() {
  if constexpr (std::is_same_v<M, MetaData_enum>) {
    if (manager_ == nullptr) return;
    lock_free_fifo* q = EngineQueue();
    if (q == nullptr) return;
    my_msg_que_output_stream s(q, GetHandle(), kMsgMetaData);
    WriteMetaData(s);
    s.Send();
  }
}

template <class T, class M>
CVisualOb* PatchParameter<T, M>::CreateValueLabel() {
  return g_label_factory ? g_label_factory->CreateValueLabel(this, plug_control_.GetVariable())
                         : nullptr;
}

template <class T, class M>
void PatchParameter<T, M>::WriteValue(my_output_stream& s) {
  traits::Write(s, GetStoredValue());
}

template <class T, class M>
void PatchParameter<T, M>::WriteMetaData(my_output_stream& s) {
  traits::WriteMeta(s, PlugMeta());
}

// A value from the DSP side goes into the current program's slot. Text
// values are read too, so the message stays in step and the text arrives.
template <class T, class M>
void PatchParameter<T, M>::ReadValue(ui_msg_stream& s) {
  const T v = traits::Read(s);
  if (s.Failed()) return;
  values_[static_cast<std::size_t>(CurrentProgram())] = v;
  ShowValue(v);
}

template <class T, class M>
int PatchParameter<T, M>::StoredValueCount() const {
  // The count read, or every program for a parameter not read; programs
  // past it that hold other than the default since are stored too.
  int count = stored_count_;
  // Looks from the last program down for the highest one that differs from the default. With
  // stored_count_ 10 and a changed program 40 the result is 41, so programs 10 to 39 are written
  // too; with no change past 9 it stays 10.
  for (int i = kProgramCount - 1; i >= count; --i) {
    if (!traits::Equal(values_[static_cast<std::size_t>(i)], default_)) {
      count = i + 1;
      break;
    }
  }
  return count;
}

template <class T, class M>
void PatchParameter<T, M>::TransferStoredValues(CArchive& ar, int count) {
  if (ar.IsStoring()) {
    for (int i = 0; i < count; ++i) traits::Store(ar, values_[static_cast<std::size_t>(i)]);
    return;
  }
  if (count < 0)
    throw CArchiveException(CArchiveException::genericException, "negative value count");
  // The count comes from the archive. Widening it before the multiplication matters: 2^30 floats
  // need 2^32 bytes, which would wrap to 0 in 32 bits.
  ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * traits::kMinArchiveBytes);
  for (int i = 0; i < count; ++i) {
    const T v = traits::Load(ar);
    // Values past the last program are still read, so that whatever follows in the archive starts
    // at the right place.
    if (i < kProgramCount) values_[static_cast<std::size_t>(i)] = v;  // the rest is dropped
  }
  stored_count_ = std::min(count, kProgramCount);
}

template <class T, class M>
void PatchParameter<T, M>::SerializeValues(CArchive& ar, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, kProgramCount - 1);
  // Numbers are stored as they lie in memory (little-endian), a block at once.
  constexpr bool kPlain = std::is_arithmetic_v<T>;
  if (ar.IsStoring()) {
    const int n = last >= first ? last - first + 1 : 0;
    ar << n;
    if constexpr (kPlain) {
      if (n > 0)
        ar.Write(&values_[static_cast<std::size_t>(first)], static_cast<UINT>(n) * sizeof(T));
    } else {
      for (int k = first; k <= last; ++k) traits::Store(ar, values_[static_cast<std::size_t>(k)]);
    }
    return;
  }
  int n = 0;
  ar >> n;
  if (n < 0) throw CArchiveException(CArchiveException::genericException, "negative value count");
  ar.CheckBytesLeft(static_cast<ULONGLONG>(n) * traits::kMinArchiveBytes);
  int i = 0;
  if constexpr (kPlain) {
    // The block read must not run past the requested range, so it takes the smaller of n and the
    // range's size; the loop below consumes the rest. Reading 128 floats into program 5 alone
    // keeps 1 and drops 127.
    const int kept = std::min(n, last >= first ? last - first + 1 : 0);
    if (kept > 0)
      ar.EnsureRead(&values_[static_cast<std::size_t>(first)], static_cast<UINT>(kept) * sizeof(T));
    i = kept;
  }
  for (; i < n; ++i) {
    const T v = traits::Load(ar);
    const int k = first + i;
    if (k <= last) values_[static_cast<std::size_t>(k)] = v;  // past the range: dropped
  }
  const int current = CurrentProgram();
  if (current >= first && current <= last) OnProgramChange(current);
}

// The member bodies are defined in this source, so other sources link against these
// instantiations. A further value type needs its PatchValueTraits specialisation above this point
// and a line here.
template class PatchParameter<short, MetaData_enum>;
template class PatchParameter<CString, MetaData_filename>;
template class PatchParameter<float, MetaData_float>;

void RegisterEnumPatchParameterType() {
  RegisterPersistentType<EnumPatchParameter, PatchParameter_base>(0);
}
void RegisterTextPatchParameterType() {
  RegisterPersistentType<TextPatchParameter, PatchParameter_base>(1);
}
void RegisterFloatPatchParameterType() {
  RegisterPersistentType<FloatPatchParameter, PatchParameter_base>(6);
}
void RegisterGuiPatchParameterTypes() {
  RegisterEnumPatchParameterType();
  RegisterTextPatchParameterType();
  RegisterFloatPatchParameterType();
}
