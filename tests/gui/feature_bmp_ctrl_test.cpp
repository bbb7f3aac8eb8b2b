// The feature-bound images of the widget modules: the frame count and the
// frame a value shows, a click-mode image's "Mouse Down", the joystick's
// puck and the tinted image's colour, all through attached variables as
// the widget module's plugs hold them.
#include <gtest/gtest.h>

#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/widget_factory.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

class FeatureImage : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    window.skin.AddBitmap(wtest::MakeKnob("knob", 24, 64, skin_image::kMouseVertical));
    window.skin.AddBitmap(wtest::MakeSwitch("button", skin_image::kMouseClick, 16, 2));
  }
  void TearDown() override { CVisualOb::SetClock(nullptr); }
  // Closes the window while the test's image still lives.
  void Done() {
    window.Close();
    window.children_.clear();
  }
  // Attaches the image's features to the test's variables and opens it.
  void Show(CMyBmpCtrl2& image, const char* file, CRect rect) {
    name.SetValue(file);
    image.file_name_.Attach(&name);
    image.animation_position_.Attach(&position);
    image.frame_count_.Attach(&frames);
    image.mouse_down_.Attach(&down);
    image.SetRect(rect);
    window.AddChild(&image, true);
    win = window.OpenOffscreen();
  }

  wtest::SkinWindow window{CRect(0, 0, 100, 100)};
  ui::OffscreenWindow* win = nullptr;
  variable<CString, MetaData_filename> name;
  variable<float, MetaData_float> position;
  variable<int, MetaData_none> frames;
  variable<bool, MetaData_none> down;
};

TEST_F(FeatureImage, FrameCountAndFramesFollowTheFileAndTheValue) {
  CMyBmpCtrl2 image;
  Show(image, "knob", CRect(0, 0, 24, 24));
  EXPECT_EQ(frames.Value(), 64);
  for (const auto& [value, frame] : {std::pair{0.0f, 0}, {0.5f, 32}, {1.0f, 63}}) {
    position.SetValue(value);
    EXPECT_EQ(image.GetFramePosition(), frame * 24) << value;
  }
  image.SetValue(7.0f);  // clamped, written through the variable
  EXPECT_FLOAT_EQ(position.Value(), 1.0f);
  name.SetValue("no such image");
  EXPECT_EQ(frames.Value(), 0);
  EXPECT_EQ(image.GetBitmap(), nullptr);
  EXPECT_EQ(image.GetDesiredSize(), CSize(20, 20));
  win->Update();  // the placeholder outline
  Done();
}

// The feature-bound image mixes partly transparent pixels in linear light
// (brighter than the plain mix over a darker background).
TEST_F(FeatureImage, BlendsPartlyTransparentPixelsInLinearLight) {
  auto* veil =
      new wtest::TestBitmap("veil", skin_image::kKnob, skin_image::kMouseVertical, 4, 4, 1);
  gfx::Bitmap pixels;
  pixels.Allocate(4, 4, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels.Row32(y)[x] = wtest::Argb(250, 60, 0, 128);
  veil->SetPixels(std::move(pixels));
  window.skin.AddBitmap(veil);
  CMyBmpCtrl2 image;
  Show(image, "veil", CRect(10, 10, 14, 14));
  win->Update();
  const COLORREF below = win->Image().GetPixel(50, 50);
  auto plain = gfx::CDC::CreateImage(1, 1);
  auto gamma = gfx::CDC::CreateImage(1, 1);
  plain->FillSolidRect(CRect(0, 0, 1, 1), below);
  gamma->FillSolidRect(CRect(0, 0, 1, 1), below);
  veil->Blit(*plain, 0, 0, 1, 1, 0, 0);
  veil->BlitGamma(*gamma, 0, 0, 1, 1, 0, 0);
  EXPECT_NE(gamma->GetPixel(0, 0), plain->GetPixel(0, 0));
  EXPECT_EQ(win->Image().GetPixel(11, 12), gamma->GetPixel(0, 0));
  Done();
}

TEST_F(FeatureImage, ClickImageWritesMouseDownAndIsMomentary) {
  CMyBmpCtrl2 image;
  Show(image, "button", CRect(10, 10, 26, 26));
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {15, 15});
  EXPECT_FLOAT_EQ(position.Value(), 1.0f);
  EXPECT_TRUE(down.Value());
  win->Client()->OnWindowLButtonUp(0, {15, 15});
  EXPECT_FLOAT_EQ(position.Value(), 0.0f);
  EXPECT_FALSE(down.Value());
  Done();
}

TEST_F(FeatureImage, JoystickPuckMovesRightWithXAndUpWithY) {
  MyBmpCtrl_Joystick stick;
  variable<float, MetaData_float> x, y;
  stick.position_x_.Attach(&x);
  stick.position_y_.Attach(&y);
  Show(stick, "knob", CRect(0, 0, 100, 100));
  x.SetValue(1.0f);
  y.SetValue(1.0f);
  EXPECT_EQ(stick.GetFrameOrigin(), CPoint(76, 0));  // top right
  x.SetValue(0.0f);
  y.SetValue(0.0f);
  EXPECT_EQ(stick.GetFrameOrigin(), CPoint(0, 76));  // bottom left
  // Dragging 20 pixels right and up moves both by 0.1.
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {10, 90});
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {30, 70});
  win->Client()->OnWindowLButtonUp(0, {30, 70});
  EXPECT_FLOAT_EQ(x.Value(), 0.1f);
  EXPECT_FLOAT_EQ(y.Value(), 0.1f);
  Done();
}

TEST(TintedImage, HueSaturationAndBrightnessGiveAGammaEncodedColour) {
  EXPECT_EQ(TintFromHsv(0.0f, 1.0f, 1.0f), RGB(255, 0, 0));
  EXPECT_EQ(TintFromHsv(0.5f, 0.0f, 0.5f), RGB(186, 186, 186));
  EXPECT_EQ(TintFromHsv(1.0f, 1.0f, 1.0f), RGB(255, 0, 0));  // the sector is limited to 5
  CMyBmpCtrlTinted tinted;
  variable<float, MetaData_float> h(1.0f / 3), s(1.0f), v(1.0f);
  tinted.hue_.Attach(&h);
  tinted.saturation_.Attach(&s);
  tinted.brightness_.Attach(&v);
  EXPECT_EQ(tinted.GetTint(), RGB(0, 255, 0));
}

}  // namespace

namespace {

TEST(WidgetFactory, MakesANewWidgetPerCallAndNothingForUnknownTypes) {
  std::unique_ptr<CVisualOb> a(CreateControlVisual(widget_type::kButton));
  std::unique_ptr<CVisualOb> b(CreateControlVisual(widget_type::kButton));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(dynamic_cast<CMyButton*>(a.get()), nullptr);
  std::unique_ptr<CVisualOb> tinted(CreateControlVisual(widget_type::kTintedImage));
  EXPECT_NE(dynamic_cast<CMyBmpCtrlTinted*>(tinted.get()), nullptr);
  std::unique_ptr<CVisualOb> stick(CreateControlVisual(widget_type::kJoystick));
  EXPECT_NE(dynamic_cast<MyBmpCtrl_Joystick*>(stick.get()), nullptr);
  for (int type : {0, 6, -1, 1 << 30}) EXPECT_EQ(CreateControlVisual(type), nullptr) << type;
}

}  // namespace
