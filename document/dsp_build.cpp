// The document side of the engine build: one walk of the container tree
// that makes every enabled module's DSP object, files it in a DSP container,
// turns wires into DSP connections and gives each container that keeps
// programs the DSP half of its patch memory.
#include "document/dsp_build.h"

#include <stdexcept>
#include <vector>

#include "document/container.h"
#include "document/line.h"
#include "document/plug.h"
#include "engine/audio_master.h"
#include "engine/mv_exception.h"
#include "engine/ug_container.h"
#include "modules/control/panel/ug_control.h"
#include "params/patch_manager.h"
#include "registry/module_info.h"

namespace {

thread_local MvAudioMaster* t_build_master = nullptr;

// Document plugs that have no DSP plug: unused spares, and GUI plugs that
// are not also DSP plugs. The same rule as CUG::GetUPlugIndex.
bool ReachesDsp(CPlug2* p) {
  if (p->IsUnusedSpare()) return false;
  const int flags = p->GetFlags();
  return !p->IsGuiPlug() || ((flags & PF_GUI_WITH_DSP) && (flags & PF_GUI));
}

bool HasModuleWithTypeFlag(CContainer* c, uint32_t flag) {
  for (CUG* m : c->Modules()) {
    Module_Info* type = m->GetModuleType();
    if (type != nullptr && (type->GetFlags() & flag) && !m->IsDisabledFlag()) return true;
  }
  return false;
}

bool HasNoteSource(CContainer* c) {
  for (CUG* m : c->Modules()) {
    Module_Info* type = m->GetModuleType();
    if (type != nullptr && (type->GetFlags() & MI_NOTE_SOURCE)) return true;
  }
  return false;
}

bool Feeds(ug_base* from, ug_base* to) {
  for (int i = 0; i < from->PlugCount(); ++i)
    for (const connector* c : from->GetPlug(i)->Connections())
      if (c->output == from->GetPlug(i) && c->input && c->input->UG() == to) return true;
  return false;
}

// Panel controls with a MIDI controller, and modules flagged as parameter
// setters or watchers, join the container's hidden MIDI modules.
void WireHiddenMidi(ug_container* target) {
  Voice* voice = target->GetVoiceAt(0);
  UPlug* hidden_out = nullptr;
  UPlug* hidden_in = nullptr;
  for (ug_base* m : voice->Modules()) {
    if (!hidden_out) hidden_out = m->FindPlug("Hidden Output");
    if (!hidden_in) hidden_in = m->FindPlug("Hidden Input");
  }
  if (!hidden_out || !hidden_in) return;
  const std::vector<ug_base*> modules = voice->Modules();
  for (ug_base* m : modules) {
    auto* twin = dynamic_cast<CUG*>(m->DocumentModule());
    if (auto* control = dynamic_cast<ug_control*>(m);
        control && twin && twin->IsMidiControllable() && control->GetControllerId() >= 0) {
      if (UPlug* in = m->FindPlug("MIDI In")) m->Connect(hidden_out, in);
      if (UPlug* out = m->FindPlug("MIDI Out")) m->Connect(out, hidden_in);
      continue;
    }
    // The setter also holds the document values of the automator's own
    // parameters; ordering it after the automator would close a loop.
    if ((m->Flags() & UGF_PARAM_SETTER) && !Feeds(m, hidden_out->UG()))
      if (UPlug* in = m->FindPlug("MIDI In")) m->Connect(hidden_out, in);
    if ((m->Flags() & UGF_PARAM_WATCHER))
      if (UPlug* out = m->FindPlug("MIDI Out")) m->Connect(out, hidden_in);
  }
}

}  // namespace

DspBuildScope::DspBuildScope(MvAudioMaster* master) : previous_(t_build_master) {
  t_build_master = master;
}

DspBuildScope::~DspBuildScope() { t_build_master = previous_; }

MvAudioMaster* DspBuildScope::Current() { return t_build_master; }

void CreateDspPlugs(ug_base* dsp, CUG* module) {
  MvAudioMaster* master = DspBuildScope::Current();
  if (master != nullptr) dsp->SetAudioMaster(master);
  Module_Info* type = module->GetModuleType();
  const bool own_list = type == nullptr || (type->GetFlags() & MI_DESCRIBES_OWN_PLUGS);
  InterfaceObjectArray own;
  if (own_list) dsp->DescribePlugs(own);
  const InterfaceObjectArray& list = own_list ? own : type->GetPins();
  std::vector<int> fixed_pins;  // pin indexes of the fixed plugs made, in order
  for (CPlug2* p : module->Plugs()) {
    if (!ReachesDsp(p)) continue;
    const int flags = p->GetFlags();
    const int index = p->GetPinIndex();
    const bool in_list = index >= 0 && static_cast<size_t>(index) < list.size();
    UPlug* plug = nullptr;
    if (flags & (PF_AUTO_DUPLICATE | PF_CONTAINER_PLUG)) {
      // A spare that took a wire, or a container plug: its own direction and
      // type; the descriptor's other flags when it describes the same kind.
      const int direction = p->GetDirection();
      const int data_type = p->GetDataType();
      if (in_list && own_list && list[static_cast<size_t>(index)].GetDirection() == direction &&
          list[static_cast<size_t>(index)].GetDataType() == data_type)
        plug = new UPlug(dsp, list[static_cast<size_t>(index)]);
      else
        plug = new UPlug(dsp, direction, data_type);
    } else if (in_list) {
      plug = new UPlug(dsp, list[static_cast<size_t>(index)]);
      fixed_pins.push_back(index);
      if (!own_list) dsp->BindPlugVariable(dsp->PlugCount(), plug);
    } else if (own_list) {
      continue;
    } else {
      throw std::invalid_argument("plug index outside the module's pin table");
    }
    dsp->AddPlug(plug);
  }
  // Modules address their fixed plugs by number: a document whose module
  // lacks one, or lists them out of order, cannot be built. (Containers and
  // their I/O modules have plug lists of their own making.)
  const bool dynamic_plugs = dynamic_cast<ug_container*>(dsp) != nullptr ||
                             (type != nullptr && (type->GetFlags() & MI_CONTAINER_IO));
  if (!dynamic_plugs) {
    std::vector<int> expected;
    for (size_t i = 0; i < list.size(); ++i) {
      const int f = list[i].GetFlags();
      if (f & (IO_AUTODUPLICATE | IO_BARE)) continue;
      if ((f & IO_GUI_PLUG) && !(f & IO_PARAMETER)) continue;
      expected.push_back(static_cast<int>(i));
    }
    if (fixed_pins != expected)
      throw std::invalid_argument("the plugs of '" + module->GetTitle().str() +
                                  "' do not match its module type");
  }
  // The GUI side (patch parameters, notifications) addresses the object by
  // its document module's handle; the object leaves the table when deleted.
  dsp->SetDocumentModule(module);
  if (master != nullptr) master->RegisterTarget(dsp, module->GetHandle());
  dsp->SetupPlugs();
}

void SetPlugsFromDocument(ug_base* dsp, CUG* module) {
  int index = 0;
  for (CPlug2* p : module->Plugs()) {
    if (index >= dsp->PlugCount()) break;
    if (!ReachesDsp(p)) continue;
    if (p->SendsValueToDsp()) dsp->GetPlug(index)->SetTextValue(p->GetValueText().GetString());
    ++index;
  }
}

// ---- CUG

ug_base* CUG::BuildDSP() {
  if (IsDisabled() || module_type_ == nullptr) return nullptr;
  dsp_ = module_type_->CreateDspObject();
  if (dsp_ == nullptr) return nullptr;
  try {
    CreateDspPlugs(dsp_, this);
  } catch (...) {
    delete dsp_;
    dsp_ = nullptr;
    throw;
  }
  dsp_->SetDocumentModule(this);
  // Refreshes the DSP object asks for go to the engine's host (the
  // application's refresh queue) when it takes them.
  if (MvAudioMaster* master = DspBuildScope::Current())
    if (auto* sink = dynamic_cast<RefreshSink*>(master->Host())) refresh_sink_ = sink;
  return dsp_;
}

void CUG::InsertDSP(ug_container* target, ug_container* patch_owner) {
  ug_base* dsp = BuildDSP();
  if (dsp == nullptr) return;
  target->AddUG(dsp);
  if (module_type_->GetFlags() & MI_CONTAINER_IO) {
    // The container's plugs and their partners here are two ends of one link.
    for (CPlug2* p : plugs_) {
      CPlug2* partner = p->GetPartner();
      if (partner == nullptr) continue;
      UPlug* inner = GetUPlug(p);
      UPlug* outer = partner->GetOwner() ? partner->GetOwner()->GetUPlug(partner) : nullptr;
      if (inner == nullptr || outer == nullptr) continue;
      inner->SetIoPlug(outer);
      outer->SetIoPlug(inner);
    }
  }
  dsp->SetPatchContainer(patch_owner);
  SetPlugsFromDocument(dsp, this);
}

// ---- CContainer

ug_base* CContainer::BuildDSP() {
  ug_base* dsp = CUG::BuildDSP();
  auto* own = dynamic_cast<ug_container*>(dsp);
  if (own == nullptr) return dsp;
  own->SetPatchContainer(own);
  BuildChildrenDSP(own, own);
  return own;
}

void CContainer::BuildChildrenDSP(ug_container* target, ug_container* patch_owner) {
  auto* own = dynamic_cast<ug_container*>(dsp_);
  if (own != nullptr && (container_ == nullptr || IgnoresProgramChange() || HasPatchSelect())) {
    patch_owner = own;
    own->SetPatchContainer(own);
  }

  const std::vector<CUG*> modules = Modules();
  for (CUG* m : modules) {
    auto* sub = DYNAMIC_DOWNCAST(CContainer, m);
    if (sub == nullptr) {
      m->InsertDSP(target, patch_owner);
      continue;
    }
    auto* sub_dsp = dynamic_cast<ug_container*>(sub->CUG::BuildDSP());
    if (sub_dsp == nullptr) continue;
    target->AddUG(sub_dsp);
    sub_dsp->SetPatchContainer(patch_owner);
    if (HasModuleWithTypeFlag(sub, MI_OWN_DSP_CONTAINER))
      sub->BuildChildrenDSP(sub_dsp, patch_owner);
    else
      sub->BuildChildrenDSP(target, patch_owner);
    SetPlugsFromDocument(sub_dsp, sub);
    // Two note sources on one container path cannot share the voices.
    for (CContainer* level = this; level != nullptr; level = level->GetContainer()) {
      if (!HasNoteSource(level)) continue;
      if (HasNoteSource(sub))
        throw MvException(MvException::SECOND_NOTE_SOURCE, dsp_ != nullptr ? dsp_ : sub_dsp);
      break;
    }
  }

  for (CUG* m : modules) {
    for (CPlug2* from : m->Plugs()) {
      if (from->GetDirection() != DR_OUT || from->IsGuiPlug()) continue;
      for (CLine2* wire : from->Wires()) {
        if (wire->GetFrom() != from) continue;
        CPlug2* to = wire->GetTo();
        if (to == nullptr || to->GetOwner() == nullptr) continue;
        CUG* to_module = to->GetOwner();
        if (m->GetDspObject() == nullptr || to_module->GetDspObject() == nullptr) continue;
        CPlug2* partner = to->GetPartner();
        if (partner != nullptr && partner->CountLiveConnections() == 0) continue;
        UPlug* out = m->GetUPlug(from);
        UPlug* in = to_module->GetUPlug(to);
        if (out == nullptr || in == nullptr) continue;
        to_module->GetDspObject()->Connect(out, in);
      }
    }
  }

  // Once per DSP container, by the container that owns it: a flattened
  // sub-container's modules sit in its parent's target and are wired there.
  if (own != nullptr && own == target) WireHiddenMidi(target);

  if (programs_ != nullptr && own != nullptr)
    if (CPatchManager* manager = programs_->GetPatchManager())
      manager->CreateDspPatchManager(patch_owner);
}

void CContainer::PrepareDspGraph() {
  auto* own = dynamic_cast<ug_container*>(dsp_);
  if (own == nullptr) return;
  own->SpliceIoPlugs();
  own->CalcSortOrder();
  own->PrepareVoices();
}

void CContainer::ShowDspInfo() {
  for (CUG* module : Modules()) module->ShowDspInfo();
  CUG::ShowDspInfo();
}

void CContainer::DetachDSP() {
  for (CUG* m : Modules()) m->DetachDSP();
  CUG::DetachDSP();
}
