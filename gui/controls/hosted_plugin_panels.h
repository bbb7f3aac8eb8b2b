// The panels of a hosted plug-in ("VST Plugin" module):
//   CControlClient_vst1  a table of the plug-in's parameters (name, edit
//                        control, unit), for plug-ins without an editor of
//                        their own or windows that cannot hold one.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "gui/framework/layout_groups.h"

class Ctl_VST_Plugin;
class ParamMsgMap;

class CControlClient_vst1 : public CGroup {
 public:
  // Rows for the module's parameters that live in its programs; "Program"
  // and "Program Name" never take a row.
  explicit CControlClient_vst1(Ctl_VST_Plugin* module);
  ~CControlClient_vst1() override;

  void OnDraw(CDC* dc) override;

 private:
  std::vector<std::unique_ptr<ParamMsgMap>> name_cells_;
};

// The panel of `module` (the table) in a scrolling frame under the program
// strip, added owned to `visual`.
void DecorateHostedPluginPanel(Ctl_VST_Plugin* module, CVisualOb* visual);
