// CControlPlugs ("Control Plugs"): a module whose plugs the user adds
// (CPlugControled, each with its own direction and type). Its controlled
// plugs are offered to the panel as features. Audio inputs come back from
// the DSP half as averages and text inputs as texts; both are written into
// the plugs' variables on the GUI thread during the refresh the DSP half
// asks for. Texts cross in per-plug slots guarded by a mutex that the audio
// thread only tries (it never waits: a busy slot is retried later).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/ug.h"
#include "modules/control/panel/ug_control_plugs.h"

class CControlPlugs : public CUG, public ControlPlugsTextSink {
  DECLARE_SERIAL(CControlPlugs)
 public:
  // Texts longer than this are cut (the slot is reserved while building).
  static constexpr std::size_t kTextCapacity = 1024;

  struct queued_plug_text {
    int plug_index = 0;      // in the module's plug list
    int dsp_plug_index = 0;  // in the DSP object's plug list
    bool changed = false;    // under the mutex
    std::string text;
    std::mutex mutex;
  };

  CControlPlugs() = default;
  explicit CControlPlugs(Module_Info* type) : CUG(type) {}
  ~CControlPlugs() override;

  void OnCommand(int command) override;
  ug_base* BuildDSP() override;
  void DetachDSP() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void Refresh() override;

  // Audio thread: never blocks; false when the slot was busy.
  bool QueueStringValue(int dsp_plug_index, const std::string& text) override;
  const std::vector<std::unique_ptr<queued_plug_text>>& QueuedTexts() const { return texts_; }

 private:
  CPlug2* PlugOfDspIndex(int dsp_index);
  std::vector<std::unique_ptr<queued_plug_text>> texts_;
};
