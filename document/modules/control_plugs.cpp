// Control Plugs, document side: features, the hand-over of averages and
// texts from the DSP half.
#include "document/modules/control_plugs.h"

#include <cmath>

#include "document/plug_family.h"

// Brings values from the running DSP object into the variables bound to the module's plugs, and
// lists the controlled plugs by number. BuildDSP makes one slot per text input and registers this
// object as the text sink. QueueStringValue then fills the slots, and Refresh empties them and
// collects the changed averages.
IMPLEMENT_SERIAL(CControlPlugs, CUG, 1)

namespace {
constexpr int kCmdIgnored = 34922;
}  // namespace

CControlPlugs::~CControlPlugs() { texts_.clear(); }

void CControlPlugs::OnCommand(int command) {
  if (command == kCmdIgnored) return;
  CUG::OnCommand(command);
}

void CControlPlugs::DetachDSP() {
  // The sink is withdrawn while dsp_ can still be reached, before the base class detaches.
  if (auto* u = dynamic_cast<ug_control_plugs*>(dsp_)) u->SetTextSink(nullptr);
  CUG::DetachDSP();
}

ug_base* CControlPlugs::BuildDSP() {
  ug_base* dsp = CUG::BuildDSP();
  if (dsp == nullptr) return nullptr;
  // Slots hold DSP plug indices of one build, so a new build starts from an empty list.
  texts_.clear();
  for (size_t i = 0; i < plugs_.size(); ++i) {
    CPlug2* p = plugs_[i];
    if (p->GetDataType() != DT_TEXT || p->GetDirection() != DR_IN) continue;
    auto item = std::make_unique<queued_plug_text>();
    item->plug_index = static_cast<int>(i);
    item->dsp_plug_index = GetUPlugIndex(p);
    item->text.reserve(kTextCapacity);
    item->text = p->GetValueText().str().substr(0, kTextCapacity);
    texts_.push_back(std::move(item));
  }
  if (auto* u = dynamic_cast<ug_control_plugs*>(dsp)) u->SetTextSink(this);
  return dsp;
}

bool CControlPlugs::QueueStringValue(int dsp_plug_index, const std::string& text) {
  bool taken = true;
  for (auto& item : texts_) {
    if (item->dsp_plug_index != dsp_plug_index) continue;
    // A lock already held means this slot is skipped, but the loop goes on, so other slots of the
    // same index still get the text.
    std::unique_lock<std::mutex> lock(item->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      taken = false;
      continue;
    }
    // Within the reserved capacity: no allocation.
    item->text.assign(text, 0, std::min(text.size(), kTextCapacity));
    item->changed = true;
  }
  return taken;
}

CPlug2* CControlPlugs::PlugOfDspIndex(int dsp_index) {
  for (CPlug2* p : plugs_)
    if (GetUPlugIndex(p) == dsp_index) return p;
  return nullptr;
}

void CControlPlugs::Refresh() {
  auto* u = dynamic_cast<ug_control_plugs*>(dsp_);
  if (u == nullptr) return;
  for (ug_control_plugs::monitored_input* m : u->MonitoredInputs()) {
    // The flag is cleared before the value is read, so a change reported during the read sets it
    // again and the next refresh picks it up.
    if (!m->changed.exchange(false, std::memory_order_acq_rel)) continue;
    CPlug2* plug = PlugOfDspIndex(m->plug_index);
    auto* v = plug ? dynamic_cast<variable_base<float, MetaData_float>*>(plug->GetBoundVariable())
                   : nullptr;
    const float value = m->reported;
    if (v != nullptr && !(v->GetValue() == value)) v->SetValue(value);
  }
  for (auto& item : texts_) {
    std::string text;
    {
      // The text is copied under the lock and handed to the variable after it, so SetValue never
      // runs with the slot held.
      std::lock_guard<std::mutex> lock(item->mutex);
      if (!item->changed) continue;
      item->changed = false;
      text = item->text;
    }
    CPlug2* plug = GetPlug(item->plug_index);
    auto* v =
        plug ? dynamic_cast<variable_base<CString, MetaData_filename>*>(plug->GetBoundVariable())
             : nullptr;
    if (v != nullptr && v->GetValue().str() != text) v->SetValue(CString(text));
  }
}

bool CControlPlugs::GetFeatureInfo(int index, feature_info& info) {
  int n = 0;
  for (CPlug2* p : plugs_) {
    if (DYNAMIC_DOWNCAST(CPlugControled, p) == nullptr) continue;
    // Only controlled plugs are counted: with one plain plug followed by two controlled ones,
    // index 1 gives the third plug.
    if (n++ != index) continue;
    info.variable = p->GetBoundVariable();
    info.control = dynamic_cast<generic_control*>(info.variable);
    info.name = p->GetName();
    return true;
  }
  return false;
}
