// DSP container, its I/O module, controller routing and splicing.
#include "engine/ug_container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/audio_master.h"
#include "engine/dsp_factory.h"
#include "engine/patch_param_modules.h"
#include "engine/sort_order.h"

namespace {
// Factory names of the adders (the setter and watcher have no module type of
// their own: the container makes them directly).
constexpr const char* kFloatAdderType = "Float Adder";
constexpr const char* kMidiAdderType = "MIDI Adder2";
// A value for a registered or non-registered MIDI parameter arrives on controller 6, after
// controllers 101 or 99 have selected the number. The table below therefore files controls learned
// on 99 or 101 under 6.
constexpr int kDataEntry = 6;
constexpr int kNrpnController = 99;
constexpr int kRpnController = 101;

// Parameters the DSP side ignores ("MIDI Automation", "Show Controls").
bool g_unused_bool = false;
int16_t g_unused_enum = 0;

// Copies the bits unchanged so that a float can travel in an integer event parameter: 1.0f becomes
// 0x3F800000. The receiver has to copy them back the same way; a numeric conversion would give a
// wrong value.
int32_t FloatBits(float v) {
  int32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
}  // namespace

// ---- ug_container

ug_container::ug_container() { SetProcessRoutine(&ug_base::SleepRoutine); }

ug_container::~ug_container() {
  // Newest first.
  for (auto it = patch_managers_.rbegin(); it != patch_managers_.rend(); ++it)
    if (it->second) it->second(it->first);
  patch_managers_.clear();
  // The voices (and every module in them) go with the VoiceList base, after
  // the ug_base part; modules never call back into the container then.
}

void ug_container::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Spare", DR_CONTAINER_IO, DT_FSAMPLE, "0", "",
                    IO_USER_NAMED | IO_AUTODUPLICATE | IO_BARE, "Connection to a module inside",
                    nullptr);
  list.emplace_back(&max_voices_, 0, "Polyphony", DR_PARAMETER, DT_ENUM, "6", "range 1,200", 0,
                    "Limits the number of notes you can play at once. (Changes take effect next "
                    "time you re-start the sound)",
                    nullptr);
  list.emplace_back(&g_unused_bool, 0, "MIDI Automation", DR_PARAMETER, DT_BOOL, "", "", IO_HIDDEN,
                    "", nullptr);
  list.emplace_back(&g_unused_enum, 0, "Show Controls", DR_PARAMETER, DT_ENUM, "0",
                    "Off,On Panel,On Module", IO_HIDDEN, "", nullptr);
}

// Replaces ug_base::Open instead of extending it: the container enters the master's active list
// and sets its own open flag, then passes the same master on to OpenAll. The routine stays the
// SleepRoutine set in the constructor.
int ug_container::Open() {
  asleep_ = false;
  if (audio_master_) audio_master_->InsertActive(this);
  SetFlag(UGF_OPEN);
  OpenAll(audio_master_);
  return 0;
}

// Runs in the opposite order to Open: the contents are closed first, then the container itself.
int ug_container::Close() {
  CloseAll();
  return ug_base::Close();
}

// A program change event is consumed here and goes out with PatchContainer(), whereas the notify
// code in OnNotify passes this container. Every other event falls through to the base.
void ug_container::HandleEvent(ug_event* e) {
  if (e->event_type == UET_PROG_CHANGE) {
    VoiceList::PostPatchChange(PatchContainer(), e->parm1);
    return;
  }
  ug_base::HandleEvent(e);
}

void ug_container::OnNotify(int code, int value) {
  if (code == kNotifyProgramChange) {
    VoiceList::PostPatchChange(this, value);
    return;
  }
  ug_base::OnNotify(code, value);
}

ug_base* ug_container::Clone(CloneLookup& lookup) {
  auto* clone = static_cast<ug_container*>(ug_base::Clone(lookup));
  clone->max_voices_ = max_voices_;
  auto* list = dynamic_cast<CUGLookupList*>(&lookup);
  // Stands in when the caller's lookup is not a CUGLookupList, because CloneFrom needs that type.
  // It lasts for this call only.
  CUGLookupList local;
  Voice& own = *clone->GetVoiceAt(0);
  own.CloneFrom(*GetVoiceAt(0), list ? *list : local);
  // The cloned modules must point to the new container; otherwise their requests for adders,
  // hidden sources or a patch manager would go to the model's container.
  for (ug_base* m : own.Modules()) m->SetContainer(clone);
  return clone;
}

void ug_container::CopyConnections(ug_base* model, CloneLookup& lookup) {
  ug_base::CopyConnections(model, lookup);
  // Wires between the inner modules are copied with the same kind of list that Clone hands to
  // CloneFrom. With any other lookup only the container's own plugs are joined.
  auto* list = dynamic_cast<CUGLookupList*>(&lookup);
  if (!list) return;
  auto* m = static_cast<ug_container*>(model);
  GetVoiceAt(0)->CopyConnections(*m->GetVoiceAt(0), *list);
}

void ug_container::AddUG(ug_base* module) {
  module->SetContainer(this);
  VoiceList::AddUG(module);
}

void ug_container::AddUGToVoice(Voice& voice, ug_base* module) {
  module->SetContainer(this);
  voice.AddUG(module);
}

// Makes a module created during building a full member. The order matters: plugs must exist before
// SetupPlugs, which comes last so that it finds the master, the patch container and the container
// already set. Plugs are created only when there are none, so a module that arrives with plugs
// does not get them twice. A container without a patch container acts as one itself.
void ug_container::AdoptAuxiliary(ug_base* module) {
  module->SetAudioMaster(audio_master_);
  if (module->PlugCount() == 0) module->CreatePlugsFromDescriptors();
  module->SetPatchContainer(PatchContainer() ? PatchContainer() : this);
  AddUG(module);
  module->SetupPlugs();
}

ug_base* ug_container::CreateAdder(int32_t data_type) {
  const char* name = data_type == DT_FSAMPLE ? kFloatAdderType
                     : data_type == DT_MIDI  ? kMidiAdderType
                                             : nullptr;
  if (!name) return nullptr;
  ug_base* adder = CreateDspObjectByName(name);
  if (!adder) return nullptr;
  AdoptAuxiliary(adder);
  return adder;
}

// Created on first request and found again afterwards, so callers can ask repeatedly and share one
// module. The setter and watcher below work the same way.
ug_base* ug_container::GetIoModule() {
  if (ug_base* io = GetVoiceAt(0)->FindIoModule()) return io;
  auto* io = new ug_io_mod();
  AdoptAuxiliary(io);
  return io;
}

ug_base* ug_container::GetPatchParamSetter() {
  if (ug_base* s = GetVoiceAt(0)->FindPatchParamSetter()) return s;
  auto* s = new ug_patch_param_setter();
  AdoptAuxiliary(s);
  return s;
}

ug_base* ug_container::GetPatchParamWatcher() {
  if (ug_base* w = GetVoiceAt(0)->FindPatchParamWatcher()) return w;
  auto* w = new ug_patch_param_watcher();
  AdoptAuxiliary(w);
  return w;
}

void ug_container::WatchPatchParameter(dsp_patch_parameter_base* parameter) {
  if (auto* w = dynamic_cast<ug_patch_param_watcher*>(GetPatchParamWatcher()))
    w->AddParameterPlug(parameter);
}

void ug_container::SendAutomationParameter(float normalised, int32_t controller_id,
                                           bool from_program_change) {
  if (midi_automation_out_)
    midi_automation_out_->SendParameterValue(normalised, controller_id, from_program_change);
}

// The manager set last wins. A container without one asks outwards through its enclosing
// containers, and the answer is null when the outermost has none either.
dsp_patch_manager* ug_container::GetPatchManager() {
  if (!patch_managers_.empty()) return patch_managers_.back().first;
  return container_ ? container_->GetPatchManager() : nullptr;
}

void ug_container::OnPatchController(int64_t time, int32_t controller_id, float x) {
  if (patch_managers_.empty()) {
    if (container_) container_->OnPatchController(time, controller_id, x);
    return;
  }
  // Unlike GetPatchManager, which answers with the last one only, this reaches every manager kept
  // here. The enclosing container is asked only when the list is empty.
  for (const auto& [manager, deleter] : patch_managers_)
    manager->OnMidiController(time, controller_id, x);
}

void ug_container::SetPatchManager(dsp_patch_manager* manager, PatchManagerDeleter deleter) {
  if (!manager) return;
  // Each manager is kept once, since the destructor runs a deleter per entry and a second entry
  // would delete it twice. Setting A again on A, B, C gives B, C, A, which also changes the order
  // of deletion.
  auto kept = std::find_if(patch_managers_.begin(), patch_managers_.end(),
                           [manager](const auto& e) { return e.first == manager; });
  if (kept != patch_managers_.end()) {
    // Kept already (with its first deleter): it only becomes the last.
    std::rotate(kept, kept + 1, patch_managers_.end());
    return;
  }
  patch_managers_.emplace_back(manager, deleter);
}

// ---- MIDI automation

void ug_container::FileAutomatedControl(AutomatedControl* control) {
  int id = control->GetControllerId();
  if (id == kNrpnController || id == kRpnController) id = kDataEntry;
  // Ids come from documents: anything outside the table is not filed.
  if (id < 0 || id >= kControllers) return;
  automation_[id].push_back(control);
}

// Searches every list rather than the one for the control's current id, because that id may
// already have changed since the control was filed.
void ug_container::RemoveAutomatedControl(AutomatedControl* control) {
  for (auto& list : automation_) {
    auto it = std::find(list.begin(), list.end(), control);
    if (it != list.end()) {
      list.erase(it);
      return;
    }
  }
}

void ug_container::UpdateAutomation(AutomatedControl* control) {
  // Removal comes first; filing first could leave the control in two lists, and it would then
  // answer to its old controller as well.
  RemoveAutomatedControl(control);
  FileAutomatedControl(control);
}

void ug_container::AutomateControls(int64_t time, int controller, int rpn, int nrpn, float value) {
  if (controller < 0 || controller >= kControllers) return;
  for (AutomatedControl* c : automation_[controller]) {
    const int id = c->GetControllerId();
    // List 6 mixes plain controls with those learned on 99 or 101, so the latter must also match
    // by number. With nrpn 300, a control of id 99 and number 300 is reached and one with 301 is
    // skipped, while a control whose own id is 6 takes every value. GetNrpn holds the number for
    // both kinds.
    if (id == kNrpnController && c->GetNrpn() != nrpn) continue;
    if (id == kRpnController && c->GetNrpn() != rpn) continue;
    ug_base* m = c->ControlModule();
    if (m)
      m->PostEvent(time, UET_MIDI_CONTROLLER, controller, FloatBits(value), nullptr, nullptr, true);
  }
}

// Sends each filed control with its own id, not its table index: one learned on 99 sits in list 6
// but goes out as 99 with its number.
void ug_container::SendAutomationState(int64_t time) {
  if (!midi_automation_out_) return;
  for (const auto& list : automation_)
    for (AutomatedControl* c : list)
      midi_automation_out_->SendController(time, c->GetControllerId(), c->GetNrpn(),
                                           c->GetValueFloat());
}

void ug_container::SendAutomationMidi(int64_t time, int controller, int number, float value) {
  if (midi_automation_out_) midi_automation_out_->SendController(time, controller, number, value);
}

// ---- build

void ug_container::SpliceIoPlugs() {
  // Inner containers are spliced first, in every voice, before this container's polyphony is set
  // up and its own plugs are joined. The module list is copied, so a change to it during the
  // recursion cannot upset the loop.
  for (int v = 0; v < VoiceCount(); ++v) {
    const std::vector<ug_base*> mods = GetVoiceAt(v)->Modules();
    for (ug_base* m : mods)
      if (auto* inner = dynamic_cast<ug_container*>(m)) inner->SpliceIoPlugs();
  }
  SetupPolyphony();
  for (int i = PlugCount() - 1; i >= 0; --i) {
    UPlug* outer = GetPlug(i);
    UPlug* p = outer->GetIoPlug();
    if (!p || !p->IsConnected()) continue;
    if (outer->Direction() == DR_OUT) {
      // Inner source -> I/O module: the container plug stands for the source.
      connector* c = p->Connections().front();
      // The source is read from the connector before it is deleted. For a chain of inner source,
      // container plug and outer input, the outer input ends up fed by the inner source directly.
      // The input case below mirrors this.
      outer->SetProxy(c->output);
      delete c;
      if (outer->IsConnected()) outer->ReconnectAround();
    } else if (outer->IsConnected()) {
      // Outer source -> container plug: the I/O plug stands for the source.
      connector* c = outer->Connections().front();
      p->SetProxy(c->output);
      delete c;
      p->ReconnectAround();
    }
  }
}

// Appends a container's contents before the container itself, through all voices and depths. The
// container on which the call starts is not in the list.
void ug_container::CollectModules(std::vector<ug_base*>& out) const {
  for (int v = 0; v < VoiceCount(); ++v) {
    for (ug_base* m : GetVoiceAt(v)->Modules()) {
      if (auto* inner = dynamic_cast<ug_container*>(m)) inner->CollectModules(out);
      out.push_back(m);
    }
  }
}

// Sorts the modules of all nested containers as one flat list, so the order can run across
// container borders.
void ug_container::CalcSortOrder() {
  std::vector<ug_base*> modules;
  CollectModules(modules);
  ::CalcSortOrder(modules);
}

// ---- ug_io_mod

ug_io_mod::ug_io_mod() { SetFlag(UGF_IO_MOD | UGF_NO_PROPAGATION); }

void ug_io_mod::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Spare", DR_CONTAINER_IO, DT_FSAMPLE, "0", "",
                    IO_USER_NAMED | IO_AUTODUPLICATE | IO_BARE,
                    "Connection to modules outside (at higher level of structure)", nullptr);
}

// The sleep routine is set after the base has opened, so it replaces whatever routine was chosen
// there. The event posted at the current clock carries code 1, kNotifyTextValues.
int ug_io_mod::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  // Outputs whose values came from document text announce them at start.
  AddEvent(MakeEvent(SampleClock(), UET_UI_NOTIFY, 1, 0), false);
  return 0;
}

// Walks voice 0 backwards, so the first match is the module added last. Modules inside inner
// containers are not searched; an inner container is itself tested like any other module.
ug_base* ug_container::FindLastModule(bool (*match)(const ug_base*)) {
  if (VoiceCount() == 0) return nullptr;
  const std::vector<ug_base*>& modules = GetVoiceAt(0)->Modules();
  for (auto it = modules.rbegin(); it != modules.rend(); ++it)
    if (match(*it)) return *it;
  return nullptr;
}
