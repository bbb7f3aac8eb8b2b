// The sub-panel's visual: the target container's panel shown inside, 4
// pixels in from the edges, resizing with the visual; no target, an
// emptied visual when the target leaves its container, the target's skin,
// and the sub-panel's "Scroll Bars" mode in the scrolling window inside.
#include <gtest/gtest.h>

#include <memory>

#include "document/container.h"
#include "gui/controls/panel_controls/portal_wnd.h"
#include "gui/framework/scroll_decorator.h"
#include "gui/framework/skins/skin_registry.h"
#include "visual_test_objects.h"

namespace {

// A container whose panel is one coloured box.
class PanelContainer : public CContainer {
 public:
  void DecoratePanel(CVisualOb* visual) override {
    auto* panel = new vtest::Box(CRect(0, 0, 10, 10), RGB(30, 160, 60));
    panel->SetStyle(vstyle::kOwned, true);
    visual->AddChild(panel, true);
    ++decorations;
  }
  int decorations = 0;
};

class PanelView : public vtest::Window {
 public:
  using vtest::Window::Window;
  int GetViewType() override { return kPanelView; }
};

struct SubPanelPatch {
  SubPanelPatch() {
    root.AddChildNotify(portal);
    synth->SetTitle(CString("Synth"));
    root.AddChildNotify(synth);
    portal->SetRect(kPanelView, CRect(20, 20, 220, 170));
  }
  CContainer root;
  CPortal* portal = new CPortal;
  PanelContainer* synth = new PanelContainer;
};

TEST(SubPanel, ShowsTheTargetPanelInsideAndFollowsResizing) {
  SubPanelPatch p;
  p.portal->BuildTargetList();
  p.portal->SetTargetValue(1);
  ASSERT_EQ(p.portal->TargetName(), "Synth");
  PanelView view(CRect(0, 0, 300, 200));
  vtest::Box background(CRect(0, 0, 300, 200), RGB(255, 255, 255));
  auto* visual = new CPortalWnd(p.portal);
  view.AddChild(&background, true);
  view.AddChild(visual, true);
  ui::OffscreenWindow* win = view.OpenOffscreen();
  ASSERT_EQ(visual->GetTarget(), p.synth);
  ASSERT_NE(visual->GetChild(), nullptr);
  EXPECT_EQ(visual->GetChild()->GetRect(), CRect(4, 4, 196, 146));
  win->Update();
  EXPECT_EQ(win->Image().GetPixel(25, 25), RGB(30, 160, 60));
  EXPECT_EQ(win->Image().GetPixel(23, 23), RGB(255, 255, 255));

  visual->SetRect(CRect(20, 20, 320, 220));
  EXPECT_EQ(visual->GetChild()->GetRect(), CRect(4, 4, 296, 196));
  EXPECT_EQ(p.portal->GetRect(kPanelView), CRect(20, 20, 320, 220));

  // The target leaves its container: the visual empties and stays open.
  p.root.NotifySafe(notify::kDeleted, p.synth);
  EXPECT_EQ(visual->GetChild(), nullptr);
  EXPECT_EQ(visual->GetTarget(), nullptr);
  EXPECT_TRUE(visual->IsOpen());
  view.Close();
}

TEST(SubPanel, NoTargetOpensEmptyAndTakesTheTargetSkin) {
  SubPanelPatch p;
  PanelView view(CRect(0, 0, 300, 200));
  auto* visual = new CPortalWnd(p.portal);
  view.AddChild(visual, true);
  view.OpenOffscreen();
  EXPECT_TRUE(visual->IsOpen());
  EXPECT_EQ(visual->GetChild(), nullptr);
  EXPECT_EQ(p.synth->decorations, 0);
  view.Close();

  // With a container target, its skin answers inside.
  SkinRegistry& registry = SkinRegistry::Instance();
  SkinInfo* held = registry.AddSkin(std::make_unique<SkinInfo>(&registry, CString("portal"), 0));
  p.synth->SetSkinName(CString("portal"));
  p.portal->BuildTargetList();
  p.portal->SetTargetValue(1);
  auto* second = new CPortalWnd(p.portal);
  view.AddChild(second, true);
  view.Open();
  EXPECT_EQ(second->GetSkin(), held);
  EXPECT_EQ(second->GetChild()->GetSkin(), held);
  view.Close();
}

// A container whose panel is a scrolling window around content reaching
// to (400, 300).
class ScrolledContainer : public CContainer {
 public:
  void DecoratePanel(CVisualOb* visual) override {
    auto* content = new vtest::Box(CRect(0, 0, 10, 10), RGB(200, 200, 200));
    content->SetStyle(vstyle::kOwned, true);
    auto* corner = new vtest::Box(CRect(390, 290, 400, 300), RGB(220, 0, 0));
    corner->SetStyle(vstyle::kOwned, true);
    content->AddChild(corner, true);
    decorator = new ScrollDecorator(content);
    visual->AddOwnedChild(decorator, true);
  }
  ScrollDecorator* decorator = nullptr;
};

TEST(SubPanel, ScrollingWindowInsideTakesTheScrollBarsMode) {
  struct Case {
    int mode;
    bool horizontal, vertical;
    CSize desired;
  };
  // The window inside is 192 x 142; the content 400 x 300 (the box's own
  // desired size is 10 x 10).
  const Case cases[] = {
      {0, true, true, {16, 16}},
      {1, false, false, {16, 16}},
      {2, true, true, {16, 16}},
      {3, true, true, {10, 10}},
  };
  for (const Case& c : cases) {
    CContainer root;
    auto* portal = new CPortal;
    auto* synth = new ScrolledContainer;
    root.AddChildNotify(portal);
    synth->SetTitle(CString("Synth"));
    root.AddChildNotify(synth);
    portal->SetRect(kPanelView, CRect(20, 20, 220, 170));
    portal->BuildTargetList();
    portal->SetTargetValue(1);
    portal->SetScrollBarsMode(c.mode);
    PanelView view(CRect(0, 0, 300, 200));
    view.AddChild(new CPortalWnd(portal), true);
    view.OpenOffscreen();
    ASSERT_NE(synth->decorator, nullptr);
    EXPECT_EQ(synth->decorator->GetScrollBarsMode(), c.mode);
    EXPECT_EQ(synth->decorator->GetRect(), CRect(4, 4, 196, 146));
    EXPECT_EQ(synth->decorator->HorizontalBarShown(), c.horizontal) << c.mode;
    EXPECT_EQ(synth->decorator->VerticalBarShown(), c.vertical) << c.mode;
    EXPECT_EQ(synth->decorator->GetDesiredSize(), c.desired) << c.mode;
    view.Close();
  }
}

}  // namespace
