// The panel framework's side of the visual hooks of document objects
// (document/visual_hooks.h): frames around panel modules, the group a
// module dresses, a container's view with one visual per child, and the
// "Controls on Parent" group, the widgets of panel controls, panel groups
// and sub-panels.
//
// GUI thread only.
#pragma once

// Installs the hooks (once per process; later calls do nothing). Whoever
// opens a panel calls it first. It installs the parameter editors too.
void InstallPanelVisuals();

class CUG;
class CVisualOb;

// Makes the framed box of a module (the controls layer supplies it:
// InstallModuleBoxes in gui/controls/panel_controls/module_box.h).
using ModuleBoxFactory = CVisualOb* (*)(CUG* module, int view);
void SetModuleBoxFactory(ModuleBoxFactory factory);
