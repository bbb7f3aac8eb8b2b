// Playing the patch from its panel: the "Slider" of a playing plug-in shown
// as a knob with a read-out in an off-screen panel. Dragging the knob
// reports automation to the host and moves the output; a host write moves
// the knob at the next idle. The same knob in the plug-in's own editor,
// opened by the host, plays the same way.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "document/modules/panel_controls.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/framework/tool_tips.h"
#include "gui/test_clock.h"
#include "gui/widget_test_support.h"
#include "platform/ui/window_factory.h"
#include "plugin_editor_fixture.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "shell_test_util.h"
#include "support/message_capture.h"
#include "support/plugin_document.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;
using testdoc::PinIndex;

constexpr int kBlock = 512;
constexpr int kGlide = 44100 / 32;

std::vector<std::pair<int, float>> g_automation;
std::vector<std::pair<int, int>> g_edits;  // (opcode, index) of begin/end edit

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterAutomate) g_automation.emplace_back(index, opt);
  if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) {
    g_edits.emplace_back(opcode, index);
    // Begin comes before the first report, end after the last.
    if (opcode == audioMasterBeginEdit) {
      EXPECT_TRUE(g_automation.empty());
    }
  }
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The plug-in container "Synth" with a knob "Cutoff" (2..12 V, 4 V) on its
// output 0.
std::vector<uint8_t> KnobDocument(bool on_panel = false) {
  testdoc::PluginDocument d;
  DocTree& t = d.t;
  const int synth = d.synth;
  const int out = d.Port("Out 0", DR_OUT, DT_FSAMPLE);
  const std::vector<int> plugs = d.AddKnob("Cutoff", 2, 12, 4.0);
  t.AddWire(synth, plugs[static_cast<size_t>(PinIndex("Slider", "Signal Out"))], out);
  if (on_panel) {  // with the default skin, as the demo carries it
    t.Module(t.Plug(plugs[0]).module).panel = {20, 20, 100, 110};
    d.OnPanel(160, 140);
  }
  return d.Write();
}

class KnobOnPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    g_automation.clear();
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    const std::string library = dir / "lib.so";
    ASSERT_TRUE(
        shelltest::Embed(shelltest::TestLibraryPath(), KnobDocument(), library, dir.path()));
    effect = std::make_unique<MvVst>(&Host, library);
    ASSERT_TRUE(effect->ConstructedOk());
    e = effect->getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    for (CUG* m : effect->App().GetPluginContainer()->Modules())
      if (auto* s = DYNAMIC_DOWNCAST(Ctl_Slider, m)) slider = s;
    ASSERT_NE(slider, nullptr);
    for (int i = 0; i < e->numParams; ++i) {
      char name[64] = {};
      e->dispatcher(e, effGetParamName, i, 0, name, 0.0f);
      if (std::string(name) == "Cutoff") index = i;
    }
    ASSERT_GE(index, 0);

    // The panel: a skin with the knob image, the module's visual in it.
    window.skin.AddBitmap(wtest::MakeKnob("knob_med", 32, 64, skin_image::kMouseVertical));
    window.skin.AddFont(std::make_unique<SkinFontInfo>("control_edit", "DejaVu Sans", 11, 0));
    window.AddChild(&module_visual, true);
    ASSERT_TRUE(InitPanelControlVisual(slider, &module_visual));
    win = window.OpenOffscreen();
    win->Update();
  }
  void TearDown() override {
    window.Close();
    module_visual.DeleteOwnedChildren();
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
    if (e != nullptr) e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  }

  // The font caches go once no panel lives, so the leak check sees only
  // what the tests left.
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  template <class Widget>
  Widget* Find() {
    auto it = module_visual.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next())
      if (auto* w = dynamic_cast<Widget*>(it->CurrentItem())) return w;
    return nullptr;
  }

  std::vector<float> Samples(int count) {
    std::vector<float> all;
    while (static_cast<int>(all.size()) < count) {
      std::vector<float> a(kBlock), b(kBlock);
      float* outs[2] = {a.data(), b.data()};
      e->processReplacing(e, nullptr, outs, kBlock);
      all.insert(all.end(), a.begin(), a.end());
    }
    all.resize(static_cast<size_t>(count));
    return all;
  }

  MessageCapture capture;
  shelltest::TempDir dir;
  std::unique_ptr<MvVst> effect;
  AEffect* e = nullptr;
  Ctl_Slider* slider = nullptr;
  int index = -1;
  wtest::SkinWindow window{CRect(0, 0, 120, 100)};
  vtest::Box module_visual{CRect(10, 10, 90, 90), RGB(40, 40, 48)};
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(KnobOnPanel, DraggingTheKnobAutomatesTheHostAndMovesTheOutput) {
  CMyBmpCtrl* knob = Find<CMyBmpCtrl>();
  CMyEdit* readout = Find<CMyEdit>();
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(readout, nullptr);
  EXPECT_FLOAT_EQ(knob->GetPercent(), 20.0f);  // 4 V within 2..12
  EXPECT_EQ(knob->GetFramePosition(), 13 * 32);
  const CString before = readout->GetText();
  const std::vector<float> settled = Samples(kGlide);
  EXPECT_FLOAT_EQ(settled.back(), 0.4f);

  // Press the knob's centre and drag 60 pixels up: +30 %.
  const CRect r = knob->GetRect();
  const CPoint centre(10 + (r.left + r.right) / 2, 10 + (r.top + r.bottom) / 2);
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, centre);
  for (int dy = 10; dy <= 60; dy += 10)
    win->Client()->OnWindowMouseMove(ui::kMouseLeft, {centre.x, centre.y - dy});
  win->Client()->OnWindowLButtonUp(0, {centre.x, centre.y - 60});

  ASSERT_FALSE(g_automation.empty());
  EXPECT_EQ(g_automation.size(), 6u);  // one report per move
  for (const auto& [i, v] : g_automation) EXPECT_EQ(i, index);
  EXPECT_FLOAT_EQ(g_automation.back().second, 0.5f);
  EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.5f);
  EXPECT_NE(readout->GetText(), before);  // the read-out follows
  // The output glides to 7 V.
  const std::vector<float> s = Samples(kGlide + 100);
  EXPECT_GT(s[100], 0.4f);
  EXPECT_NEAR(s.back(), 0.7f, 1e-5f);
}

TEST_F(KnobOnPanel, AHostWriteMovesTheKnobAtTheNextIdle) {
  CMyBmpCtrl* knob = Find<CMyBmpCtrl>();
  ASSERT_NE(knob, nullptr);
  Samples(kBlock);
  std::thread([&] { e->setParameter(e, index, 1.0f); }).join();  // the audio thread
  Samples(kGlide + 100);
  EXPECT_FLOAT_EQ(knob->GetPercent(), 20.0f);  // not before the idle
  EXPECT_TRUE(win->PendingRects().empty());
  effect->fxIdle();
  EXPECT_FLOAT_EQ(knob->GetPercent(), 100.0f);
  EXPECT_EQ(knob->GetFramePosition(), 63 * 32);
  EXPECT_FALSE(win->PendingRects().empty());  // repainted at the window's next update
  win->Update();
  EXPECT_TRUE(g_automation.empty());  // a host write is not reported back

  e->setParameter(e, index, 0.0f);  // the GUI thread: at once
  EXPECT_FLOAT_EQ(knob->GetPercent(), 0.0f);
}

// The knob in the editor that the host opens: no widget is made by the
// test, the panel makes it for the "Slider" on the plug-in container.
class KnobInEditor : public PluginEditorTest {
 protected:
  void SetUp() override {
    g_automation.clear();
    g_edits.clear();
    StartPlugin(KnobDocument(true), &Host, kBlock);
  }

  std::vector<float> Samples(int count) {
    std::vector<float> all;
    while (static_cast<int>(all.size()) < count) {
      std::vector<float> a(kBlock), b(kBlock);
      float* outs[2] = {a.data(), b.data()};
      e->processReplacing(e, nullptr, outs, kBlock);
      all.insert(all.end(), a.begin(), a.end());
    }
    all.resize(static_cast<size_t>(count));
    return all;
  }
};

TEST_F(KnobInEditor, TheEditorShowsTheKnobAndADragOnItAutomatesAndMovesTheOutput) {
  ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
  ASSERT_NE(win, nullptr);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
  CPoint origin(0, 0);
  CMyBmpCtrl* knob = FindIn<CMyBmpCtrl>(&editor->View(), origin);
  ASSERT_NE(knob, nullptr);
  CPoint edit_origin(0, 0);
  EXPECT_NE(FindIn<CMyEdit>(&editor->View(), edit_origin), nullptr);  // the read-out
  EXPECT_FLOAT_EQ(knob->GetPercent(), 20.0f);
  const CRect r = knob->GetRect();
  ASSERT_GT(r.Width(), 0);
  ASSERT_GT(r.Height(), 0);
  // Inside the knob's panel rectangle.
  EXPECT_GE(origin.x, 20);
  EXPECT_GE(origin.y, 20);
  EXPECT_LE(origin.x + r.Width(), 100);
  EXPECT_LE(origin.y + r.Height(), 110);
  EXPECT_NEAR(Samples(kGlide).back(), 0.4f, 1e-5f);

  // Drag 60 pixels up from the knob's centre through the editor's window.
  const CPoint centre(origin.x + r.Width() / 2, origin.y + r.Height() / 2);
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, centre);
  for (int dy = 10; dy <= 60; dy += 10)
    win->Client()->OnWindowMouseMove(ui::kMouseLeft, {centre.x, centre.y - dy});
  win->Client()->OnWindowLButtonUp(0, {centre.x, centre.y - 60});
  // Up turns the knob clockwise (the default skin's knob is rotary).
  ASSERT_FALSE(g_automation.empty());
  const int index = g_automation.front().first;
  EXPECT_EQ(g_edits, (std::vector<std::pair<int, int>>{{audioMasterBeginEdit, index},
                                                       {audioMasterEndEdit, index}}));
  const float turned = g_automation.back().second;
  EXPECT_GT(turned, 0.3f);
  EXPECT_FLOAT_EQ(knob->GetPercent(), turned * 100.0f);
  // 2 V + 10 V x, at 0.1 per volt.
  EXPECT_NEAR(Samples(kGlide + 100).back(), 0.2f + turned, 1e-5f);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
}

TEST_F(KnobInEditor, APointerRestingOnTheKnobShowsItsHintAtAnIdleAfterTheDelay) {
  for (CUG* m : effect->App().GetPluginContainer()->Modules())
    if (auto* c = DYNAMIC_DOWNCAST(Ctl_Slider, m)) c->SetHint("Filter cutoff");
  ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
  CPoint origin(0, 0);
  CMyBmpCtrl* knob = FindIn<CMyBmpCtrl>(&editor->View(), origin);
  ASSERT_NE(knob, nullptr);
  const CPoint centre(origin.x + knob->GetRect().Width() / 2,
                      origin.y + knob->GetRect().Height() / 2);
  win->Client()->OnWindowMouseMove(0, centre);
  guitest::g_now += CToolTips::kDelayMs - 1;
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(win->ToolTipImage(), nullptr);
  guitest::g_now += 1;
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  ASSERT_NE(win->ToolTipImage(), nullptr);
  EXPECT_EQ(CToolTips::ShowingText(), "Filter cutoff");
  EXPECT_EQ(win->ToolTipRect().TopLeft(), centre + CSize(0, ui::kToolTipOffsetY));
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, centre);
  win->Client()->OnWindowLButtonUp(0, centre);
  EXPECT_EQ(win->ToolTipImage(), nullptr);
  e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(CToolTips::ShowingText().empty());
}

}  // namespace
