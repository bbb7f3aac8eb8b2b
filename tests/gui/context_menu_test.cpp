// Right-click menus: the object under the point (or its parent, for
// objects that hand their menu up) fills the menu through its document
// object, the chosen command reaches it with the point in its own space,
// and nothing is left showing afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doc_ob.h"
#include "platform/ui/menu.h"
#include "visual_test_objects.h"

namespace {

// Right-clicks sent to an offscreen window leave a record at each stage. The document object logs
// the point and view it builds a menu for, the fixture's presenter keeps the menu and answers with
// a preset command id, and the box logs the command that comes back. The tests compare these logs.
class MenuDoc : public CDocOb {
 public:
  explicit MenuDoc(CRect rect) : rect_(rect) {}
  CRect GetRect(int) override { return rect_; }
  void SetRect(int, const CRect& rect) override { rect_ = rect; }
  void BuildContextMenu(CMenu* menu, int x, int y, int view) override {
    built.push_back(std::to_string(x) + "," + std::to_string(y) + " view " + std::to_string(view));
    menu->AppendItem(501, "Properties...");
    menu->AppendSeparator();
    // Present in the menu but not choosable: the first test answers 502 to see that no command
    // follows.
    menu->AppendItem(502, "Disabled", false, false);
  }
  std::vector<std::string> built;

 private:
  CRect rect_;
};

class CommandBox : public vtest::Box {
 public:
  CommandBox(CRect rect, MenuDoc* doc) : Box(rect, 0) { SetDocOb(doc); }
  void OnMenuCommand(int id, int x, int y) override {
    commands.push_back(std::to_string(id) + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> commands;
};

struct Root : vtest::Window {
  Root() : Window(CRect(0, 0, 200, 100)) {}
  // The value the document object receives as its view, hence "view 128" in the expected logs.
  int GetViewType() override { return 128; }
};

class ContextMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ui::SetMenuPresenter([this](const CMenu& menu, CPoint screen) {
      // Stored by value, so a test can still read the menu after the click has been handled.
      shown.push_back(menu);
      at = screen;
      return choice;
    });
  }
  // The installed presenter captures this fixture, so it must be replaced before the fixture is
  // destroyed.
  void TearDown() override { ui::SetMenuPresenter(previous_); }
  std::vector<CMenu> shown;
  CPoint at;
  // Read at each showing, so a test can change the answer between clicks.
  int choice = 501;
  ui::MenuPresenter previous_;
};

TEST_F(ContextMenus, ChosenCommandReachesTheObjectUnderThePoint) {
  MenuDoc doc(CRect(50, 20, 150, 80));
  CommandBox box(CRect(50, 20, 150, 80), &doc);
  Root root;
  root.AddChild(&box, true);
  ui::OffscreenWindow* win = root.OpenOffscreen();
  win->Client()->OnWindowContextMenu({60, 30});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].TextOf(501), "Properties...");
  EXPECT_EQ(at, CPoint(60, 30));
  // Window point (60, 30) less the box's corner (50, 20) gives (10, 10).
  EXPECT_EQ(doc.built, (std::vector<std::string>{"10,10 view 128"}));
  EXPECT_EQ(box.commands, (std::vector<std::string>{"501 at 10,10"}));
  EXPECT_EQ(CVisualOb::GetMenuTarget(), nullptr);

  // A disabled item, or no choice, sends nothing.
  for (const int c : {502, 0, 999}) {
    choice = c;
    win->Client()->OnWindowContextMenu({60, 30});
  }
  EXPECT_EQ(box.commands.size(), 1u);
  EXPECT_EQ(CVisualOb::GetMenuTarget(), nullptr);
  root.Close();
  root.RemoveChild(&box);
}

TEST_F(ContextMenus, ObjectsThatHandTheirMenuUpLetTheParentBuildIt) {
  MenuDoc doc(CRect(50, 20, 150, 80));
  CommandBox box(CRect(50, 20, 150, 80), &doc);
  vtest::Box knob(CRect(30, 30, 50, 50), 0);  // in the box, no document object
  knob.SetStyle(vstyle::kMenuFromParent, true);
  box.AddChild(&knob, true);
  Root root;
  root.AddChild(&box, true);
  ui::OffscreenWindow* win = root.OpenOffscreen();
  // Less the box's corner (50, 20) this is (35, 35), the point the parent gets; less the knob's
  // (30, 30) it is (5, 5).
  win->Client()->OnWindowContextMenu({85, 55});  // (5, 5) in the knob
  EXPECT_EQ(doc.built, (std::vector<std::string>{"35,35 view 128"}));
  EXPECT_EQ(box.commands, (std::vector<std::string>{"501 at 35,35"}));

  // Without the style, an object without a document object has no menu.
  knob.SetStyle(vstyle::kMenuFromParent, false);
  win->Client()->OnWindowContextMenu({85, 55});
  // Still the one menu from the first click; the second added none.
  EXPECT_EQ(shown.size(), 1u);
  root.Close();
  box.RemoveChild(&knob);
  root.RemoveChild(&box);
}

TEST(ContextMenuWithoutPresenter, NothingIsChosenAndNothingStaysTargeted) {
  // No fixture here, so the test restores the presenter itself at the end. Its checks are all
  // EXPECTs, which do not return early and skip that.
  const ui::MenuPresenter previous = ui::SetMenuPresenter({});
  MenuDoc doc(CRect(0, 0, 100, 100));
  CommandBox box(CRect(0, 0, 100, 100), &doc);
  Root root;
  root.AddChild(&box, true);
  ui::OffscreenWindow* win = root.OpenOffscreen();
  win->Client()->OnWindowContextMenu({10, 10});
  EXPECT_TRUE(box.commands.empty());
  EXPECT_EQ(CVisualOb::GetMenuTarget(), nullptr);
  root.Close();
  root.RemoveChild(&box);
  ui::SetMenuPresenter(previous);
}

}  // namespace
