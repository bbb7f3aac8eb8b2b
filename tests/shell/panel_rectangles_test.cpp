// Every module type that has a place on the panel, placed in a plug-in's
// document by the document writer at a stored panel rectangle, shows in
// the editor at that rectangle: the frame keeps it, what the module draws
// stays inside it, and modules that draw their own area (displays, editors,
// the keyboard) or an edit box fill it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "document/control.h"
#include "document/modules/keyboard_control.h"
#include "document/modules/panel_controls.h"
#include "gui/framework/container_view.h"
#include "platform/ui/window_factory.h"
#include "registry/module_registry.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "support/inprocess_effect.h"
#include "support/message_capture.h"
#include "support/plugin_document.h"
#include "tools/docwriter/typed_modules.h"

namespace {

constexpr int kPanelWidth = 700;
constexpr int kPanelHeight = 400;
// Roomy enough for every module's own least size.
const CRect kStored(24, 20, 664, 380);

// The types whose document object keeps a rectangle of its own on the
// panel.
std::vector<std::string> PanelTypes() {
  std::vector<std::string> out;
  for (const auto& [id, type] : GetModuleRegistry().Types()) {
    if ((type->GetFlags() & kPanelView) == 0 || type->GetDocCreator() == nullptr) continue;
    std::unique_ptr<CDocOb> object(type->GetDocCreator()(type.get()));
    if (object == nullptr) continue;
    object->SetRect(kPanelView, kStored);
    if (object->GetRect(kPanelView) == kStored) out.push_back(id);
  }
  return out;
}

// The plug-in's document with module type `id` (none when empty) at the
// stored rectangle, in the default skin.
std::vector<uint8_t> DocumentWith(const std::string& id) {
  testdoc::PluginDocument d;
  docwriter::DocTree& t = d.t;
  const int synth = d.synth;
  if (!id.empty()) {
    docwriter::AddTypedModule(t, synth, id, "Placed " + id);
    const int module = t.Module(synth).children.back().second;
    t.Module(module).panel = {kStored.left, kStored.top, kStored.right, kStored.bottom};
  }
  d.OnPanel(kPanelWidth, kPanelHeight);
  return d.Write();
}

// Whether the module's panel is an area it fills (a drawing area, an
// edit box across it).
bool FillsItsRectangle(CDocOb* module) {
  return dynamic_cast<hasOwnerDrawn*>(module) != nullptr ||
         DYNAMIC_DOWNCAST(Ctl_Text, module) != nullptr;
}

class PanelRectangles : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { previous_ = ui::SetWindowFactory(ui::OffscreenFactory(&window_)); }
  void TearDown() override { ui::SetWindowFactory(previous_); }
  ui::OffscreenWindow* window_ = nullptr;
  ui::WindowFactory previous_;
};

// The editor's image of a document.
std::vector<COLORREF> Snapshot(MvVst* e, ui::OffscreenWindow*& window) {
  std::vector<COLORREF> pixels;
  window = nullptr;
  if (e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0) != 1) return pixels;
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  for (int y = 0; y < kPanelHeight; ++y)
    for (int x = 0; x < kPanelWidth; ++x) pixels.push_back(window->Image().GetPixel(x, y));
  return pixels;
}

TEST_P(PanelRectangles, ALoadedModuleKeepsItsStoredRectangle) {
  const std::string id = GetParam();
  MessageCapture messages;  // modules without their files say so
  std::vector<COLORREF> empty_panel;
  {
    mvtest::InProcessEffect bare(DocumentWith(""));
    ASSERT_NE(bare.effect(), nullptr);
    empty_panel = Snapshot(bare.effect(), window_);
    bare.effect()->dispatcher(effEditClose, 0, 0, nullptr, 0);
  }
  ASSERT_EQ(empty_panel.size(), static_cast<size_t>(kPanelWidth * kPanelHeight));
  mvtest::InProcessEffect fx(DocumentWith(id));
  MvVst* e = fx.effect();
  ASSERT_NE(e, nullptr);
  const std::vector<COLORREF> panel = Snapshot(e, window_);
  ASSERT_EQ(panel.size(), empty_panel.size());
  auto* editor = static_cast<mv_vst_editor*>(e->getEditor());
  auto* view = dynamic_cast<CMyView*>(editor->View().GetChild());
  ASSERT_NE(view, nullptr);
  CVisualOb* shown = nullptr;
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (CDocOb* object = it->CurrentItem()->GetDocOb();
        object != nullptr && object->GetTitle() == CString("Placed " + id))
      shown = it->CurrentItem();
  ASSERT_NE(shown, nullptr) << id << " is not on the panel";
  EXPECT_TRUE(shown->IsOpen());
  // A control group's own frame is an empty place holder (its members show
  // on the panel themselves); the image widgets keep their image's size.
  const bool own_size =
      id == "Control Group" || id == "Image" || id == "Tinted Image" || id == "Joystick Image";
  if (!own_size) {
    EXPECT_EQ(shown->GetRect(), kStored) << id;
  }

  // What is drawn lies inside the rectangle, and fills it for modules
  // that draw their own area.
  CRect drawn(0, 0, 0, 0);
  bool any = false;
  for (int y = 0; y < kPanelHeight; ++y)
    for (int x = 0; x < kPanelWidth; ++x) {
      const size_t i = static_cast<size_t>(y * kPanelWidth + x);
      if (panel[i] == empty_panel[i]) continue;
      drawn = any ? CRect(std::min<int>(drawn.left, x), std::min<int>(drawn.top, y),
                          std::max<int>(drawn.right, x + 1), std::max<int>(drawn.bottom, y + 1))
                  : CRect(x, y, x + 1, y + 1);
      any = true;
    }
  // Panel layout objects without content, and widget modules whose
  // features nothing fills, draw nothing.
  const bool may_be_blank = id == "Control Group" || id == "Sub Panel" || id == "Paged Group" ||
                            id == "List Entry2" || id == "Text Entry2";
  if (!any) {
    EXPECT_TRUE(may_be_blank) << id << " draws nothing";
    e->dispatcher(effEditClose, 0, 0, nullptr, 0);
    return;
  }
  EXPECT_GE(drawn.left, kStored.left) << id;
  EXPECT_GE(drawn.top, kStored.top) << id;
  EXPECT_LE(drawn.right, kStored.right) << id;
  EXPECT_LE(drawn.bottom, kStored.bottom) << id;
  if (FillsItsRectangle(shown->GetDocOb())) {
    EXPECT_GE(drawn.right, kStored.right - 2) << id;
    if (DYNAMIC_DOWNCAST(Ctl_Text, shown->GetDocOb()) == nullptr) {
      EXPECT_GE(drawn.bottom, kStored.bottom - 24) << id;  // a text line may stay empty
    }
  }
  e->dispatcher(effEditClose, 0, 0, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPanelType, PanelRectangles, ::testing::ValuesIn(PanelTypes()),
                         [](const ::testing::TestParamInfo<std::string>& test) {
                           std::string name;
                           for (char c : test.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
