// Container views over a loaded document: the open editor's panel and a
// structure view of the plug-in container follow modules being added,
// moved and removed, and repaint only the places that changed.
#include <gtest/gtest.h>

#include <vector>

#include "document/container.h"
#include "document/panel_layout.h"
#include "document/visual_hooks.h"
#include "gui/controls/panel_controls/module_box.h"
#include "gui/framework/container_view.h"
#include "gui/visual_test_objects.h"
#include "platform/ui/window_factory.h"
#include "registry/module_info.h"
#include "registry/module_registry.h"
#include "shell/moduvane_app.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "support/inprocess_effect.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/typed_modules.h"

namespace {

// "Synth" holds two panel objects (control groups: empty 20 x 20 frames
// at their stored places) and two modules of the structure view.
std::vector<uint8_t> ViewsDocument() {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  t.AddModule(synth, "IO Mod", "IO");
  t.Module(t.AddModule(synth, "Control Group", "A", "control_group_ob")).panel = {10, 20, 60, 120};
  t.Module(t.AddModule(synth, "Control Group", "B", "control_group_ob")).panel = {150, 90, 155, 95};
  docwriter::AddTypedModule(t, synth, "VCA", "Amp 1");
  docwriter::AddTypedModule(t, synth, "VCA", "Amp 2");
  docwriter::DocHeader header;
  header.panel_width = 240;
  header.panel_height = 160;
  return docwriter::WriteDocument(t, root, header, 95710);
}

template <class T = CDocOb>
T* Child(CContainer* c, const char* title) {
  for (CDocOb* child : c->Children())
    if (child->GetTitle() == title) return dynamic_cast<T*>(child);
  return nullptr;
}

// The visuals of a view, by the objects they show, top first.
std::vector<CDocOb*> Shown(CVisualOb* view) {
  std::vector<CDocOb*> out;
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem()->GetDocOb());
  return out;
}

CVisualOb* VisualOf(CVisualOb* view, CDocOb* object) {
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (it->CurrentItem()->GetDocOb() == object) return it->CurrentItem();
  return nullptr;
}

// Every repainted rectangle lies inside one of `allowed`, and something
// was repainted.
::testing::AssertionResult OnlyRepainted(const std::vector<CRect>& pending,
                                         const std::vector<CRect>& allowed) {
  if (pending.empty()) return ::testing::AssertionFailure() << "nothing repainted";
  for (const CRect& p : pending) {
    bool inside = false;
    for (const CRect& a : allowed)
      inside |= p.left >= a.left && p.top >= a.top && p.right <= a.right && p.bottom <= a.bottom;
    if (!inside)
      return ::testing::AssertionFailure()
             << "repainted " << p.left << "," << p.top << "-" << p.right << "," << p.bottom;
  }
  return ::testing::AssertionSuccess();
}

class ContainerViewsFromDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ui::SetWindowFactory(ui::OffscreenFactory(&window_));
    ASSERT_NE(fx_.effect(), nullptr);
    synth_ = fx_.effect()->App().GetPluginContainer();
    ASSERT_NE(synth_, nullptr);
  }
  void TearDown() override {
    fx_.Close();
    ui::SetWindowFactory(previous_);
  }
  void Idle() { fx_.effect()->dispatcher(effEditIdle, 0, 0, nullptr, 0); }

  mvtest::InProcessEffect fx_{ViewsDocument()};
  CContainer* synth_ = nullptr;
  ui::OffscreenWindow* window_ = nullptr;
  ui::WindowFactory previous_;
};

TEST_F(ContainerViewsFromDocument, PanelFollowsAddedMovedAndRemovedObjects) {
  MvVst* e = fx_.effect();
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  auto* view =
      dynamic_cast<CMyView*>(static_cast<mv_vst_editor*>(e->getEditor())->View().GetChild());
  ASSERT_NE(view, nullptr);
  CDocOb* a = Child(synth_, "A");
  CDocOb* b = Child(synth_, "B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Shown(view), (std::vector<CDocOb*>{b, a}));
  Idle();
  ASSERT_TRUE(window_->PendingRects().empty());

  // Added: a frame at its place, at the bottom; only its area repaints.
  auto* added = new control_group_ob;
  added->SetRect(kPanelView, CRect(100, 40, 130, 70));
  synth_->AddChildNotify(added);
  EXPECT_EQ(Shown(view), (std::vector<CDocOb*>{b, a, added}));
  ASSERT_NE(VisualOf(view, added), nullptr);
  EXPECT_EQ(VisualOf(view, added)->GetRect(), CRect(100, 40, 120, 60));
  EXPECT_TRUE(OnlyRepainted(window_->PendingRects(), {CRect(100, 40, 130, 70)}));
  Idle();

  // Moved: the frame takes the stored rectangle; only the span of its old
  // and new place repaints.
  a->SetRect(kPanelView, CRect(30, 100, 80, 200));
  EXPECT_EQ(VisualOf(view, a)->GetRect(), CRect(30, 100, 80, 200));
  EXPECT_TRUE(OnlyRepainted(window_->PendingRects(), {CRect(10, 20, 80, 200)}));
  Idle();

  // Removed: its frame goes and its place repaints.
  b->Delete();
  EXPECT_EQ(Shown(view), (std::vector<CDocOb*>{a, added}));
  EXPECT_TRUE(OnlyRepainted(window_->PendingRects(), {CRect(150, 90, 170, 110)}));
  Idle();
  e->dispatcher(effEditClose, 0, 0, nullptr, 0);
}

// The editor's structure view is not opened by the plug-in; a window of
// that view type shows the plug-in container's structure as an editor
// would.
class StructureWindow : public vtest::Window {
 public:
  explicit StructureWindow(CRect rect) : Window(rect) {
    SetStyle(vstyle::kNoScrollingWindow, true);
  }
  int GetViewType() override { return kStructureView; }
};

TEST_F(ContainerViewsFromDocument, StructureViewFollowsModulesAndRepaintsOnlyTheirPlaces) {
  auto* amp1 = Child<CUG>(synth_, "Amp 1");
  auto* amp2 = Child<CUG>(synth_, "Amp 2");
  ASSERT_NE(amp1, nullptr);
  ASSERT_NE(amp2, nullptr);
  amp1->SetRect(kStructureView, CRect(10, 10, 10, 10));
  amp2->SetRect(kStructureView, CRect(200, 10, 200, 10));
  StructureWindow window(CRect(0, 0, 400, 300));
  GetPanelVisualHooks()->DecorateContainer(synth_, &window);
  ui::OffscreenWindow* win = window.OpenOffscreen();
  auto* view = dynamic_cast<CMyView*>(window.children_.front());
  ASSERT_NE(view, nullptr);
  view->SetRect(window.GetRect());
  ASSERT_NE(dynamic_cast<Ctl_Wnd*>(VisualOf(view, amp1)), nullptr);
  ASSERT_NE(dynamic_cast<Ctl_Wnd*>(VisualOf(view, amp2)), nullptr);
  win->Update();

  // Moving a box repaints where it was and where it is.
  CVisualOb* box = VisualOf(view, amp1);
  const CRect before = box->GetRect();
  amp1->SetRect(kStructureView,
                CRect(before.left + 20, before.top + 100, before.right + 20, before.bottom + 100));
  const CRect after = box->GetRect();
  EXPECT_EQ(after.TopLeft(), CPoint(before.left + 20, before.top + 100));
  EXPECT_TRUE(OnlyRepainted(win->PendingRects(),
                            {CRect(before.left, before.top, after.right, after.bottom)}));
  win->Update();

  // A module added to the document gets a box.
  Module_Info* vca = GetModuleRegistry().FindModule("VCA");
  ASSERT_NE(vca, nullptr);
  auto* amp3 = dynamic_cast<CUG*>(vca->CreateDocObject());
  ASSERT_NE(amp3, nullptr);
  amp3->SetTitle("Amp 3");
  amp3->SetRect(kStructureView, CRect(300, 200, 300, 200));
  synth_->AddChildNotify(amp3);
  CVisualOb* added = VisualOf(view, amp3);
  ASSERT_NE(dynamic_cast<Ctl_Wnd*>(added), nullptr);
  EXPECT_TRUE(added->IsOpen());
  EXPECT_EQ(added->GetRect().TopLeft(), CPoint(300, 200));
  EXPECT_TRUE(OnlyRepainted(win->PendingRects(), {added->GetRect()}));
  win->Update();

  // A removed module's box goes; only its place repaints.
  const CRect gone = VisualOf(view, amp2)->GetRect();
  amp2->Delete();
  EXPECT_EQ(VisualOf(view, amp2), nullptr);
  EXPECT_TRUE(OnlyRepainted(win->PendingRects(), {gone}));
  window.Close();
}

}  // namespace
