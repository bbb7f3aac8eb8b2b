// The visual hooks of document objects. The panel framework lives above
// the document layer, so document objects make and fill their visuals
// through this table, which the framework installs (InstallPanelVisuals in
// gui/controls/panel_controls/panel_hooks.h). Without it (programs that never show a
// panel) document objects make no visuals.
//
// GUI thread only.
#pragma once

class CContainer;
class CDocOb;
class CLine2;
class CPanelBox2;
class CPortal;
class CTabBox;
class CUG;
class Ctl_VST_Plugin;
class CVisualOb;
class Notifier;
class control_ob;
class hasOwnerDrawn;

class PanelVisualHooks {
 public:
  virtual ~PanelVisualHooks() = default;
  // The frame that holds the panel visual of one document object
  // (`control_frame2`); the caller owns it.
  virtual CVisualOb* CreateFrame(CDocOb* object) = 0;
  // The framed box of a module (`Ctl_Wnd`): the structure view's, and the
  // panel's for modules without a panel visual of their own. Null while
  // module boxes are not part of the framework.
  virtual CVisualOb* CreateModuleBox(CUG* /*module*/, int /*view*/) { return nullptr; }
  // The visual of a wire in the structure view (`CLineWnd`); the caller
  // owns it. Null while wires are not part of the framework.
  virtual CVisualOb* CreateWire(CLine2* /*wire*/) { return nullptr; }
  // Adds the view of a tab box (`CTabBoxWnd`) to its panel frame
  // `visual`. Nothing while tab box views are not part of the framework.
  virtual void PopulateTabBox(CTabBox* /*tab_box*/, CVisualOb* /*visual*/) {}
  // Fills a module's panel frame: a group that the module dresses
  // (`CUG::InitVisual`) is added to `visual`.
  virtual void PopulateModulePanel(CUG* module, CVisualOb* visual) = 0;
  // The widgets of a panel control (slider, knob, list entry...) added to
  // the group its frame holds; false when the control has none.
  virtual bool InitControlVisual(CDocOb* /*control*/, CVisualOb* /*visual*/) { return false; }
  // The widget of a widget module (the widget factory's type number, or
  // the image of "Image"), bound to the module's plugs
  // (`control_ob::BindWidget`) and added owned to `visual`; false when the
  // type makes no widget.
  virtual bool PopulateWidgetModule(control_ob* /*module*/, int /*widget_type*/,
                                    CVisualOb* /*visual*/) {
    return false;
  }
  // The panel visuals of a panel group and of a sub-panel.
  virtual CVisualOb* CreatePanelBox(CPanelBox2* /*box*/) { return nullptr; }
  virtual CVisualOb* CreatePortal(CPortal* /*portal*/) { return nullptr; }
  // The content of a container's own panel or structure window, added to
  // `visual` (the container's view, scrolled unless `visual` says not).
  virtual void DecorateContainer(CContainer* container, CVisualOb* visual) = 0;
  // The visuals of a container's children gathered into a group that sizes
  // itself to them, added to `visual` ("Controls on Parent").
  virtual void PopulateContainerGroup(CContainer* container, CVisualOb* visual) = 0;
  // The drawing area of a module that draws its own panel, added to
  // `parent` and listening to `notifier` (code 28 repaints it).
  virtual CVisualOb* CreateDrawArea(hasOwnerDrawn* client, Notifier* notifier, bool windowed,
                                    CVisualOb* parent) = 0;
  // The panel of a hosted plug-in (its own editor, or a table of its
  // parameters) in a scrolling frame under the program strip, added to
  // `visual`. Nothing while hosted panels are not part of the framework.
  virtual void DecorateHostedPlugin(Ctl_VST_Plugin* /*module*/, CVisualOb* /*visual*/) {}
  // The module's title label (or a blank line when its "Show Title On
  // Panel" is "0") above what `visual` already holds.
  virtual void AddPanelTitle(CUG* /*module*/, CVisualOb* /*visual*/) {}
  // The view type a visual shows (128 panel, 512 properties...).
  virtual int ViewTypeOf(CVisualOb* /*visual*/) { return 0; }
};

// Null until the panel framework installed its hooks.
PanelVisualHooks* GetPanelVisualHooks();
// Replaces the installed hooks (null removes them); answers the previous.
PanelVisualHooks* SetPanelVisualHooks(PanelVisualHooks* hooks);
