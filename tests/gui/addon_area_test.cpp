// An add-on's own GUI part on a drawing area in an off-screen window: it
// hears the area open, paint and the mouse with the draw record, captures
// the mouse through the GUI callback by the record's area handle, and reads
// the area's native window and skin fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "document/modules/plugin_module.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_info.h"
#include "platform/gfx/device_context.h"
#include "registry/addons/module_info_plugin.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "visual_test_objects.h"

namespace {

// The drawing area: an off-screen window with a skin of one font.
class Area : public vtest::Window {
 public:
  Area() : vtest::Window(CRect(0, 0, 120, 40)) {
    skin.AddFont(std::make_unique<SkinFontInfo>(CString("heading 1"), CString("Sans"), 18, 0x00FF00,
                                                0x000010, 0x80));
  }
  SkinInfo* GetSkin() override { return &skin; }
  SkinInfo skin;
};

TEST(AddonDrawArea, TheGuiPartDrawsAndCapturesTheMouseOnItsArea) {
  InstallVisualAreaServices();
  Module_Registry registry;
  registry.ScanFile("", "two.mvp",
                    std::string(MV_BINARY_DIR) + "/addon_probes/probe_make_module.mvp");
  auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("make module probe 1"));
  ASSERT_NE(type, nullptr);
  std::unique_ptr<CDocOb> object(type->CreateDocObject());
  auto* module = dynamic_cast<CPlugin2*>(object.get());
  ASSERT_NE(module, nullptr);
  module->Init(true);
  OwnerDrawSize size;
  module->GetDefaultSize(size);
  EXPECT_EQ(size.width, 120);  // as its part asked
  EXPECT_EQ(size.height, 40);

  Area area;
  area.OpenOffscreen();
  area.SetRect(CRect(0, 0, 90, 30));
  module->OnDrawAreaOpened(&area);
  EXPECT_EQ(module->DrawWidth(), 90);  // the record's size
  EXPECT_EQ(module->DrawHeight(), 30);
  const uint32_t handle = CPlugin2::AreaHandle(&area);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(CPlugin2::AreaFromHandle(handle), &area);

  // Painting: the part is called, the device context's clip comes back.
  auto dc = gfx::CDC::CreateImage(200, 100);
  ASSERT_NE(dc, nullptr);
  const CRect clip = dc->GetClipBox();
  module->OnPaint(&area, dc.get());
  EXPECT_EQ(module->DrawHeight(), 1030);
  EXPECT_EQ(dc->GetClipBox(), clip);

  // Press: the part captures the mouse for the record's area; move: it
  // holds it, and the flags arrive bit for bit; release: let go.
  module->OnLButtonDown(&area, 0x1, 5, 6);
  EXPECT_EQ(CVisualOb::GetCapture(), &area);
  EXPECT_EQ(module->DrawWidth(), 5);
  EXPECT_EQ(module->DrawHeight(), 6);
  module->OnMouseMove(&area, 0x21, 7, 8);
  EXPECT_EQ(module->DrawWidth(), 1);
  EXPECT_EQ(module->DrawHeight(), 0x21);
  module->OnLButtonUp(&area, 0, 7, 8);
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  module->OnMouseMove(&area, 0, 7, 8);
  EXPECT_EQ(module->DrawWidth(), 0);

  auto gui = [&](int32_t opcode, int32_t index, intptr_t value, void* pointer) {
    return CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()), opcode,
                                        index, value, pointer, 0.0f);
  };
  EXPECT_EQ(gui(GUIHOST_GET_WINDOW_HANDLE, static_cast<int32_t>(handle), 0, nullptr),
            reinterpret_cast<intptr_t>(area.GetWnd()));
  int32_t words[5] = {};
  char category[] = "heading 1";
  EXPECT_NE(gui(GUIHOST_GET_FONT_INFO, static_cast<int32_t>(handle),
                reinterpret_cast<intptr_t>(category), words),
            0);
  EXPECT_EQ(words[0], 18);
  EXPECT_EQ(words[1], 0x00FF00);
  EXPECT_EQ(words[2], 0x000010);
  EXPECT_EQ(words[3], 0x80);
  EXPECT_EQ(words[4], 18);

  // Closing forgets the handle: requests naming it change nothing.
  module->OnLButtonDown(&area, 0, 1, 1);
  module->OnDrawAreaClosed(&area);
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  EXPECT_EQ(CPlugin2::AreaFromHandle(handle), nullptr);
  const uint32_t record[3] = {90, 30, handle};
  gui(GUIHOST_SET_CAPTURE, 0, 0, const_cast<uint32_t*>(record));
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  EXPECT_EQ(gui(GUIHOST_HAS_CAPTURE, 0, 0, const_cast<uint32_t*>(record)), 0);
  EXPECT_EQ(gui(GUIHOST_GET_WINDOW_HANDLE, static_cast<int32_t>(handle), 0, nullptr), 0);
  EXPECT_EQ(gui(GUIHOST_GET_FONT_INFO, static_cast<int32_t>(handle),
                reinterpret_cast<intptr_t>(category), words),
            0);
  SetAddonAreaServices(nullptr);
}

// The GUI part paints its area on screen with the paint's cairo context:
// inside the area only, at the area's place, and nothing it leaves in its
// context (a saved state, a path, a colour) reaches what is drawn after it.
TEST(AddonDrawArea, TheGuiPartPaintsItsAreaWithCairo) {
  InstallVisualAreaServices();
  Module_Registry registry;
  registry.ScanFile("", "two.mvp",
                    std::string(MV_BINARY_DIR) + "/addon_probes/probe_make_module.mvp");
  auto* type = dynamic_cast<Module_Info_Plugin*>(registry.FindModule("make module probe 0"));
  ASSERT_NE(type, nullptr);
  std::unique_ptr<CDocOb> object(type->CreateDocObject());
  auto* module = dynamic_cast<CPlugin2*>(object.get());
  ASSERT_NE(module, nullptr);
  module->Init(true);

  for (const bool windowed : {false, true}) {
    vtest::Window window(CRect(0, 0, 160, 70));
    vtest::Box background(CRect(0, 0, 160, 70), RGB(40, 40, 40));
    vtest::Box holder(CRect(10, 10, 150, 60), RGB(90, 90, 90));
    vtest::Box after(CRect(100, 30, 120, 50), RGB(0, 200, 0));  // over the area
    window.AddChild(&background, false);
    window.AddChild(&holder, true);
    window.AddChild(&after, true);
    CreateDrawArea(module, nullptr, windowed, &holder);
    ui::OffscreenWindow* win = window.OpenOffscreen();
    win->Update();
    gfx::Bitmap image;
    ASSERT_TRUE(win->Image().ToBitmap(image));
    EXPECT_TRUE(testsupport::MatchesGolden(
        image, windowed ? "addon_draw_area_windowed" : "addon_draw_area_windowless"));
    gfx::CDC& dc = win->Image();
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255)) << windowed;  // the frame
    EXPECT_EQ(dc.GetPixel(20, 30), RGB(255, 255, 0)) << windowed;    // the bar
    EXPECT_EQ(dc.GetPixel(90, 20), RGB(0, 0, 128)) << windowed;      // the ground
    EXPECT_EQ(dc.GetPixel(110, 40), RGB(0, 200, 0)) << windowed;     // drawn after
    EXPECT_EQ(dc.GetPixel(140, 55), RGB(90, 90, 90)) << windowed;    // outside the area
    window.Close();
    holder.DeleteOwnedChildren();
    for (vtest::Box* box : {&after, &holder, &background}) window.RemoveChild(box);
  }

  // Outside a paint, or with another handle, there is no context.
  auto gui = [&](int32_t index) {
    return CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()),
                                        GUIHOST_GET_DRAW_CONTEXT, index, 0, nullptr, 0.0f);
  };
  EXPECT_EQ(gui(0), 0);
  EXPECT_EQ(gui(1), 0);
  SetAddonAreaServices(nullptr);
  SetDrawAreaServices(nullptr);
}

}  // namespace
