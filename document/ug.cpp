// CUG and CUG2: module records, plug list, DSP link and module commands.
#include "document/ug.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

#include "document/container.h"
#include "document/document_services.h"
#include "document/extra_parameters.h"
#include "document/iterators.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "document/visual_hooks.h"
#include "engine/document_version.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "params/feature_rows.h"
#include "registry/module_info.h"

// Builds a module's plugs from its type's pins or from an archive, keeps them in pin-index order,
// and carries changes between plugs, observers and the DSP object. InsertPlug, Serialize,
// RemovePlug and ReleasePlugs raise plugs_generation_ when they change the list, and
// FindPlugCached depends on that. Text values reach the engine through OnPlugValueChanged, which
// finds the DSP plug by the counting in GetUPlugIndex. Losing its last wire can delete a plug,
// through OnPlugDisconnected and RemovePlug, so a loop that cuts wires cannot go on using its
// iterator.
IMPLEMENT_SERIAL(CUG, CDocOb, 1)
IMPLEMENT_SERIAL(CUG2, CUG, 1)

namespace {

// The lambdas keep the raw module pointer, so the parameter must not outlive the module; the
// module owns it in extra_parameters_, and the destructor clears that list.
std::unique_ptr<generic_parameter> MakeTitleParameter(CUG* module) {
  return std::make_unique<parameter_cug_xtra2>(
      CString("Title"), [module] { return module->GetTitle(); },
      [module](const CString& text) { module->SetTitle(text); });
}

}  // namespace

CUG::CUG() { AppendExtraParameter(MakeTitleParameter(this)); }

CUG::CUG(Module_Info* type) : CDocOb(type) {
  if (type != nullptr) {
    // Stored quietly: a title taken from the type is not an edit, so nobody is told.
    title_.SetValueQuiet(CString(type->GetName()));
    const InterfaceObjectArray& pins = type->GetPins();
    for (size_t i = 0; i < pins.size(); ++i) {
      if (CPlug2* plug = CreatePlug(static_cast<int>(i), pins[i])) InsertPlug(plug);
    }
  }
  AppendExtraParameter(MakeTitleParameter(this));
}

CUG::~CUG() {
  // The back link is cleared only while it still names this module, so a DSP object linked to
  // another module in the meantime keeps that link.
  if (dsp_ != nullptr && dsp_->DocumentModule() == this) dsp_->SetDocumentModule(nullptr);
  dsp_ = nullptr;
  DetachAll(16);
  extra_parameters_.clear();
  ReleasePlugs();
  // Controls still attached to the title are detached before it goes.
  title_.DetachAll();
}

void CUG::AppendExtraParameter(std::unique_ptr<generic_parameter> parameter) {
  extra_parameters_.push_back(std::move(parameter));
}

void CUG::PrependExtraParameter(std::unique_ptr<generic_parameter> parameter) {
  extra_parameters_.insert(extra_parameters_.begin(), std::move(parameter));
}

std::unique_ptr<ParameterIterator> CUG::CreateParameterIterator() {
  // The iterator gets bare pointers while the module keeps ownership, so it must not be used once
  // a plug or extra parameter it lists is gone.
  std::vector<generic_parameter*> items;
  AppendPlugParameters(this, items);
  for (auto& p : extra_parameters_) items.push_back(p.get());
  return std::make_unique<VectorParameterIterator>(std::move(items));
}

bool CUG::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Short Name", datatype::kText, "", FeatureVariable<&CUG::title_>, 0, 256},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void CUG::OnFeatureChange(generic_variable* variable) {
  if (variable != &title_) return;
  SetModifiedFlag();
  // Observers get a pointer to this local copy, which dies on return, so one that keeps the text
  // must copy it. The container's observers get the module itself instead.
  CString title = title_.Value();
  NotifySafe(notify::kTitleChanged, &title);
  if (container_ != nullptr) container_->NotifySafe(notify::kChildTitleChanged, this);
}

void CUG::CreateFeaturePlugs() {
  it_features it(this);
  for (it.First(); !it.IsDone(); it.Next()) {
    const feature_info& f = it.CurrentItem();
    // Pin index -1 makes InsertPlug put these plugs ahead of those made from pins, whose indices
    // start at 0, and behind earlier feature plugs, so the feature order is kept. A feature marked
    // as a control becomes an output, any other an input.
    auto* plug = new CPlugFeature(this, it.Index(), -1, CString("0"), f.name,
                                  f.control ? DR_OUT : DR_IN, f.data_type, f.extra_text);
    plug->SetFeatureFlags(f.extra);
    InsertPlug(plug);
    NotifyContainerPlugsChanged();
  }
}

void CUG::ReleasePlugs() {
  // Partners on other modules only forget these plugs; each module deletes
  // its own plugs, so teardown order between modules does not matter.
  while (!plugs_.empty()) {
    CPlug2* plug = plugs_.back();
    // Taken off the list and counted before the delete, so code reached from the plug's destructor
    // no longer finds it in plugs_.
    plugs_.pop_back();
    ++plugs_generation_;
    delete plug;
  }
}

void CUG::Serialize(CArchive& ar) {
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  // The order of transfers is the record layout, so no step can move. Version 40 holds the base
  // record, plugs, title, disabled flag and rectangle; version 20 only plugs, title and flag;
  // version 7 has the old type number between title and flag. Where the rectangle is absent,
  // structure_rect_ keeps the value it had.
  if (version > 36) CDocOb::Serialize(ar);
  ar.TransferOwned(plugs_, this);
  if (loading) ++plugs_generation_;
  CString title = title_.Value();
  ar.Transfer(title);
  if (loading) {
    title_.SetValueQuiet(title);
    for (CPlug2* plug : plugs_) plug->SetOwner(this);
  }
  if (version <= 7) {
    int old_number = module_type_ ? module_type_->GetOldTypeNumber() : -1;
    ar.Transfer(old_number);
    if (loading) module_type_ = FindModuleTypeByOldNumber(old_number);
  }
  ar.TransferAs<short>(disabled_);
  if (version > 36) ar.Transfer(structure_rect_);
}

void CUG::Init(bool loaded) {
  // Walking a copy lets a plug's Init insert further plugs without breaking the loop; those new
  // plugs are not initialised here.
  const std::vector<CPlug2*> plugs = plugs_;
  for (CPlug2* plug : plugs) plug->Init(loaded);
}

void CUG::InsertPlug(CPlug2* plug) {
  plug->SetOwner(this);
  // Goes in before the first plug with a greater index, so equal indices keep their order of
  // arrival: adding index 1 to 0, 1, 1, 3 puts it just before the 3. The container is not told;
  // AddPlug does that.
  auto it = std::find_if(plugs_.begin(), plugs_.end(),
                         [&](CPlug2* p) { return p->GetPinIndex() > plug->GetPinIndex(); });
  plugs_.insert(it, plug);
  ++plugs_generation_;
}

void CUG::AddPlug(CPlug2* plug) {
  InsertPlug(plug);
  NotifyContainerPlugsChanged();
}

void CUG::NotifyContainerPlugsChanged() {
  if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
}

CPlug2* CUG::CreatePlug(int pin_index, const InterfaceObject& pin) {
  const CString name(pin.GetName());
  const CString default_text(pin.GetDefault());
  // The order of the tests decides for pins that fit several: container I/O wins over PF_GUI, and
  // PF_GUI over PF_USER_NAMED. The new plug is not on the list yet, so the caller must insert it.
  if (pin.GetDirection() == DR_CONTAINER_IO) return new CPlugIO2(this, pin_index, name);
  if (pin.GetFlags() & PF_GUI)
    return new CPlugFeature4(this, -1, pin_index, default_text, name, pin.GetDirection(),
                             pin.GetDataType(), CString(pin.GetEnumList()));
  if (pin.GetFlags() & PF_USER_NAMED) return new CPlugNameable(this, pin_index, default_text, name);
  return new CPlug2(this, pin_index, default_text);
}

CPlug2* CUG::GetPlug(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= plugs_.size()) return nullptr;
  return plugs_[static_cast<size_t>(index)];
}

int CUG::CountAudioPlugs(int direction) {
  int n = 0;
  for (CPlug2* p : plugs_)
    if (p->GetDataType() == DT_FSAMPLE && p->GetDirection() == direction && !p->IsUnusedSpare())
      ++n;
  return n;
}

CPlug2* CUG::FindMidiInput() {
  for (CPlug2* p : plugs_)
    if (p->GetDataType() == DT_MIDI && p->GetDirection() == DR_IN && !p->IsUnusedSpare()) return p;
  return nullptr;
}

CPlug2* CUG::FindMidiOutput() {
  for (CPlug2* p : plugs_)
    if (p->GetDataType() == DT_MIDI && p->GetDirection() == DR_OUT && !p->IsUnusedSpare()) return p;
  return nullptr;
}

// Counts n down from zero-based, so n = 1 gives the second match and a negative n none. Unused
// spares count here, unlike in the MIDI searches.
CPlug2* CUG::GetPlugByType(int direction, int data_type, int n) {
  for (CPlug2* p : plugs_) {
    if (p->GetDirection() == direction && p->GetDataType() == data_type) {
      if (n-- == 0) return p;
    }
  }
  return nullptr;
}

CPlug2* CUG::FindPlug(const CString& name) {
  const std::string_view wanted = name.view();
  for (CPlug2* p : plugs_) {
    // A plain plug is named by its pin: compared in place (controls look
    // their settings up by name on every program change).
    if (typeid(*p) == typeid(CPlug2) ? p->GetPinDescription().GetName() == wanted
                                     : p->GetName() == name)
      return p;
  }
  return nullptr;
}

CPlug2* CUG::FindPlugCached(const char* name, plug_cache& cache) {
  // Only the generation is compared, so one cache must serve one module and one name. The starting
  // value of all ones forces a search the first time, and a search that finds nothing is
  // remembered as well.
  if (cache.generation == plugs_generation_) return cache.plug;
  CPlug2* plug = FindPlug(CString(name));
  // Plugs that can be renamed are looked up every time.
  if (plug != nullptr && typeid(*plug) != typeid(CPlug2)) return plug;
  cache.plug = plug;
  cache.generation = plugs_generation_;
  return plug;
}

CPlug2* CUG::FindIOFeaturePlug() {
  for (CPlug2* p : plugs_)
    if (p->GetDirection() == DR_CONTAINER_IO) return p;
  return nullptr;
}

int CUG::GetUPlugIndex(CPlug2* plug) {
  // Counts only plugs that have a DSP counterpart: with an audio plug, a GUI-only plug and a
  // second audio plug, the last one gets index 1. A GUI plug is counted only if it carries both
  // PF_GUI and PF_GUI_WITH_DSP.
  int index = 0;
  for (CPlug2* p : plugs_) {
    if (p == plug) return index;
    if (p->IsUnusedSpare()) continue;
    const int flags = p->GetFlags();
    if (p->IsGuiPlug() && !((flags & PF_GUI_WITH_DSP) && (flags & PF_GUI))) continue;
    ++index;
  }
  return -1;
}

UPlug* CUG::GetUPlug(CPlug2* plug) {
  if (dsp_ == nullptr) return nullptr;
  const int index = GetUPlugIndex(plug);
  if (index < 0 || index >= dsp_->PlugCount()) return nullptr;
  return dsp_->GetPlug(index);
}

void CUG::NotifyDSPClones(int code, int value) {
  // The chain starts at dsp_ itself, so it is told along with its clones, and without a DSP object
  // nothing happens.
  for (ug_base* u = dsp_; u != nullptr; u = u->NextClone()) u->SendNotify(code, value);
}

CString CUG::ResolveAutoText(const CString& text) {
  // Only the exact text is replaced. With two wired auto-duplicate plugs named Sine and Saw the
  // list becomes "Sine,Saw"; a duplicate without a wire is left out.
  if (text != "{AUTO}") return text;
  CString result;
  bool any = false;
  for (CPlug2* p : plugs_) {
    if ((p->GetFlags() & PF_AUTO_DUPLICATE) && p->WireCount() > 0) {
      if (any) result += ",";
      result += p->GetName();
      any = true;
    }
  }
  return any ? result : CString("<none>");
}

void CUG::DetachDSP() {
  if (dsp_ != nullptr && dsp_->DocumentModule() == this) dsp_->SetDocumentModule(nullptr);
  dsp_ = nullptr;
}

void CUG::RequestRefresh() {
  // A module still in the queue is not queued again, so repeated requests before the GUI thread
  // gets to it cost one entry.
  if (refresh_sink_ != nullptr && !IsQueued()) refresh_sink_->QueueRefresh(this);
}

void CUG::Refresh() {
  for (ug_base* u = dsp_; u != nullptr; u = u->NextClone()) u->OnGuiRefresh();
}

bool CUG::IsDisabled() {
  if (disabled_) return true;
  // Asks up through the enclosing containers, so a module in a disabled container counts as
  // disabled while its own flag stays clear.
  return container_ != nullptr && container_->IsDisabled();
}

void CUG::RemovePlug(CPlug2* plug) {
  auto it = std::find(plugs_.begin(), plugs_.end(), plug);
  if (it == plugs_.end()) return;
  if (CPlugIO2* io = DYNAMIC_DOWNCAST(CPlugIO2, plug)) {
    CPlugIO2* partner = static_cast<CPlugIO2*>(io->GetPartner());
    if (partner != nullptr) {
      // Both links are cut before the partner goes, otherwise the partner's own RemovePlug would
      // come back to remove this plug.
      io->SetPartner(nullptr);
      partner->SetPartner(nullptr);
      if (partner->GetOwner() != nullptr) partner->GetOwner()->RemovePlug(partner);
    }
  }
  // Searched for again because removing the partner runs other code that may have changed this
  // list and made the first iterator invalid.
  it = std::find(plugs_.begin(), plugs_.end(), plug);
  if (it != plugs_.end()) plugs_.erase(it);
  ++plugs_generation_;
  delete plug;
  NotifyContainerPlugsChanged();
  RefreshEnumPlugs();
}

void CUG::OnPlugsChanged(CPlug2* /*plug*/) {
  NotifyContainerPlugsChanged();
  RefreshEnumPlugs();
}

void CUG::RefreshEnumPlugs() {
  // The copy keeps the loop's iterators valid if a query changes plugs_.
  const std::vector<CPlug2*> plugs = plugs_;
  for (CPlug2* p : plugs) {
    if (p->GetDataType() != DT_ENUM || p->IsGuiPlug()) continue;
    // GUI enum plugs re-send their list to their bound variable once the
    // GUI-side variables exist.
    if (p->GetPinDescription().GetDefault() == "{AUTO}") p->QueryUpstream(p, kQueryRefreshList);
  }
}

void CUG::OnPlugValueChanged(CPlug2* plug) {
  if (dsp_ == nullptr || plug->IsGuiPlug()) return;
  const int direction = plug->GetDirection();
  // An input or parameter with a live connection gets its value from there, so its text is sent
  // only while it has none. PF_VALUE_OUTPUT plugs send regardless of connections.
  const bool sends =
      (plug->GetFlags() & PF_VALUE_OUTPUT) ||
      (plug->CountLiveConnections() == 0 && (direction == DR_IN || direction == DR_PARAMETER));
  if (!sends) return;
  if (UPlug* u = GetUPlug(plug)) u->SetTextValue(plug->GetValueText().GetString());
}

int CUG::AnswerPlugQuery(CPlug2* plug, CPlug2* /*asking*/, int code) {
  if (!plug->IsGuiPlug()) return 0;
  if (code != kQueryBind && code != kQueryUnbind) return 0;
  // A plug that is not an output answers with its direction and leaves its binding alone; an
  // output does the binding or unbinding and answers 0.
  if (plug->GetDirection() != DR_OUT) return plug->GetDirection();
  if (code == kQueryBind)
    plug->BindToUpstream();
  else
    plug->Unbind();
  return 0;
}

void CUG::OnPlugDisconnected(CPlug2* plug) {
  // While a container deletes its children nothing is tidied up.
  if (container_ != nullptr && container_->IsTearingDown()) return;
  if (CContainer* self = DYNAMIC_DOWNCAST(CContainer, this);
      self != nullptr && self->IsTearingDown())
    return;
  // An auto-duplicate plug goes only when neither it nor its partner has a wire left. RemovePlug
  // deletes it, so the caller must not touch the plug after this call.
  if ((plug->GetFlags() & PF_AUTO_DUPLICATE) == 0 || plug->WireCount() > 0) return;
  CPlug2* partner = plug->GetPartner();
  if (partner != nullptr && partner->WireCount() > 0) return;
  RemovePlug(plug);
}

void CUG::OnCommand(int command) {
  if (command == kCmdDisable) {
    ToggleDisabled();
  } else if (command == kCmdNotifyDsp) {
    if (dsp_ != nullptr) dsp_->SendNotify(ug_base::kNotifyNone, 0);
  } else if (command == kCmdAutomationView) {
    if (DocumentServices* doc = GetDocument())
      doc->OpenView(this, kMidiAutomationView, GetTitle(), -1);
  } else if (command == kCmdModuleFirst) {
  } else if (command >= kCmdProgramFirst && command <= kCmdProgramLast) {
    // Commands map to zero-based programs: kCmdProgramFirst + 5 selects program 5. A container
    // switches directly, any other module gets the text "5" in its "Program" plug, and one without
    // that plug ignores the command.
    CString number;
    number.Format("%d", command - kCmdProgramFirst);
    if (CContainer* self = DYNAMIC_DOWNCAST(CContainer, this))
      self->SetProgram(command - kCmdProgramFirst);
    else if (CPlug2* program = FindPlug("Program"))
      program->SetValueText(number);
  } else {
    CDocOb::OnCommand(command);
  }
}

void CUG::Delete() {
  // Disconnecting can remove plugs from the list, which makes the iterator invalid, so the scan
  // starts again from the end after each one. It stops when a full pass finds no wired plug.
  while (!plugs_.empty()) {
    bool any = false;
    for (auto it = plugs_.rbegin(); it != plugs_.rend(); ++it) {
      if ((*it)->WireCount() > 0) {
        (*it)->DisconnectAll();
        any = true;
        break;
      }
    }
    if (!any) break;
  }
  CDocOb::Delete();
}

CString CUG::DspInfoText() {
  if (dsp_ == nullptr) return CString();
  // A polyphonic "Osc" sorted at 12 as voice 0 reads "12v0 Osc+"; with a negative voice number it
  // reads "12Osc+".
  std::string text = dsp_->SortOrder() < 0 ? std::string("?") : std::to_string(dsp_->SortOrder());
  if (dsp_->VoiceNumber() >= 0) text += "v" + std::to_string(dsp_->VoiceNumber()) + " ";
  text += GetTitle().str();
  if ((dsp_->Flags() & UGF_POLYPHONIC) != 0)
    text += (dsp_->Flags() & UGF_STAR_LABEL) != 0 ? "*" : "+";
  return CString(text);
}

void CUG::ShowDspInfo() {
  if (dsp_ == nullptr) return;
  CString text = DspInfoText();
  NotifySafe(notify::kTitleChanged, &text);
}

CRect CUG::GetRect(int view) {
  return view == kStructureView ? structure_rect_ : CRect(0, 0, 0, 0);
}

void CUG::SetRect(int view, const CRect& rect) {
  if (view != kStructureView || rect == structure_rect_) return;
  structure_rect_ = rect;
  // The pointer argument carries the view code itself, so observers must convert it back and not
  // follow it.
  NotifySafe(notify::kRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(kStructureView)));
}

void CUG::SetTitle(const CString& title) { title_.SetValue(title); }

CVisualOb* CUG::CreateVisual(int view) {
  // The view codes are the type's view flags (128 panel, 256 structure).
  if ((static_cast<uint32_t>(GetTypeFlags()) & static_cast<uint32_t>(view)) == 0) return nullptr;
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  if (view != kPanelView || !HasPanelView())
    return hooks != nullptr ? hooks->CreateModuleBox(this, view) : nullptr;
  if (module_type_ != nullptr && (module_type_->GetFlags() & MI_OWN_PANEL_VISUAL) != 0)
    return module_type_->CreateVisualObject();
  return hooks != nullptr ? hooks->CreateFrame(this) : nullptr;
}

void CUG::PopulateVisual(CVisualOb* visual) {
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) hooks->PopulateModulePanel(this, visual);
}

bool CUG::CopyFrom(CUG* other) {
  const std::vector<CPlug2*>& theirs = other->Plugs();
  // Plugs are paired by name, so the two modules may differ in layout; a plug without a namesake
  // is passed over. Connections for the whole list are copied before the first value.
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    if (CPlug2* mine = FindPlug((*it)->GetName())) mine->CopyConnectionsFrom(*it);
  }
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    if (CPlug2* mine = FindPlug((*it)->GetName())) mine->AssignValueText((*it)->GetValueText());
  }
  // Goes through the virtual call because the panel rectangle belongs to CUG2; a plain CUG ignores
  // it. The structure rectangle below is set without a notice.
  SetRect(kPanelView, other->GetRect(kPanelView));
  structure_rect_ = other->structure_rect_;
  title_.SetValueQuiet(other->title_.Value());
  disabled_ = other->disabled_;
  // The result is the copied disabled flag, not a sign of success.
  return disabled_;
}

void CUG::ToggleDisabled() {
  disabled_ = !disabled_;
  NotifySafe(notify::kDisabledChanged, &disabled_);
  DocumentServices* doc = GetDocument();
  // A disabled module gets no DSP object when the engine is built, so a running engine is started
  // again for the new flag to count.
  if (doc != nullptr && doc->IsSoundEngineRunning()) doc->StartSoundEngine();
}

void CUG2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  ar.Transfer(panel_rect_);
}

CRect CUG2::GetRect(int view) { return view == kPanelView ? panel_rect_ : CUG::GetRect(view); }

void CUG2::SetRect(int view, const CRect& rect) {
  if (view == kPanelView && rect != panel_rect_) {
    panel_rect_ = rect;
    NotifySafe(notify::kRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
  }
  // Does nothing more for the panel view, since CUG::SetRect accepts only the structure view.
  CUG::SetRect(view, rect);
}
