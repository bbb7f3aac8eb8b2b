/*
 * Stands between the host, which knows a parameter as an index and a number from 0 to 1, and the
 * parameters that hold the real values. cached_ holds the last number either side supplied, and a
 * change is reported to the host only if it differs from that. param_info hears of changes as a
 * listener, param_info_new as a control on the value variable; both raise reentrant_ while writing
 * a host value, so that an input parameter's callback is not reported back. Bind supplies the host
 * callback, without which Report does nothing.
 */
#include "params/vst_parameter.h"

#include <utility>

#include "engine/audio_master.h"
#include "engine/dsp_patch_manager.h"
#include "engine/queues/dsp_msg_target.h"
#include "params/patch_parameter.h"

void vst_parameter::Report(float v, bool by_user) {
  if (host_ == nullptr) return;
  if (!IsOutput()) {
    if (!by_user) {
      // A program change or a value from the engine: the host hears it only
      // when the user's action in the editor caused it.
      if (!ui::InInputEvent()) return;
    } else if (ui::InGesture() && !editing_) {
      // The first report in a gesture opens the edit and later ones skip this, so a drag with
      // three changes gives one begin, three automate calls and, from OnGestureEnd, one end.
      editing_ = true;
      ui::NotifyAtGestureEnd(this);
      host_(effect_, audioMasterBeginEdit, index_, 0, nullptr, 0.0f);
    }
  }
  host_(effect_, audioMasterAutomate, index_, 0, nullptr, v);
}

void vst_parameter::OnGestureEnd() {
  if (!editing_) return;
  editing_ = false;
  if (host_) host_(effect_, audioMasterEndEdit, index_, 0, nullptr, 0.0f);
}

void vst_parameter::RefreshCachedValue() {
  const float v = ReadParameter();
  if (v == cached_.load(std::memory_order_relaxed)) return;
  cached_.store(v, std::memory_order_relaxed);
  Report(v, false);
}

void vst_parameter::SetValueDeferred(float x, MvAudioMaster* scheduler) {
  x = ClampNormalised(x);
  cached_.store(x, std::memory_order_relaxed);
  parked_.store(x, std::memory_order_relaxed);
  // Stored last and with release order: a thread that sees true through an acquire load also sees
  // parked_ as written above. The parameter itself is not touched here.
  pending_.store(true, std::memory_order_release);
  if (scheduler) scheduler->RequestParkedParameters();
}

// ---- param_info ------------------------------------------------------------

param_info::~param_info() {
  if (parameter_) parameter_->RemoveListener(this);
}

void param_info::Bind(AEffect* effect, audioMasterCallback host, int index) {
  effect_ = effect;
  host_ = host;
  index_ = index;
  if (parameter_) {
    parameter_->AddListener(this);
    cached_.store(ReadParameter(), std::memory_order_relaxed);
  }
}

bool param_info::Retarget(vst_parameter& fresh) {
  auto* other = dynamic_cast<param_info*>(&fresh);
  if (other == nullptr) return false;
  if (parameter_) parameter_->RemoveListener(this);
  // Taking the pointer leaves fresh empty, so its destructor unregisters nothing; fresh must
  // therefore not have been bound yet. Host, effect and index stay as they are.
  parameter_ = std::exchange(other->parameter_, nullptr);
  if (parameter_) parameter_->AddListener(this);
  RefreshCachedValue();
  return true;
}

void param_info::GetName(CString& text) { text = parameter_ ? parameter_->GetName() : CString(); }

void param_info::GetDisplay(CString& text) {
  text = parameter_ ? parameter_->GetTextForNormalised(GetValue()) : CString();
}

void param_info::GetLabel(CString& text) {
  text = parameter_ ? parameter_->GetUnitLabel() : CString();
}

void param_info::SetValue(float x) {
  x = ClampNormalised(x);
  // Stored before the parameter is written, so a callback that reads the same number back ends at
  // the comparison in OnNotify.
  cached_.store(x, std::memory_order_relaxed);
  pending_.store(true, std::memory_order_release);
  if (parameter_ == nullptr) return;
  reentrant_ = true;
  parameter_->SetNormalised(x);
  reentrant_ = false;
}

float param_info::ReadParameter() {
  return parameter_ ? ClampNormalised(parameter_->GetNormalised())
                    : cached_.load(std::memory_order_relaxed);
}

HostValueSink* param_info::FindTwin(MvAudioMaster& /*master*/) {
  return parameter_ ? parameter_->HostValueTwin() : nullptr;
}

void param_info::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kGoingAway) {
    if (from == parameter_) parameter_ = nullptr;
    return;
  }
  if (code != notify::kValueChanged || parameter_ == nullptr) return;
  const float v = ReadParameter();
  if (v == cached_.load(std::memory_order_relaxed)) return;
  cached_.store(v, std::memory_order_relaxed);
  // cached_ is already up to date here even when the host is not told. An output parameter is
  // reported even during a host write.
  if (!parameter_->IsOutput() && (reentrant_ || !parameter_->IsHostAutomatable())) return;
  const bool from_engine = data != nullptr;
  Report(v, !from_engine);
}

// ---- param_info_new --------------------------------------------------------

param_info_new::~param_info_new() {
  if (parameter_) parameter_->GetValueVariable()->RemoveControl(this);
}

void param_info_new::Bind(AEffect* effect, audioMasterCallback host, int index) {
  effect_ = effect;
  host_ = host;
  index_ = index;
  if (parameter_ == nullptr) return;
  handle_ = parameter_->GetHandle();
  // Read before attaching, so a callback set off by Attach finds no difference and sends no
  // report.
  cached_.store(ReadParameter(), std::memory_order_relaxed);
  generic_control::Attach(parameter_->GetValueVariable());
}

bool param_info_new::Retarget(vst_parameter& fresh) {
  auto* other = dynamic_cast<param_info_new*>(&fresh);
  if (other == nullptr) return false;
  if (parameter_) parameter_->GetValueVariable()->RemoveControl(this);
  parameter_ = std::exchange(other->parameter_, nullptr);
  handle_ = parameter_ ? parameter_->GetHandle() : 0;
  if (parameter_) generic_control::Attach(parameter_->GetValueVariable());
  RefreshCachedValue();
  return true;
}

void param_info_new::GetName(CString& text) {
  text = parameter_ ? parameter_->GetName() : CString();
}

void param_info_new::GetDisplay(CString& text) {
  text = parameter_ ? parameter_->GetValueText() : CString();
}

void param_info_new::SetValue(float x) {
  x = ClampNormalised(x);
  cached_.store(x, std::memory_order_relaxed);
  if (parameter_ == nullptr) return;
  reentrant_ = true;
  parameter_->SetNormalised(x);
  reentrant_ = false;
}

float param_info_new::ReadParameter() {
  return parameter_ ? ClampNormalised(parameter_->GetNormalised())
                    : cached_.load(std::memory_order_relaxed);
}

HostValueSink* param_info_new::FindTwin(MvAudioMaster& master) {
  // The engine build carried out the parameter's "init": its twin is in.
  return dynamic_cast<dsp_patch_parameter_base*>(master.FindTarget(handle_));
}

void param_info_new::OnValueChanged() {
  if (parameter_ == nullptr) return;
  const float v = ReadParameter();
  if (v == cached_.load(std::memory_order_relaxed)) return;
  cached_.store(v, std::memory_order_relaxed);
  // When the parameter settles on another number than the host sent, cached_ has taken it by now,
  // but the report is held back.
  if (reentrant_) return;
  Report(v, !parameter_->IsFromEngine());
}
