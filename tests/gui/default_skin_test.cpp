// The default skin the project ships (data/skins/default): found through
// the skin folders, carried whole in a document by the docwriter, and drawn
// (knob frames, button, LED, slider, a titled panel group) as a golden
// image.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/document_version.h"
#include "gui/controls/panel_controls/panel_box_wnd.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/skins/skin_registry.h"
#include "support/golden_image.h"
#include "tools/docwriter/skin_folder.h"
#include "visual_test_objects.h"

namespace {

// The writer and the reading scope in ReadDocumentSkins both take this value, so the bytes are
// read under the version they were written for.
constexpr int kVersion = 95300;

// Built from the source directory macro, so the tests don't depend on the working directory. The
// trailing slash lets a skin's folder name follow directly.
std::string SkinsRoot() { return std::string(MV_SOURCE_DIR) + "/data/skins/"; }

// Reads a document's skins block holding `skins` into `registry`.
void ReadDocumentSkins(SkinRegistry& registry, const std::vector<docwriter::SkinRecord>& skins) {
  docwriter::ArchiveWriter w(kVersion);
  docwriter::SkinsBlock(w, skins);
  // Declared before the file and the archive, so the buffer is destroyed after both of them.
  const std::vector<std::uint8_t> bytes = w.Take();
  DocumentVersionScope scope(kVersion);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  registry.SerializeSkins(ar);
  ar.Close();
}

// Draws the skin's widgets images and a panel group into a snapshot.
class SkinPanel : public vtest::Window {
 public:
  SkinPanel(CRect rect, SkinInfo* skin) : vtest::Window(rect), skin_(skin) {}
  SkinInfo* GetSkin() override { return skin_; }
  int GetViewType() override { return kPanelView; }
  void PaintBackground(CDC* dc) override {
    CAnimBitmap* bg = skin_->GetBitmap("background", 0);
    const CRect clip = dc->GetClipBox();
    // Dividing and multiplying by 64 rounds the clip's corner down to a tile boundary, so the
    // pattern stays fixed to the window whichever part is repainted. A clip starting at 70 begins
    // with the tile at 64.
    for (int y = clip.top / 64 * 64; y < clip.bottom; y += 64)
      for (int x = clip.left / 64 * 64; x < clip.right; x += 64) bg->Blit(*dc, x, y, 64, 64, 0, 0);
    bg->Release();
    const char* names[] = {"knob", "button", "led", "slider"};
    int x = 20;
    for (const char* name : names) {
      CAnimBitmap* image = skin_->GetBitmap(name, 0);
      const CSize frame = image->FrameSize();
      // Frames are stacked downwards in the image, so the last one starts at its index times the
      // frame height: for a knob of 32 pixel frames and last index 30, source row 960. A
      // single-frame image gives row 0.
      image->BlitGamma(*dc, x, 40, frame.cx, frame.cy, 0,
                       image->LastFrameIndex() * static_cast<int>(frame.cy));
      // Images sit side by side with a gap of 12: after a knob 32 wide at x 20, the next starts at
      // 64.
      x += static_cast<int>(frame.cx) + 12;
      image->Release();
    }
    SkinFontSelect font(skin_, *dc, "heading 2", text_align::kLeft);
    font.TextOut(*dc, 20, 150, "Moduvane");
    font.Restore(*dc);
  }
  // Borrowed from a SkinRegistry, which must outlive the panel.
  SkinInfo* skin_;
};

TEST(DefaultSkin, FoundThroughTheSkinFolders) {
  SkinRegistry registry;
  registry.SetRootFolder(CString(SkinsRoot()));
  // The registry takes ownership of the skin. The returned pointer is for use while the registry
  // lives.
  SkinInfo* chrome = registry.AddSkin(std::make_unique<SkinInfo>(&registry, CString("Chrome"), 0));
  // No folder of its own: fonts and images from "default".
  EXPECT_EQ(chrome->GetFontInfo("panel_group")->face.str(), "DejaVu Sans");
  CAnimBitmap* knob = chrome->GetBitmap("knob.bmp", 0);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->FrameSize(), CSize(32, 32));
  // An index, not a count: frames 0 to 30 make 31.
  EXPECT_EQ(knob->LastFrameIndex(), 30);
  EXPECT_EQ(knob->MouseResponse(), skin_image::kMouseRotary);
  knob->Release();
  CAnimBitmap* lines = chrome->GetBitmap("lines", 0);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->Width() - lines->FrameSize().cx, 4);
  EXPECT_EQ(lines->SegmentCount(), 5);
  lines->Release();
}

TEST(DefaultSkin, HoldsTheImagesPanelControlsAskFor) {
  // What one image must report. last_frame counts from 0, so 0 means a single frame and 1 an image
  // with two states.
  struct Case {
    const char* name;
    int type;
    int mouse;
    CSize frame;
    int last_frame;
  };
  const Case cases[] = {
      {"knob_med", skin_image::kKnob, skin_image::kMouseRotary, {32, 32}, 30},
      {"knob_sm", skin_image::kKnob, skin_image::kMouseRotary, {24, 24}, 30},
      {"vslider_med", skin_image::kSlider, skin_image::kMouseVertical, {20, 80}, 0},
      {"hslider_med", skin_image::kSlider, skin_image::kMouseHorizontal, {80, 20}, 0},
      {"button_sm", skin_image::kKnob, skin_image::kMouseClick, {16, 16}, 1},
      {"arrow_left", skin_image::kKnob, skin_image::kMouseClick, {16, 16}, 1},
      {"drop_down", skin_image::kKnob, skin_image::kMouseClick, {16, 16}, 1},
      {"led", skin_image::kKnob, skin_image::kMouseUnset, {12, 12}, 1},
      {"bar_graph1", skin_image::kBarGraph, skin_image::kMouseUnset, {12, 90}, 1},
  };
  SkinRegistry registry;
  registry.SetRootFolder(CString(SkinsRoot()));
  SkinInfo* skin = registry.AddSkin(std::make_unique<SkinInfo>(&registry, CString("default"), 0));
  for (const Case& c : cases) {
    CAnimBitmap* image = skin->GetBitmap(c.name, 0);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->Type(), c.type) << c.name;
    EXPECT_EQ(image->MouseResponse(), c.mouse) << c.name;
    EXPECT_EQ(image->FrameSize(), c.frame) << c.name;
    EXPECT_EQ(image->LastFrameIndex(), c.last_frame) << c.name;
    image->Release();
  }
  // The sliders' handles travel inside their tracks; the bar graph's ten
  // segments of 9 pixels fill its frame.
  CAnimBitmap* vslider = skin->GetBitmap("vslider_med", 0);
  // The handle's picture lies just below the 80 pixel track frame and is 10 high, which leaves 80
  // - 10 = 70 pixels of travel.
  EXPECT_EQ(vslider->HandleRect(), CRect(0, 80, 20, 90));
  EXPECT_EQ(vslider->GetHandleRange(), CPoint(0, 70));
  vslider->Release();
  CAnimBitmap* bar = skin->GetBitmap("bar_graph1", 0);
  EXPECT_EQ(bar->SegmentCount(), 10);
  // With ten segments stepping 9 pixels, 10 * 9 + x - 1 equals the frame's 90 when the range's x
  // is 1.
  EXPECT_EQ(bar->SegmentCount() * bar->GetHandleRange().y + bar->GetHandleRange().x - 1,
            bar->FrameSize().cy);
  bar->Release();
}

TEST(DefaultSkin, TravelsInADocumentAndDraws) {
  const docwriter::SkinRecord record =
      docwriter::ReadSkinFolder(docwriter::DefaultSkinFolder(), "default");
  ASSERT_EQ(record.images.size(), 15u);  // knob_med is the knob again
  SkinRegistry registry;
  // With no usable folder, an image lost in the document can't be quietly filled in from disk.
  registry.SetRootFolder(CString("/nonexistent/"));  // only the document's skin
  ReadDocumentSkins(registry, {record});
  SkinInfo* skin = registry.FindSkin("default");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->BitmapCount(), 15);
  EXPECT_EQ(skin->GetFontInfo("heading 1")->size, 18);
  EXPECT_EQ(skin->GetFontInfo("heading 1")->flags, skin_font::kBold);

  // Same pixels and geometry as loading the folder.
  SkinRegistry folders;
  // A second registry keeps the two skins named "default" apart.
  folders.SetRootFolder(CString(SkinsRoot()));
  SkinInfo* from_folder =
      folders.AddSkin(std::make_unique<SkinInfo>(&folders, CString("default"), 0));
  for (const char* name : {"knob", "slider", "lines"}) {
    CAnimBitmap* a = skin->GetBitmap(name, 0);
    CAnimBitmap* b = from_folder->GetBitmap(name, 0);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(a->FrameSize(), b->FrameSize());
    EXPECT_EQ(a->HandleRect(), b->HandleRect());
    EXPECT_EQ(a->LastFrameIndex(), b->LastFrameIndex());
    // The sizes must match before the loop below, which runs over a's dimensions and reads b at
    // the same positions.
    ASSERT_EQ(a->Width(), b->Width());
    ASSERT_EQ(a->Height(), b->Height());
    // The assertion ends the test at the first differing pixel instead of reporting thousands.
    for (int y = 0; y < a->Height(); ++y)
      for (int x = 0; x < a->Width(); ++x)
        ASSERT_EQ(a->GetPixel32(x, y), b->GetPixel32(x, y)) << name << " " << x << "," << y;
    a->Release();
    b->Release();
  }

  // Declared before the panel, whose child window holds a pointer to it, so the box is destroyed
  // last.
  CPanelBox2 box;
  // The rectangle is set for kPanelView, the view type SkinPanel reports.
  box.SetRect(kPanelView, CRect(10, 10, 250, 180));
  box.SetTitle(CString("Voice"));
  SkinPanel panel(CRect(0, 0, 260, 190), skin);
  panel.AddChild(new CPanelBoxWnd(&box), true);
  ui::OffscreenWindow* win = panel.OpenOffscreen();
  // Paints the window, so the image read below holds the finished drawing.
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "default_skin_panel"));
  panel.Close();
}

}  // namespace
