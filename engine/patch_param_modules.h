// The auxiliary patch-parameter modules a container makes for itself.
// ug_patch_param_setter holds the hidden sources of parameter plugs (bare
// outputs added at build time) on which patch parameters post their values;
// ug_base::HandleEvent applies those UET_SET_PLUG_VALUE events.
// ug_patch_param_watcher follows the output plugs that patch parameters are
// bound to: one input per watched output, and each change of it goes to the
// GUI side as the parameter's "ppc".
// Building: GUI thread, engine stopped. Events and reports: audio thread.
#pragma once

#include <utility>
#include <vector>

#include "engine/ug_base.h"
#include "engine/uplug.h"

class dsp_patch_parameter_base;

class ug_patch_param_setter : public ug_base {
 public:
  ug_patch_param_setter();
  ug_base* Create() override { return new ug_patch_param_setter(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

 private:
  midi_input midi_in_;
  midi_output midi_out_;
};

class ug_patch_param_watcher : public ug_base {
 public:
  ug_patch_param_watcher();
  ug_base* Create() override { return new ug_patch_param_watcher(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  // A new input of the bound output's type, fed by that output; each of its
  // state changes is reported through the parameter. Parameters without an
  // output plug are ignored. (Plugs are deleted as UPlug, so the watched
  // parameter is kept here beside its plug rather than in a plug subclass.)
  void AddParameterPlug(dsp_patch_parameter_base* parameter);
  std::size_t WatchedCount() const { return watched_.size(); }

 private:
  midi_input midi_in_;
  midi_output midi_out_;
  std::vector<std::pair<UPlug*, dsp_patch_parameter_base*>> watched_;
};
