// Widget modules on the panel: each shows its widget in its panel frame,
// bound to the module's plugs, so a drag on the widget reaches the module
// wired to it and a value from that module moves the widget. A damaged
// document's widget module shows nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "document/container.h"
#include "document/modules/level_out.h"
#include "document/modules/ui_param_modules.h"
#include "document/modules/widget_modules.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/controls/widgets/feature_text.h"
#include "gui/framework/container_view.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/widget_keys.h"
#include "modules/control/analysis/ug_level_out.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/graph_harness.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

// A lamp for the tinted image: a disc as a coverage plane, one frame.
class CoverageLamp : public CAnimBitmap {
 public:
  CoverageLamp(const char* name, int size) : CAnimBitmap(name, CSkinBitmap::kCoverageMode) {
    m_type = skin_image::kKnob;
    m_mouseResponse = skin_image::kMouseUnset;
    m_frameSize = CSize(size, size);
    m_lastFrame = 0;
    gfx::Bitmap px;
    px.Allocate(size, size, gfx::PixelFormat::Coverage8);
    const float c = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) px.Row8(y)[x] = std::hypot(x - c, y - c) <= c ? 255 : 0;
    SetPixels(std::move(px));
  }
};

class WidgetModules : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPanelVisuals();
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    top_.Init(false);
    window_.skin.AddBitmap(wtest::MakeKnob("knob", 24, 64, skin_image::kMouseVertical));
    window_.skin.AddBitmap(new CoverageLamp("lamp", 16));
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("normal", "DejaVu Sans", 11, 0));
  }
  void TearDown() override {
    window_.Close();
    for (CVisualOb* v : window_.children_) delete v;
    window_.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  template <class T>
  T* Add(const char* id) {
    auto* m = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
    EXPECT_NE(m, nullptr) << id;
    if (m == nullptr) return nullptr;
    top_.AddChildNotify(m);
    m->Init(false);
    return m;
  }
  static CPlug2* Plug(CUG* m, const char* name) {
    CPlug2* p = m->FindPlug(CString(name));
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
  static void Wire(CUG* from, const char* out, CUG* to, const char* in) {
    ASSERT_NE(Plug(from, out)->ConnectTo(Plug(to, in)), nullptr) << out << " -> " << in;
  }
  template <class T, class M>
  static control_relay<T, M>* Relay(CUG* m, const char* name) {
    auto* relay = dynamic_cast<control_relay<T, M>*>(Plug(m, name)->GetBoundVariable());
    EXPECT_NE(relay, nullptr) << name;
    return relay;
  }
  // The module's panel frame at `rect`, in the window.
  control_frame2* Show(CUG* m, CRect rect) {
    m->SetRect(kPanelView, rect);
    auto* frame = dynamic_cast<control_frame2*>(m->CreateVisual(kPanelView));
    EXPECT_NE(frame, nullptr);
    if (frame == nullptr) return nullptr;
    window_.AddChild(frame, true);
    return frame;
  }
  ui::OffscreenWindow* Open() {
    win_ = window_.OpenOffscreen();
    win_->Update();
    return win_;
  }
  void Drag(CPoint from, int dy) {
    win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, from);
    for (int d = 10; d <= dy; d += 10)
      win_->Client()->OnWindowMouseMove(ui::kMouseLeft, {from.x, from.y - d});
    win_->Client()->OnWindowLButtonUp(0, {from.x, from.y - dy});
  }

  CContainer top_{GetModuleRegistry().FindModule("Container")};
  wtest::SkinWindow window_{CRect(0, 0, 200, 80)};
  ui::OffscreenWindow* win_ = nullptr;
};

TEST_F(WidgetModules, EachModuleShowsItsWidgetAndADamagedTypeShowsNothing) {
  struct Case {
    const char* id;
    bool (*is_widget)(CVisualOb*);
  } cases[] = {
      {"Image",
       [](CVisualOb* v) {
         return dynamic_cast<CMyBmpCtrl2*>(v) != nullptr &&
                dynamic_cast<MyBmpCtrl_Joystick*>(v) == nullptr &&
                dynamic_cast<CMyBmpCtrlTinted*>(v) == nullptr;
       }},
      {"Joystick Image",
       [](CVisualOb* v) { return dynamic_cast<MyBmpCtrl_Joystick*>(v) != nullptr; }},
      {"Tinted Image", [](CVisualOb* v) { return dynamic_cast<CMyBmpCtrlTinted*>(v) != nullptr; }},
      {"List Entry2", [](CVisualOb* v) { return dynamic_cast<CMyListEntry*>(v) != nullptr; }},
      {"Text Entry2",
       [](CVisualOb* v) {
         return dynamic_cast<CMyTextLabel2*>(v) != nullptr &&
                dynamic_cast<CMyListEntry*>(v) == nullptr;
       }},
  };
  for (const Case& c : cases) {
    control_ob* m = Add<control_ob>(c.id);
    ASSERT_NE(m, nullptr);
    control_frame2* frame = Show(m, CRect(0, 0, 30, 30));
    ASSERT_NE(frame, nullptr);
    frame->GetDesiredSize();  // makes the child
    EXPECT_TRUE(c.is_widget(frame->GetChild())) << c.id;
  }
  // A module whose stored widget type the factory does not make.
  struct Damaged : control_ob {
    int GetWidgetType() override { return 77; }
  } damaged;
  control_frame2 frame(&damaged);
  EXPECT_EQ(frame.GetDesiredSize(), CSize(20, 20));
  EXPECT_EQ(frame.GetChild(), nullptr);
}

// "Image" on a "PatchMemFloatIn" (0..10) as the demo's knobs are wired:
// the image's "Animation Position" drives the parameter's position.
TEST_F(WidgetModules, AnImageDragMovesAPatchParameterAndTheParameterMovesTheImage) {
  auto* image = Add<control_ob_bitmap>("Image");
  auto* param = Add<ui_param_float_in2>("PatchMemFloatIn");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(param, nullptr);
  Plug(image, "Filename")->SetValueText(CString("knob"));
  // A new one ranges 0..10.
  EXPECT_EQ(Plug(param, "Min Value")->GetValueText(), "0");
  EXPECT_EQ(Plug(param, "Max Value")->GetValueText(), "10");
  Wire(image, "Animation Position", param, "Animation Position");
  control_frame2* frame = Show(image, CRect(20, 40, 44, 64));
  ASSERT_NE(frame, nullptr);
  Open();
  auto* knob = dynamic_cast<CMyBmpCtrl2*>(frame->GetChild());
  ASSERT_NE(knob, nullptr);
  EXPECT_NE(knob->GetBitmap(), nullptr);

  Drag({32, 52}, 50);  // a vertical knob: 2 pixels per percent
  EXPECT_EQ(Plug(param, "Animation Position")->GetValueText(), "0.25");
  EXPECT_EQ(Plug(param, "Value")->GetValueText(), "2.5");
  EXPECT_EQ(param->GetParameter()->GetValueText(), "2.50");

  Plug(param, "Value")->SetValueText(CString("7.5"));  // a program change or the host
  EXPECT_NEAR(knob->GetValue(), 0.75f, 1e-4f);
  EXPECT_EQ(knob->GetFramePosition(), 47 * 24);
}

// "Text Entry2" and "List Entry2" on the text and list patch parameters:
// typing into the label's editor and choosing from the dropped list set
// the parameters.
TEST_F(WidgetModules, TextAndListEntriesSetTheirPatchParameters) {
  auto* text = Add<control_ob_text>("Text Entry2");
  auto* text_param = Add<ui_param_text_in>("Patch Mem - Text in");
  auto* list = Add<control_ob_list>("List Entry2");
  auto* list_param = Add<ui_param_enum_in2>("PatchMemListIn2");
  ASSERT_NE(text_param, nullptr);
  ASSERT_NE(list_param, nullptr);
  Plug(text_param, "Value")->SetValueText(CString("Lead"));
  list_param->Value()->SetEnumList(CString("Saw,Square,Sine"));
  Wire(text, "Text", text_param, "Value");
  Wire(list, "List", list_param, "Value");
  // The whole panel of the container, as the editor shows it: the
  // editors open in its view.
  text->SetRect(kPanelView, CRect(10, 10, 110, 30));
  list->SetRect(kPanelView, CRect(10, 40, 110, 60));
  window_.SetStyle(vstyle::kNoScrollingWindow, true);
  top_.DecoratePanel(&window_);
  ASSERT_FALSE(window_.children_.empty());
  window_.children_.front()->SetRect(CRect(0, 0, 200, 80));
  CMyEdit other(CRect(150, 10, 190, 30), datatype::kText);  // takes the focus away
  window_.AddChild(&other, true);
  Open();
  auto click = [this](CPoint p) {
    guitest::g_now += 1000;
    win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win_->Client()->OnWindowLButtonUp(0, p);
  };

  click({40, 20});  // opens the editor on the label, all selected
  for (char c : std::string("Pad")) win_->Client()->OnWindowChar(static_cast<unsigned char>(c));
  click({160, 20});  // leaving commits
  EXPECT_EQ(Plug(text_param, "Value")->GetValueText(), "Pad");
  EXPECT_EQ(text_param->GetParameter()->GetValueText(), "Pad");

  click({40, 50});  // drops the list down
  win_->Client()->OnWindowKeyDown(widget_keys::kDown, 0);
  win_->Client()->OnWindowKeyDown(widget_keys::kDown, 0);
  win_->Client()->OnWindowKeyDown(widget_keys::kReturn, 0);
  click({160, 20});
  EXPECT_EQ(Plug(list_param, "Value")->GetValueText(), "2");
  EXPECT_EQ(list_param->GetParameter()->GetValueText(), "Sine");
  window_.RemoveChild(&other);
}

// A level-out's "Unscaled Value" shown by an image: the level its running
// DSP twin reports picks the frame when the GUI thread refreshes the
// module, as it does at the idle after the twin asked.
TEST_F(WidgetModules, ALevelOutPicksTheFrameOfAnImageWiredToIt) {
  auto* image = Add<control_ob_bitmap>("Image");
  auto* level = Add<ui_param_float_out>("Patch Parameter - Level Out");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(level, nullptr);
  Plug(image, "Filename")->SetValueText(CString("knob"));
  Wire(image, "Animation Position", level, "Unscaled Value");
  control_frame2* frame = Show(image, CRect(0, 0, 24, 24));
  Open();
  auto* knob = dynamic_cast<CMyBmpCtrl2*>(frame->GetChild());
  ASSERT_NE(knob, nullptr);

  mvtest::GraphHarness h(64);
  auto* source = h.Add<mvtest::ug_test_steps>();
  source->initial_steps = {{0, 0.5f}};  // 5 V
  ug_base* twin = level->BuildDSP();
  ASSERT_NE(twin, nullptr);
  h.Adopt(twin);
  h.Connect(source, 0, twin, ug_param_float_out::PN_IN);
  h.Start();
  h.Run(4410, 64);
  EXPECT_FLOAT_EQ(knob->GetValue(), 0.0f);  // nothing before the refresh
  level->Refresh();
  EXPECT_NEAR(knob->GetValue(), 0.5f, 1e-5f);  // 5 V on the 0..10 V scale
  EXPECT_EQ(knob->GetFramePosition(), 32 * 24);

  source->Step(4500, 0.125f);
  h.Run(44100, 64);
  level->Refresh();
  EXPECT_NEAR(knob->GetValue(), 0.125f, 1e-5f);
  EXPECT_EQ(knob->GetFramePosition(), 8 * 24);
  level->DetachDSP();  // the harness owns the twin
}

TEST_F(WidgetModules, APanelOfWidgetModulesMatchesGolden) {
  window_.AddChild(new vtest::Box(CRect(0, 0, 200, 80), RGB(210, 210, 210)), false);
  auto* image = Add<control_ob_bitmap>("Image");
  auto* tint = Add<control_ob_bitmap_tinted>("Tinted Image");
  auto* text = Add<control_ob_text>("Text Entry2");
  auto* list = Add<control_ob_list>("List Entry2");
  Plug(image, "Filename")->SetValueText(CString("knob"));
  Plug(tint, "Filename")->SetValueText(CString("lamp"));
  Plug(tint, "Hue")->SetValueText(CString("0.6"));
  Plug(tint, "Saturation")->SetValueText(CString("1"));
  Plug(tint, "Brightness")->SetValueText(CString("1"));
  // Unwired relays follow the test's variables, as they would follow the
  // inputs they are wired to.
  variable<float, MetaData_float> position(0.5f);
  variable<CString, MetaData_filename> caption(CString("Cutoff"));
  variable<short, MetaData_enum> choice(1);
  choice.SetEnumList(CString("Saw,Square,Sine"));
  Relay<float, MetaData_float>(image, "Animation Position")->Attach(&position);
  Relay<float, MetaData_float>(tint, "Animation Position")->Attach(&position);
  Relay<CString, MetaData_filename>(text, "Text")->Attach(&caption);
  Relay<short, MetaData_enum>(list, "List")->Attach(&choice);
  Show(image, CRect(8, 8, 32, 32));
  Show(tint, CRect(48, 12, 64, 28));
  Show(text, CRect(80, 8, 190, 28));
  Show(list, CRect(80, 40, 190, 60));
  Open();
  gfx::Bitmap shot;
  ASSERT_TRUE(win_->Image().ToBitmap(shot));
  EXPECT_TRUE(testsupport::MatchesGolden(shot, "widget_modules_panel"));
}

}  // namespace
