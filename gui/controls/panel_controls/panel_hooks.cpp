/*
 * Builds the visuals that document objects ask for through an abstract hook interface, so the
 * document code needs no widget classes. One shared hooks object serves the whole process; it
 * either answers a new visual or fills the one passed in. Containers recurse: their view is made
 * and attached first, then each child creates its own visual for it. Module boxes come from a
 * factory that is set separately, and until that has happened CreateModuleBox answers null.
 */
#include "gui/controls/panel_controls/panel_hooks.h"

#include <algorithm>
#include <atomic>

#include "document/container.h"
#include "document/modules/patch_select.h"
#include "document/modules/widget_modules.h"
#include "document/panel_layout.h"
#include "document/visual_hooks.h"
#include "gui/controls/panel_controls/hosted_plugin_panels.h"
#include "gui/controls/panel_controls/panel_box_wnd.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/controls/panel_controls/patch_sel_strip.h"
#include "gui/controls/panel_controls/portal_wnd.h"
#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/controls/widgets/parameter_editors.h"
#include "gui/controls/widgets/widget_factory.h"
#include "gui/framework/container_view.h"
#include "gui/framework/multi_line.h"
#include "gui/framework/owner_drawn.h"
#include "gui/framework/scroll_decorator.h"
#include "gui/framework/tab_box_wnd.h"

namespace {

constexpr int kPropertiesViewType = 512;
constexpr int kAutomationViewType = 2048;

// Installed once by the structure view's widgets; read by every instance's
// GUI thread.
std::atomic<ModuleBoxFactory> module_box_factory{nullptr};

class FrameworkVisualHooks : public PanelVisualHooks {
 public:
  CVisualOb* CreateFrame(CDocOb* object) override { return new control_frame2(object); }

  CVisualOb* CreateModuleBox(CUG* module, int view) override {
    // Loaded once into a local, so the pointer tested is the pointer called. The acquire pairs
    // with the release in SetModuleBoxFactory.
    const ModuleBoxFactory factory = module_box_factory.load(std::memory_order_acquire);
    return factory != nullptr ? factory(module, view) : nullptr;
  }

  CVisualOb* CreateWire(CLine2* wire) override { return new CLineWnd(wire); }

  void PopulateTabBox(CTabBox* tab_box, CVisualOb* visual) override {
    visual->AddChild(new CTabBoxWnd(tab_box), true);
  }

  void PopulateModulePanel(CUG* module, CVisualOb* visual) override {
    if (visual->GetViewType() != kPanelView) return;
    // The module keeps at least its stored size while nothing in the
    // group asks for more.
    auto* group = new module_panel_group();
    group->SetStyle(vstyle::kKeepSize, true);
    visual->AddChild(group, true);
    // The group is attached before the module fills it, so the module's widgets go into a group
    // that already belongs to the visual's tree.
    module->InitVisual(group);
  }

  bool InitControlVisual(CDocOb* control, CVisualOb* visual) override {
    return InitTitledControlVisual(control, visual);
  }

  bool PopulateWidgetModule(control_ob* module, int widget_type, CVisualOb* visual) override {
    // "Image" chooses its widget itself; the others by factory number.
    CVisualOb* widget =
        widget_type == control_ob::kImage ? new CMyBmpCtrl2() : CreateControlVisual(widget_type);
    // A type the factory does not know adds nothing, and the false answer tells the module so.
    if (widget == nullptr) return false;
    // Binding comes before the size is asked for below, so the widget is measured with its module
    // connected.
    if (auto* features = dynamic_cast<has_features*>(widget)) module->BindWidget(features);
    visual->AddOwnedChild(widget, true);
    // At least its desired size and the module's stored panel rectangle
    // (labels and lists ask for very little).
    const CRect stored = module->GetRect(kPanelView);
    const CSize desired = widget->GetDesiredSize();
    // In each direction the larger size wins: a desired 40 x 20 and a stored 100 x 10 give 100 x
    // 20.
    widget->SetRect(
        CRect(0, 0, std::max(desired.cx, stored.Width()), std::max(desired.cy, stored.Height())));
    return true;
  }

  CVisualOb* CreatePanelBox(CPanelBox2* box) override { return new CPanelBoxWnd(box); }
  CVisualOb* CreatePortal(CPortal* portal) override { return new CPortalWnd(portal); }

  void DecorateContainer(CContainer* container, CVisualOb* visual) override {
    const int view_type = visual->GetViewType();
    // These two views get nothing at all from here, neither a view object nor visuals for the
    // children.
    if (view_type == kPropertiesViewType || view_type == kAutomationViewType) return;
    auto* view = new CMyView(container);
    CVisualOb* outer = view;
    if (!visual->TestStyle(vstyle::kNoScrollingWindow)) {
      auto* scroller = new ScrollDecorator(view, container);
      const CPoint offset = container->GetViewOffset(view_type);
      // Puts the view back at the scroll position the container holds for this view type.
      scroller->ScrollTo(offset.x, offset.y);
      outer = scroller;
    }
    // A container that keeps programs shows the program strip above its
    // panel.
    bool programs = false;
    for (CDocOb* child : container->Children())
      programs = programs || DYNAMIC_DOWNCAST(Ctl_PatchSel, child) != nullptr;
    if (programs && view_type == kPanelView) {
      auto* strip = new CPatchSelDecorator(container);
      // The wrapping grows outwards from the view: the scroller holds the view, the strip holds
      // the scroller, and the visual gets the outermost. With kNoScrollingWindow the strip holds
      // the view itself.
      strip->AddGroupItem(outer, CPatchSelDecorator::kPanel, 0);
      outer->SetTabIndex(0);
      outer = strip;
    }
    // Added first: the children are made for the view type it answers.
    visual->AddChild(outer, true);
    // The children go into the view itself and not into the outermost wrapper, so they scroll with
    // it. A child without a visual for this view type is left out.
    for (CDocOb* child : container->Children())
      if (CVisualOb* v = child->CreateVisual(view_type)) view->AddChild(v, false);
  }

  void PopulateContainerGroup(CContainer* container, CVisualOb* visual) override {
    const int view_type = visual->GetViewType();
    // Each switch counts in one view only: ControlsOnParent on the panel, ControlsOnModule in the
    // structure. Other view types get no group.
    const bool wanted = (view_type == kPanelView && container->ControlsOnParent()) ||
                        (view_type == kStructureView && container->ControlsOnModule());
    if (!wanted) return;
    auto* group = new control_group_auto_size(container);
    group->SetStyle(vstyle::kCentredInCell, true);
    for (CDocOb* child : container->Children()) {
      // The children are asked for their panel visual even when the group sits in the structure
      // view, since it is their panel controls that appear there.
      CVisualOb* v =
          child->HasPanelView() ? new control_frame2(child) : child->CreateVisual(kPanelView);
      if (v != nullptr) group->AddChild(v, false);
    }
    visual->AddChild(group, true);
  }

  CVisualOb* CreateDrawArea(hasOwnerDrawn* client, Notifier* notifier, bool windowed,
                            CVisualOb* parent) override {
    // The leading colons matter: without them the name would find this member first and the call
    // would recurse without end. The same holds for AddPanelTitle below.
    return ::CreateDrawArea(client, notifier, windowed, parent);
  }

  void DecorateHostedPlugin(Ctl_VST_Plugin* module, CVisualOb* visual) override {
    DecorateHostedPluginPanel(module, visual);
  }
  void AddPanelTitle(CUG* module, CVisualOb* visual) override { ::AddPanelTitle(module, visual); }
  int ViewTypeOf(CVisualOb* visual) override { return visual->GetViewType(); }
};

}  // namespace

void InstallPanelVisuals() {
  // A function-local static is built once even with several threads and lasts until the process
  // ends, so the stored pointer stays valid.
  static FrameworkVisualHooks hooks;
  InstallParameterEditors();  // the read-outs and property editors of the widgets
  // The hooks are an atomic pointer: editors made on several threads at once
  // each store the same one.
  if (GetPanelVisualHooks() == nullptr) SetPanelVisualHooks(&hooks);
}

void SetModuleBoxFactory(ModuleBoxFactory factory) {
  // The release makes whatever was set up before this call visible to a thread that loads the
  // pointer with acquire.
  module_box_factory.store(factory, std::memory_order_release);
}
