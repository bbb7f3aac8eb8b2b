// The panel of a "VST Plugin" module whose plug-in has an editor: under an
// X server (CI runs the tests under Xvfb) the editor opens in a child
// window of the panel's window for as long as the panel lives, gets the
// idle time of the module, is brought to the front when it opens and put
// to sleep when it closes, and a second panel is refused while it is open.
// Without a window the editor can live in (off-screen) the panel shows the
// parameter table instead. The test plug-in "Knobs" built with an editor
// reports what its editor was told (effVendorSpecific).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/vst_plugin.h"
#include "gui/controls/panel_controls/hosted_plugin_panels.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/controls/panel_controls/patch_sel_strip.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/scroll_decorator.h"
#include "platform/ui/x11_window.h"
#include "registry/module_registry.h"
#include "support/message_capture.h"
#include "test_clock.h"
#include "tests/document/doc_test_util.h"
#include "widget_test_support.h"
// Xlib last.
#include "x11_test_support.h"

namespace {

const std::string kKnobsEditor = std::string(MV_BINARY_DIR) + "/tests/plugins/vst_knobs_editor.so";
constexpr VstInt32 kEditorProbe = 0x4d764564;
enum Probe { kParent = 0, kIdles = 1, kTops = 2, kSleeps = 3 };

// Keeps the idle list the document runs on the editor's idle.
struct IdleDocument : doctest::DocumentDouble {
  void AddIdleObject(CDocOb* object) override {
    if (std::find(idle.begin(), idle.end(), object) == idle.end()) idle.push_back(object);
  }
  void RemoveIdleObject(CDocOb* object) override { std::erase(idle, object); }
  void RunIdle() {
    for (CDocOb* object : std::vector<CDocOb*>(idle)) object->OnIdle();
  }
  std::vector<CDocOb*> idle;
};

class HostedPluginEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    InstallVisualAreaServices();
    InstallPanelVisuals();
    root_ = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root_->SetDocument(&doc);
    module = dynamic_cast<Ctl_VST_Plugin*>(GetModuleRegistry().CreateDocObject("VST Plugin"));
    ASSERT_NE(module, nullptr);
    root_->AddChildNotify(module);
    ASSERT_TRUE(module->LoadPlugin(kKnobsEditor));
    for (auto* w : {&window, &second}) {
      w->skin.AddBitmap(wtest::MakeKnob("knob_sm", 24, 30, skin_image::kMouseVertical));
      for (const char* name : {"arrow_left", "arrow_right"})
        w->skin.AddBitmap(wtest::MakeSwitch(name, skin_image::kMouseClick, 20, 2));
      w->skin.AddBitmap(wtest::MakeSwitch("drop_down", skin_image::kMouseClick, 12, 2));
      for (const char* category : {"control_label", "control_edit"})
        w->skin.AddFont(std::make_unique<SkinFontInfo>(category, "DejaVu Sans", 10, 0));
    }
  }
  void TearDown() override {
    for (auto* w : {&window, &second}) {
      w->Close();
      w->DeleteOwnedChildren();
      w->children_.clear();
    }
    CVisualOb::SetClock(nullptr);
  }
  long Ask(Probe what) {
    AEffect* e = module->Wrapper().Effect();
    return static_cast<long>(e->dispatcher(e, effVendorSpecific, kEditorProbe, what, nullptr, 0));
  }
  // Decorates `w` as the panel view and lays it out.
  CControlClient_vst2* Decorate(wtest::SkinWindow& w) {
    module->DecoratePanel(&w);
    if (w.children_.size() != 1) return nullptr;
    auto* strip = dynamic_cast<CPatchSelDecorator*>(w.children_.front());
    if (strip == nullptr) return nullptr;
    strip->SetRect(w.GetRect());
    for (int i = 0; i < strip->ItemCount(); ++i)
      if (auto* scroller = dynamic_cast<ScrollDecorator*>(strip->ItemAt(i))) {
        auto it = scroller->CreateChildIterator();
        it->First();
        return it->IsDone() ? nullptr : dynamic_cast<CControlClient_vst2*>(it->CurrentItem());
      }
    return nullptr;
  }

  MessageCapture messages;
  IdleDocument doc;
  Ctl_VST_Plugin* module = nullptr;
  wtest::SkinWindow window{CRect(0, 0, 260, 200)};
  wtest::SkinWindow second{CRect(0, 0, 260, 200)};

 private:
  std::unique_ptr<CContainer> root_;
};

TEST_F(HostedPluginEditor, OffScreenThePanelShowsTheTableAndLeavesTheEditorClosed) {
  CControlClient_vst2* panel = Decorate(window);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetDesiredSize(), CSize(120, 80));
  window.OpenOffscreen();
  EXPECT_FALSE(panel->EditorShown());
  EXPECT_EQ(Ask(kParent), 0);
  ASSERT_NE(panel->Fallback(), nullptr);
  EXPECT_EQ(panel->Fallback()->RowCount(), 41);
  EXPECT_EQ(panel->GetRect().Size(), panel->Fallback()->GetDesiredSize());
  // Nothing is open, so another panel may show.
  ASSERT_NE(Decorate(second), nullptr);
  EXPECT_EQ(messages.messages, std::vector<std::string>{});
}

TEST_F(HostedPluginEditor, APlugInWithoutAnEditorRectangleGetsA20By20Window) {
  setenv("MV_KNOBS_NO_RECT", "1", 1);
  CControlClient_vst2 panel(module);
  EXPECT_EQ(panel.GetDesiredSize(), CSize(20, 20));
  unsetenv("MV_KNOBS_NO_RECT");
}

TEST_F(HostedPluginEditor, UnderXTheEditorLivesInAChildWindowForThePanelsLifetime) {
  x11test::Connection x;
  if (!x) GTEST_SKIP() << "no X display";
  const ::Window host = x.Host(300, 240);
  CControlClient_vst2* panel = Decorate(window);
  ASSERT_NE(panel, nullptr);
  std::string error;
  auto native = ui::X11Factory()(&window, window.GetRect(), host, error);
  ASSERT_NE(native, nullptr) << error;
  window.AttachWindow(std::move(native));
  window.Open();
  XSync(x.get(), False);

  ASSERT_TRUE(panel->EditorShown());
  EXPECT_EQ(panel->Fallback(), nullptr);
  // The editor's parent: our child window of the panel's window, where the
  // panel is, of the editor's size.
  const auto parent = static_cast<::Window>(Ask(kParent));
  ASSERT_NE(parent, 0u);
  ASSERT_NE(panel->GetWnd(), nullptr);
  EXPECT_EQ(parent, static_cast<::Window>(panel->GetWnd()->NativeHandle()));
  const std::vector<::Window> children = x.Children(window.GetWnd()->NativeHandle());
  EXPECT_EQ(std::count(children.begin(), children.end(), parent), 1);
  const CRect screen = x.ScreenRect(parent);
  EXPECT_EQ(screen.Size(), CSize(120, 80));
  // At the left, right under the program strip: at this width its arrows
  // and framed buttons take two rows inside its 4-pixel margin.
  EXPECT_EQ(screen.left - x.ScreenRect(host).left, 0);
  EXPECT_EQ(screen.top - x.ScreenRect(host).top, 53);
  EXPECT_EQ(Ask(kTops), 1);

  // The document's idle reaches the editor.
  const long idles = Ask(kIdles);
  doc.RunIdle();
  doc.RunIdle();
  EXPECT_EQ(Ask(kIdles), idles + 2);

  // A second panel is refused while the editor is open.
  EXPECT_EQ(Decorate(second), nullptr);
  EXPECT_TRUE(second.children_.empty());
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"Can't open VST Panel twice"}));

  // Closing the panel puts the editor to sleep and closes it, window and all.
  window.Close();
  XSync(x.get(), False);
  EXPECT_EQ(Ask(kParent), 0);
  EXPECT_EQ(Ask(kSleeps), 1);
  EXPECT_FALSE(module->Wrapper().EditorOpen());
  const std::vector<::Window> left = x.Children(host);
  EXPECT_TRUE(left.empty());
  // Now another panel may open.
  EXPECT_NE(Decorate(second), nullptr);
}

}  // namespace
