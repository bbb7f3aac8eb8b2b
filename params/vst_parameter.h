// Host adaptors: the flat list of automatable parameters a VST host sees.
// param_info exposes a generic_parameter of the plug-in container (a panel
// control); param_info_new exposes a patch parameter. Each keeps the last
// normalised value it saw, answers the host's reads from it, passes the
// host's writes on, and reports changes made inside the system as
// automation (audioMasterAutomate) - never echoes of host writes, and never
// program changes or values from the engine (except for outputs).
//
// A change the user makes in a gesture on the editor (ui/gesture.h) is an
// edit: the first report of a gesture is preceded by audioMasterBeginEdit,
// and audioMasterEndEdit follows when the gesture ends, so a host in Touch
// or Latch mode records it. Values that follow from the user's action
// without being edits of their own (a program change or a bank loaded in
// the editor) are reported plainly, without begin and end, so a host that
// only learns values from reports stays current. Outputs (meters) are
// reported plainly and are never automatable. The host only ever sees
// values in 0..1.
//
// Threads: SetValueDeferred runs on the audio thread and only parks the
// value (an atomic value and a pending flag). When an engine is built, the
// adaptor's route (RouteIn) binds those marks to the parameter's DSP twin
// in that engine, and the engine hands the value down at the start of the
// next process call (engine/host_value_route.h). Everything else runs on
// the GUI thread; GetValue may be read from any thread.
#pragma once

#include <atomic>

#include "engine/host_value_route.h"
#include "params/features.h"
#include "params/generic_parameter.h"
#include "params/notifier.h"
#include "platform/ui/gesture.h"
#include "platform/vst2/aeffect.h"

class MvAudioMaster;
class PatchParameter_base;

class vst_parameter : public ui::GestureObserver {
 public:
  ~vst_parameter() override = default;
  virtual void GetName(CString& text) = 0;
  virtual void GetDisplay(CString& text) = 0;
  virtual void GetLabel(CString& text) = 0;
  virtual float GetValue() = 0;
  // A host write on the GUI thread.
  virtual void SetValue(float x) = 0;
  // A host write on the audio thread: parked until `scheduler`'s next block
  // start hands it down the route.
  void SetValueDeferred(float x, MvAudioMaster* scheduler);
  virtual bool IsAutomatable() = 0;
  virtual bool IsOutput() = 0;
  // GUI thread, `master` built and not running: this parameter's route to
  // its DSP twin there (a route without a twin when it has none).
  HostRoute RouteIn(MvAudioMaster& master) { return {&pending_, &RoutedValue(), FindTwin(master)}; }
  // GUI thread: the value the host reads becomes the parameter's value in
  // force (after a program change, whatever path it took). A change is
  // reported plainly when it follows from an input event in the editor.
  void RefreshCachedValue();
  // The parameter's value as the host sees it (0..1); its last known value
  // when the parameter is gone.
  virtual float ReadParameter() = 0;
  // The host callback used for automation reports, and the host index.
  virtual void Bind(AEffect* effect, audioMasterCallback host, int index) = 0;
  // GUI thread, engine stopped (a restored patch): takes over the
  // parameter of `fresh`, an unbound adaptor of the same kind made for the
  // container now in force, keeping this adaptor's host binding; false
  // (nothing changed) for another kind.
  virtual bool Retarget(vst_parameter& fresh) = 0;
  int GetIndex() const { return index_; }
  bool HasParkedValue() const { return pending_.load(std::memory_order_acquire); }
  // The gesture that reported an edit has ended: audioMasterEndEdit.
  void OnGestureEnd() override;

 protected:
  // A new value (already cached) that the host should hear: an edit when
  // `by_user` and the user is in a gesture (bracketed), else plainly. A
  // value that is not the user's is reported only when it follows from an
  // input event; outputs are always reported, never as edits.
  void Report(float v, bool by_user);
  // The twin that takes this parameter's host values in `master`, or null.
  virtual HostValueSink* FindTwin(MvAudioMaster& master) = 0;
  // The value the route hands down when a value is pending.
  virtual const std::atomic<float>& RoutedValue() const { return parked_; }

  int index_ = -1;
  AEffect* effect_ = nullptr;
  audioMasterCallback host_ = nullptr;
  std::atomic<float> cached_{0.0f};
  std::atomic<float> parked_{0.0f};
  std::atomic<bool> pending_{false};
  bool reentrant_ = false;  // set while a host value is passed on
  bool editing_ = false;    // begin edit sent, end edit due at the gesture's end
};

class param_info : public Notifiable, public vst_parameter {
 public:
  explicit param_info(generic_parameter* parameter) : parameter_(parameter) {}
  // Unsubscribes from a parameter it still has.
  ~param_info() override;

  void OnNotify(Notifier* from, int code, void* data) override;
  void GetName(CString& text) override;
  void GetDisplay(CString& text) override;
  void GetLabel(CString& text) override;
  float GetValue() override { return cached_.load(std::memory_order_relaxed); }
  // A GUI-thread write also marks the value pending: the next route pass
  // hands the twin the value in force.
  void SetValue(float x) override;
  // Outputs follow the engine; a host cannot automate them.
  bool IsAutomatable() override {
    return parameter_ && parameter_->IsHostAutomatable() && !parameter_->IsOutput();
  }
  bool IsOutput() override { return parameter_ && parameter_->IsOutput(); }
  float ReadParameter() override;
  void Bind(AEffect* effect, audioMasterCallback host, int index) override;
  bool Retarget(vst_parameter& fresh) override;
  generic_parameter* GetParameter() const { return parameter_; }

 protected:
  // The panel control's DSP half when it takes host values.
  HostValueSink* FindTwin(MvAudioMaster& master) override;
  // The current value (whichever thread wrote it last).
  const std::atomic<float>& RoutedValue() const override { return cached_; }

 private:
  generic_parameter* parameter_;
};

class param_info_new : public vst_parameter, public generic_control {
 public:
  explicit param_info_new(PatchParameter_base* parameter) : parameter_(parameter) {}
  ~param_info_new() override;

  void GetName(CString& text) override;
  void GetDisplay(CString& text) override;
  void GetLabel(CString& text) override { text.Empty(); }
  float GetValue() override { return cached_.load(std::memory_order_relaxed); }
  void SetValue(float x) override;
  bool IsAutomatable() override { return true; }
  bool IsOutput() override { return false; }
  float ReadParameter() override;
  void Bind(AEffect* effect, audioMasterCallback host, int index) override;
  bool Retarget(vst_parameter& fresh) override;

  // The patch parameter's value variable changed.
  void OnValueChanged() override;
  // The value variable is going away; the parameter with it.
  void Detach() override { parameter_ = nullptr; }
  generic_feature* GetVariable() override { return nullptr; }
  bool IsAttached() override { return true; }

 protected:
  // The DSP side registered under the parameter's message handle.
  HostValueSink* FindTwin(MvAudioMaster& master) override;

 private:
  PatchParameter_base* parameter_;
  uint32_t handle_ = 0;  // the parameter's message handle
};
