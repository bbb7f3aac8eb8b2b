// CControl: per-program value stores, the control record and the value
// round trip between panel, programs and DSP side.
#include "document/control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/container.h"
#include "document/extra_parameters.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/visual_hooks.h"
#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "engine/host_value_route.h"
#include "engine/queues/msg_queue.h"
#include "modules/control/panel/ug_control.h"
#include "modules/control/panel/ug_panel_controls.h"
#include "registry/module_info.h"

// Keeps one value per program in the vector that matches value_type_ and moves it between the
// panel, the document record and the DSP half. A setter notes the edit, writes the store, hands
// the value to the DSP half through PushProgramValue and, when the program is the current one,
// tells the listeners through OnPatchValueChanged. A value coming from the DSP half enters through
// Refresh, which writes the store without pushing, so it is not sent back. The value type and the
// program count must be settled before a record is read, because Serialize picks the store by
// them.
IMPLEMENT_SERIAL(CControl, CUG, 1)

namespace {

// Both functions capture the raw control pointer, so the parameter must not outlive the control.
// The constructors hand it to that same control.
std::unique_ptr<generic_parameter> MakeHintParameter(CControl* control) {
  return std::make_unique<parameter_cug_xtra2>(
      CString("Hint"), [control] { return control->GetHint(); },
      [control](const CString& text) { control->SetHint(text); });
}

int PlugNumber(CUG* module, const char* name) {
  CPlug2* plug = module->FindPlug(CString(name));
  return plug ? StringToInt(plug->GetValueText().view()) : -1;
}

}  // namespace

CControl::CControl() { PrependExtraParameter(MakeHintParameter(this)); }

CControl::CControl(Module_Info* type) : CUG(type) {
  PrependExtraParameter(MakeHintParameter(this));
}

int CControl::GetMidiControllerId() { return PlugNumber(this, "MIDI Controller ID"); }
int CControl::GetMidiNrpn() { return PlugNumber(this, "MIDI NRPN"); }

void CControl::SetMidiControllerId(int id) {
  // The plug's owner (this control) tells the listeners with code 32.
  if (CPlug2* plug = FindPlug(CString("MIDI Controller ID")))
    plug->SetValueText(CString(IntToString(id)));
}

void CControl::SetMidiNrpn(int nrpn) {
  if (CPlug2* plug = FindPlug(CString("MIDI NRPN"))) plug->SetValueText(CString(IntToString(nrpn)));
}

// The first cast is a filter: a DSP object that takes host values but is no ug_control gives null.
// A null dsp_ also ends there, since dynamic_cast of null is null.
HostValueSink* CControl::HostValueTwin() {
  if (dynamic_cast<ug_control*>(dsp_) == nullptr) return nullptr;
  return dynamic_cast<HostValueSink*>(dsp_);
}

void CControl::SetValueType(ControlValueType type) {
  // Set before the stores are touched, because SetAllPatchesText below chooses its store by this
  // type.
  value_type_ = type;
  // Just the store of the new type is sized and reset; the other two keep what they had. The size
  // follows patch_count_ as it is now.
  const size_t n = static_cast<size_t>(std::max(patch_count_, 0));
  if (type == ControlValueType::kText) {
    texts_.assign(n, CString());
    SetAllPatchesText(CString());
  } else if (type == ControlValueType::kDouble) {
    doubles_.assign(n, 0.0);
  } else if (type == ControlValueType::kInt) {
    ints_.assign(n, 0);
  }
}

// A control without the plug counts as one that ignores program changes. The result 1 makes
// GetCurrentPatch answer 0, so edits of the current program then land in slot 0.
int CControl::GetEffectivePatchCount() {
  CPlug2* ignore = FindPlugCached("Ignore Program Change", ignore_program_change_);
  if (ignore == nullptr || ignore->GetValueText() == "1") return 1;
  return patch_count_;
}

int CControl::GetCurrentPatch() {
  if (GetEffectivePatchCount() >= 2 && container_ != nullptr) return container_->GetCurrentPatch();
  return 0;
}

int CControl::StoreIndex(int patch) {
  if (patch == -1) patch = GetCurrentPatch();
  size_t size = 0;
  switch (value_type_) {
    case ControlValueType::kInt:
      size = ints_.size();
      break;
    case ControlValueType::kText:
      size = texts_.size();
      break;
    case ControlValueType::kDouble:
      size = doubles_.size();
      break;
    default:
      return -1;
  }
  // The size test is separate from the patch_count_ test because a store can be shorter. Until
  // SetValueType or Serialize fills it, doubles_ is empty, and even patch 0 of 128 gives -1 here.
  if (patch < 0 || patch >= patch_count_ || static_cast<size_t>(patch) >= size) return -1;
  return patch;
}

void CControl::NoteValueEdit() { NoteEdit(CString("Change " + GetTitle().str())); }

void CControl::SetPatchValue(int patch, double value) {
  if (value_type_ != ControlValueType::kDouble) return;
  const int i = StoreIndex(patch);
  // An equal value ends here, so setting the same number twice notes one edit and sends one
  // message.
  if (i < 0 || doubles_[static_cast<size_t>(i)] == value) return;
  // The edit is noted while the store still holds the old value; the write must stay after it.
  NoteValueEdit();
  doubles_[static_cast<size_t>(i)] = value;
  // Pushed for whichever program was edited, so that the DSP half has it before that program is
  // shown. The listeners hear of the current program only.
  PushProgramValue(i);
  if (IsCurrent(i)) OnPatchValueChanged(true);
  SetModifiedFlag();
}

void CControl::SetPatchValueInt(int patch, int value) {
  if (value_type_ != ControlValueType::kInt) return;
  const int i = StoreIndex(patch);
  if (i < 0 || ints_[static_cast<size_t>(i)] == value) return;
  NoteValueEdit();
  ints_[static_cast<size_t>(i)] = value;
  PushProgramValue(i);
  if (IsCurrent(i)) OnPatchValueChanged(true);
  SetModifiedFlag();
}

void CControl::SetPatchValueText(int patch, const CString& text) {
  if (patch == -1) patch = GetCurrentPatch();
  if (patch < 0 || patch >= patch_count_) return;
  switch (value_type_) {
    case ControlValueType::kInt:
      // The typed setters compare parsed values, not texts: "5.00" on a double store that holds 5
      // changes nothing and notes no edit.
      SetPatchValueInt(patch, StringToInt(text.view()));
      break;
    case ControlValueType::kText: {
      const int i = StoreIndex(patch);
      if (i < 0 || texts_[static_cast<size_t>(i)] == text) return;
      NoteValueEdit();
      texts_[static_cast<size_t>(i)] = text;
      PushProgramValue(i);
      if (IsCurrent(i)) OnPatchValueChanged(true);
      SetModifiedFlag();
      break;
    }
    case ControlValueType::kDouble:
      SetPatchValue(patch, StringToDouble(text.view()));
      break;
    default:
      break;
  }
}

// Writes the store and nothing else: no edit, no push, no notification. A caller that needs any of
// these must do it itself, as Refresh does.
void CControl::StorePatchValueText(int patch, const CString& text) {
  const int i = StoreIndex(patch);
  if (i < 0) return;
  const size_t k = static_cast<size_t>(i);
  if (value_type_ == ControlValueType::kInt)
    ints_[k] = StringToInt(text.view());
  else if (value_type_ == ControlValueType::kText)
    texts_[k] = text;
  else if (value_type_ == ControlValueType::kDouble)
    doubles_[k] = StringToDouble(text.view());
}

// Program 0 goes through the normal setter, which notes the edit if its value changes; the others
// are then copied from it. With 128 programs the copy covers 1 to 127.
void CControl::SetAllPatchesText(const CString& text) {
  if (patch_count_ <= 0) return;
  SetPatchValueText(0, text);
  CopyPatchValue(0, 1, patch_count_ - 1);
}

// Both ends of the range are inclusive and are clamped: with 128 programs, first 1 and last 500
// become 1 to 127. No edit is noted here, so that is up to the caller. With a single program the
// range 1 to 0 is empty and the loops do not run.
void CControl::CopyPatchValue(int from, int first, int last) {
  if (from < 0 || from >= patch_count_) return;
  first = std::max(first, 0);
  last = std::min(last, patch_count_ - 1);
  auto copy = [&](auto& store) {
    // The store may hold fewer values than patch_count_, so its own size limits the copy too.
    const int top = std::min(last, static_cast<int>(store.size()) - 1);
    if (from >= static_cast<int>(store.size())) return;
    for (int i = first; i <= top; ++i)
      store[static_cast<size_t>(i)] = store[static_cast<size_t>(from)];
  };
  if (value_type_ == ControlValueType::kInt)
    copy(ints_);
  else if (value_type_ == ControlValueType::kText)
    copy(texts_);
  else if (value_type_ == ControlValueType::kDouble)
    copy(doubles_);
  for (int i = first; i <= last; ++i) PushProgramValue(i);
  const int current = GetCurrentPatch();
  // One notification after the whole range is written and pushed, and only if the current program
  // lies in it.
  if (current >= first && current <= last) OnPatchValueChanged(true);
}

double CControl::GetPatchValue(int patch) {
  // With program changes ignored, or outside a container, every program reads as program 0.
  // ProgramWord relies on this, so BuildDSP then fills all slots of a numeric control with the
  // value of program 0.
  if (GetEffectivePatchCount() < 2 || container_ == nullptr) patch = 0;
  const int i = StoreIndex(patch);
  if (i < 0) return 0.0;
  if (value_type_ == ControlValueType::kDouble) return doubles_[static_cast<size_t>(i)];
  if (value_type_ == ControlValueType::kInt) return ints_[static_cast<size_t>(i)];
  return 0.0;
}

int CControl::GetPatchValueInt(int patch) {
  if (GetEffectivePatchCount() < 2 || container_ == nullptr) patch = 0;
  const int i = StoreIndex(patch);
  if (i < 0) return 0;
  if (value_type_ == ControlValueType::kInt) return ints_[static_cast<size_t>(i)];
  // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (value_type_ == ControlValueType::kDouble)
    return static_cast<int>(doubles_[static_cast<size_t>(i)]);
  return 0;
}

CString CControl::GetReadoutText(int patch) {
  if (patch == -1) patch = GetCurrentPatch();
  // A program outside the range shows program 0 instead of failing. If the store is empty as well,
  // i is -1 and a double reads "0.000", while the other types give an empty text.
  if (patch < 0 || patch >= patch_count_) patch = 0;
  const int i = StoreIndex(patch);
  CString text;
  switch (value_type_) {
    case ControlValueType::kInt:
      if (i >= 0) text.Format("%d", ints_[static_cast<size_t>(i)]);
      return text;
    case ControlValueType::kText:
      return i >= 0 ? texts_[static_cast<size_t>(i)] : CString();
    case ControlValueType::kDouble: {
      const float v = i >= 0 ? static_cast<float>(doubles_[static_cast<size_t>(i)]) : 0.0f;
      // Fewer decimals as the value grows: 0.5 gives "0.500", 12.5 gives "12.50" and 440 gives
      // "440.0". Negative numbers are below 1 and so get three decimals, as in "-50.000".
      const char* format = v < 1.0f ? "%.3f" : v < 100.0f ? "%.2f" : "%.1f";
      text.Format(format, static_cast<double>(v));
      return text;
    }
    default:
      return CString("UnSupported Datatype");
  }
}

// With push the value counts as changed and the DSP side is told as well. Without it the listeners
// just show the value again, which suits program changes and values that came from the DSP side.
void CControl::OnPatchValueChanged(bool push) {
  if (GetEffectivePatchCount() <= 0) return;
  if (push) {
    NotifyValueChanged();
    SendValueToDSP();
  } else {
    NotifyValueRefreshed();
  }
}

void CControl::SendValueToDSP() {
  // A DSP half with a program store recalls the value with the message
  // that stores it (PushProgramValue).
  if (dsp_ != nullptr && dynamic_cast<DspProgramValues*>(dsp_) == nullptr)
    NotifyDSPClones(ug_control::kNotifyValueChanged, 0);
}

int32_t CControl::ProgramWord(int index) {
  if (value_type_ == ControlValueType::kInt) return GetPatchValueInt(index);
  if (value_type_ != ControlValueType::kDouble) return 0;
  const float v = static_cast<float>(GetPatchValue(index));
  int32_t word;
  // Copies the bits rather than converting the number: 1.0 becomes 0x3F800000, not 1.
  std::memcpy(&word, &v, sizeof word);
  return word;
}

void CControl::PushProgramValue(int index) {
  auto* control = dynamic_cast<ug_panel_control*>(dsp_);
  // A null dsp_ also gives a null control, so dsp_ can be used without a test below. The index is
  // checked against the fixed size of the DSP store, which is a different limit from patch_count_.
  if (control == nullptr || index < 0 || index >= kControlPrograms) return;
  const bool text = value_type_ == ControlValueType::kText;
  MvAudioMaster* master = dsp_->AudioMaster();
  if (master == nullptr || dsp_->Handle() == 0) {
    // No engine owns the object yet: nothing else touches its store.
    if (!text)
      control->TakeProgramWord(index, ProgramWord(index));
    else if (auto* entry = dynamic_cast<ug_text_entry*>(dsp_))
      entry->TakeProgramText(index, GetReadoutText(index).str());
    return;
  }
  // One message carries the program and its value.
  if (!text) {
    my_msg_que_output_stream s(&master->UiQueue(), dsp_->Handle(), kMsgControlValue);
    s << static_cast<int32_t>(index) << ProgramWord(index);
    s.Send();
    return;
  }
  const std::string value = GetReadoutText(index).str();
  my_msg_que_output_stream s(&master->UiQueue(), dsp_->Handle(), kMsgControlText);
  // The length goes ahead of the bytes because no terminator is written: "abc" for program 2 is
  // sent as 2, 3 and three bytes.
  s << static_cast<int32_t>(index) << static_cast<int32_t>(value.size());
  s.Write(value.data(), value.size());
  s.Send();
}

ug_base* CControl::BuildDSP() {
  ug_base* dsp = CUG::BuildDSP();
  if (dsp == nullptr) return nullptr;
  // The new object is not running yet: its program store is filled here.
  if (auto* store = dynamic_cast<DspProgramValues*>(dsp)) {
    // Runs over all DSP slots, even those past patch_count_. For these ProgramWord gives 0 and
    // GetReadoutText gives the text of program 0.
    for (int i = 0; i < kControlPrograms; ++i) {
      if (value_type_ == ControlValueType::kText)
        store->SetProgramText(i, GetReadoutText(i).str());
      else
        store->SetProgramWord(i, ProgramWord(i));
    }
    if (auto* control = dynamic_cast<ug_panel_control*>(dsp))
      control->SetCurrentProgram(GetCurrentPatch());
  }
  NotifyDSPClones(ug_control::kNotifyBuilt, 0);
  return dsp;
}

CVisualOb* CControl::CreateVisual(int view) {
  const auto flags = static_cast<uint32_t>(GetTypeFlags());
  // The panel frame is made only for a type that has a panel view and does not bring its own
  // visual. An object without a module type has flags 0 and takes the CUG way. Without hooks the
  // result is null, so callers must accept that.
  if (view != kPanelView || (flags & MI_PANEL_VIEW) == 0 || (flags & MI_OWN_PANEL_VISUAL) != 0)
    return CUG::CreateVisual(view);
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  return hooks != nullptr ? hooks->CreateFrame(this) : nullptr;
}

void CControl::InitVisual(CVisualOb* visual) {
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) hooks->InitControlVisual(this, visual);
}

void CControl::Refresh() {
  std::string text;
  if (const auto* control = dynamic_cast<const ug_panel_control*>(dsp_)) {
    text = control->PublishedValueText();
    if (text.empty()) return;  // a module that publishes nothing
  } else if (const auto* source = dynamic_cast<const DspControlValue*>(dsp_))
    text = source->GetControlValueText();
  else
    return;
  // Stored without a push, because the DSP side already has this value. No edit is noted, though
  // the document is marked modified.
  StorePatchValueText(-1, CString(text));
  SetModifiedFlag();
  NotifyValueRefreshed();
}

void CControl::OnProgramChange(int /*program*/) {
  if (GetEffectivePatchCount() > 1) OnPatchValueChanged(false);
}

namespace {

// The values of one kind: `count` of them, kept in `values` (which holds
// `keep`, padded with the kind's zero). Storing writes the first `count`.
template <class T>
void TransferControlValues(CArchive& ar, std::vector<T>& values, int count, size_t keep) {
  if (ar.IsStoring()) {
    for (int i = 0; i < count; ++i) ar << values[static_cast<size_t>(i)];
    return;
  }
  // Checked before the store is replaced and the loop starts; a count of 128 ints asks for 512
  // bytes.
  ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * sizeof(T));
  values.assign(keep, T{});
  for (int i = 0; i < count; ++i) {
    T v{};
    ar >> v;
    // Values past the store are still read, so that the archive stands at the next field. With 200
    // values for 128 programs, the last 72 are dropped.
    if (static_cast<size_t>(i) < keep) values[static_cast<size_t>(i)] = v;
  }
}

// How many values a record stores: those read (all for a control not read)
// and any later one that was changed since.
template <class T>
int StoredCount(const std::vector<T>& values, int read) {
  int count = read < 0 ? static_cast<int>(values.size()) : read;
  // Searches from the end for a value that is not zero. If 1 value was read and index 5 now holds
  // 7, the result is 6, so indexes 0 to 5 are stored. If the later ones are all zero, it stays 1.
  for (int i = static_cast<int>(values.size()) - 1; i >= count; --i)
    if (!(values[static_cast<size_t>(i)] == T{})) return i + 1;
  // The store may be shorter than the count that was read (200 read, 128 kept), and the writing
  // loop indexes it without a check.
  return std::min(count, static_cast<int>(values.size()));
}

}  // namespace

// The order of the fields and the version tests are the record format, shared by loading and
// storing. The value type is not in the record, so a wrong value_type_ would read the bytes as the
// wrong kind and shift all that follows.
void CControl::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  if (version > 83) ar.Transfer(extra_value_);
  int n = 0;
  if (version > 18) {
    if (!loading) {
      const int read = single_stored_value_ ? 1 : stored_value_count_;
      if (value_type_ == ControlValueType::kInt)
        n = StoredCount(ints_, read);
      else if (value_type_ == ControlValueType::kText)
        n = StoredCount(texts_, read);
      else if (value_type_ == ControlValueType::kDouble)
        n = StoredCount(doubles_, read);
    }
    ar.Transfer(n);
    // Must come before n is used as a size, where a negative number would turn into a huge one.
    if (n < 0) throw CArchiveException(CArchiveException::badIndex, "negative value count");
    const size_t keep = static_cast<size_t>(std::max(patch_count_, 0));
    if (value_type_ == ControlValueType::kInt) {
      TransferControlValues(ar, ints_, n, keep);
    } else if (value_type_ == ControlValueType::kText) {
      CStringArray texts;
      if (!loading)
        for (int i = 0; i < n; ++i) texts.Add(texts_[static_cast<size_t>(i)]);
      texts.Serialize(ar);
      if (loading) {
        texts_.assign(keep, CString());
        // The array brings its own count, so the loop goes by its size and not by n.
        for (int i = 0; i < texts.GetSize() && static_cast<size_t>(i) < keep; ++i)
          texts_[static_cast<size_t>(i)] = texts[i];
      }
    } else if (value_type_ == ControlValueType::kDouble) {
      TransferControlValues(ar, doubles_, n, keep);
    }
  }
  if (loading) {
    // Remembers that one value stands for all programs. Init spreads it once the tree is read, and
    // stored_value_count_ decides how many values the next store writes.
    single_stored_value_ = n == 1 && patch_count_ > 1;
    stored_value_count_ = n;
  }
  ar.Transfer(panel_rect_);
  if (version >= 61) ar.Transfer(hint_);
}

void CControl::Init(bool loaded) {
  CUG::Init(loaded);
  if (loaded && single_stored_value_) {
    // CopyPatchValue never grows a store, so short texts are extended first.
    if (value_type_ == ControlValueType::kText && texts_.size() < static_cast<size_t>(patch_count_))
      texts_.resize(static_cast<size_t>(patch_count_));
    CopyPatchValue(0, 1, patch_count_ - 1);
  }
}

CRect CControl::GetRect(int view) { return view == kPanelView ? panel_rect_ : CUG::GetRect(view); }

void CControl::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CUG::SetRect(view, rect);
    return;
  }
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  // The view code itself travels in the data pointer, so an observer casts it back and must not
  // dereference it. An unchanged rectangle is not announced.
  CDocOb::NotifySafe(notify::kRectChanged,
                     reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
}

void CControl::SetTitle(const CString& title) {
  CUG::SetTitle(title);
  if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
  RefreshValue();
}

void CControl::OnPlugValueChanged(CPlug2* plug) {
  CUG::OnPlugValueChanged(plug);
  const CString name = plug->GetName();
  if (name == "Appearance" || name == "Show Readout" || name == "Show Title On Panel") {
    if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
    RefreshValue();
  } else if (name == "MIDI Controller ID") {
    // A number set through SetMidiControllerId also arrives here, by way of the plug, so both
    // routes tell the parameter's listeners in one place.
    generic_parameter::Notify(notify::kMidiControllerChanged);
  } else if (name == "MIDI NRPN") {
    generic_parameter::Notify(notify::kNrpnChanged);
  }
}

// A control wired to a plug takes over its name, range, file extension and value. Only a wire that
// leaves this control counts; MIDI wires and the control's own partner plug are passed over.
void CControl::OnPlugConnected(CLine2* wire) {
  CPlug2* source = wire->GetFrom();
  CPlug2* destination = wire->GetTo();
  if (source == nullptr || destination == nullptr || source->GetOwner() != this) return;
  if (source->GetDirection() != DR_OUT || source->GetDataType() == DT_MIDI) return;
  if (destination == source->GetPartner()) return;
  SetTitle(destination->GetName());
  hint_.Empty();
  double range[4];
  destination->GetRange(range);
  AdoptPlugRange(range);
  AdoptPlugFileExtension(destination->GetFileExtension());
  RefreshValue();
  const CString value = destination->GetValueText();
  // An empty value leaves the stored ones alone; any other goes to all programs.
  if (!value.IsEmpty()) SetAllPatchesText(value);
  if (destination->GetFlags() & 2) {
    // From here on the effective count is 1 and program 0 is used, which the step above has
    // already filled.
    if (CPlug2* ignore = FindPlug("Ignore Program Change")) ignore->AssignValueText(CString("1"));
  }
}

void CControl::OnPlugDisconnected(CPlug2* plug) {
  // An output that still has other wires is left as it is; the base acts only when the last one is
  // gone.
  if (plug->GetDirection() != DR_IN && plug->WireCount() == 0) CUG::OnPlugDisconnected(plug);
}
