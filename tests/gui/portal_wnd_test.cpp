// The sub-panel's visual: the target container's panel shown inside, 4
// pixels in from the edges, resizing with the visual; no target, an
// emptied visual when the target leaves its container, the target's skin.
#include <gtest/gtest.h>

#include <memory>

#include "document/container.h"
#include "gui/controls/portal_wnd.h"
#include "gui/framework/skin_registry.h"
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
  p.root.NotifySafe(16, p.synth);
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

}  // namespace
