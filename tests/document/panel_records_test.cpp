// Panel controls, layout objects, widget modules and GUI-side modules read
// back from docwriter documents at the oldest and newest format versions
// their records take, with their values; hostile records end the load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "doc_test_util.h"
#include "document/modules/control_plugs.h"
#include "document/modules/level_out.h"
#include "document/modules/meter_controls.h"
#include "document/modules/panel_controls.h"
#include "document/modules/widget_modules.h"
#include "document/panel_layout.h"
#include "document/plug_family.h"
#include "gui/controls/gui_modules/ui_modules.h"
#include "registry/module_info.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

using docwriter::DocTree;

namespace {

// Builds one document that holds a module of each class under test, writes it to bytes at a chosen
// format version and reads it back through doctest::ReadTree. BuildPanelDoc supplies the tree; the
// tests then look up the loaded objects by title with Find and compare their values, rectangles
// and links with what was stored. The builder and the checks are a matched pair: a value, title or
// order changed in one must change in the other, and both stop at the same point below version 79.
// Other tests damage the tree or the bytes and expect a null root, and the last compares the same
// documents with seed files on disk.
constexpr int kNewest = 95710;

// Document with one of each class the version can hold. Types named by id
// need version 79; older documents name the older built-in types by number.
struct PanelDoc {
  // The fields below are module numbers to pass to t.Module, not pointers, so they stay valid when
  // the struct is returned by value.
  DocTree t;
  // group and tabs stay -1 in a document built for a version below 79, so code that changes those
  // two modules needs a newer one.
  int root = -1, group = -1, tabs = -1, slider = -1;
};

// The new module's number is taken from the last entry in the root's child list, so d.root must be
// set first and nothing may be added between the two steps. Callers use the returned number to
// fill in the stored values.
int Typed(PanelDoc& d, const std::string& id, const std::string& title, const std::string& cls,
          int old_number) {
  docwriter::AddTypedModule(d.t, d.root, id, title, {}, cls);
  const int m = static_cast<int>(d.t.Module(d.root).children.back().second);
  d.t.Module(m).old_number = old_number;
  return m;
}

PanelDoc BuildPanelDoc(int v) {
  PanelDoc d;
  DocTree& t = d.t;
  d.root = t.AddContainer(-1, "Container", "Root");
  t.Module(d.root).old_number = 3;
  d.slider = Typed(d, "Slider", "Cutoff", "Ctl_Slider", 5);
  // One value per program, in program order: GetPatchValue(0) must later give 1.5 and
  // GetPatchValue(1) 7.25.
  t.Module(d.slider).doubles = {1.5, 7.25};
  // Left, top, right, bottom, the order of CRect: this slider is 50 wide and 100 high.
  t.Module(d.slider).panel = {10, 20, 60, 120};
  const int list = Typed(d, "List Entry", "Wave", "Ctl_Combo", 7);
  t.Module(list).value_type = DT_ENUM;
  t.Module(list).ints = {2, 0, 1};
  const int text = Typed(d, "Text Entry", "Name", "Ctl_Text", 6);
  t.Module(text).value_type = DT_TEXT;
  t.Module(text).texts = {"first", "second"};
  Typed(d, "Switch (1->Many)", "Router", "CSwitch", 38);
  const int button = Typed(d, "Button", "Old Button", "Ctl_PushButton", 33);
  t.Module(button).doubles = {1.0};
  const int box = t.AddModule(d.root, "Panel Group", "Frame", "CPanelBox2");
  t.Module(box).old_number = 35;
  t.Module(box).panel = {1, 2, 201, 152};
  // No test looks this module up. It is here so that its record has to be read past for the
  // modules after it to load.
  const int legacy_box = t.AddModule(d.root, "", "Old Frame", "CPanelBox");
  t.Module(legacy_box).panel = {3, 4, 5, 6};
  const int portal = t.AddModule(d.root, "Sub Panel", "Synth", "CPortal");
  t.Module(portal).old_number = 102;
  // The mode is set whatever the version, but the test expects 2 back only from version 68 on.
  t.Module(portal).scroll_bars = 2;
  t.Module(portal).panel = {0, 0, 300, 200};
  // Whatever is added below this line may be checked only after the matching early return in
  // EveryClassLoadsWithItsValues.
  if (v < 79) return d;

  Typed(d, "Peak Meter", "Level", "Ctl_PeakMeter", 60);
  Typed(d, "LED Indicator", "Lamp", "Ctl_LED", 49);
  Typed(d, "Volt Meter", "Volts", "Ctl_VoltMeter", 100);
  Typed(d, "Control Plugs", "Plugs", "CControlPlugs", 121);
  d.group = t.AddModule(d.root, "Control Group", "Group", "control_group_ob");
  t.Module(d.group).panel = {5, 5, 50, 50};
  // The child goes into the group's own list and not the root's, so Find on the root does not
  // reach it; the test gets at it through group->Children().
  const int child = t.AddGroupChild(d.group, "Image", "Knob Image", "control_ob_bitmap");
  t.Module(child).widget_records = {{1, 2, 3, 4}};
  d.tabs = t.AddModule(d.root, "Paged Group", "Pages", "CTabBox");
  t.Module(d.tabs).panel = {100, 100, 300, 200};
  // Each entry is a module and its page. The slider appears twice on purpose: of the three entries
  // two must survive, the slider on page 1 and then the list, and the later {slider, 0} is
  // dropped.
  t.Module(d.tabs).pages = {{d.slider, 1}, {list, 0}, {d.slider, 0}};
  const int tint = t.AddModule(d.root, "Tinted Image", "Tint", "control_ob_bitmap_tinted");
  // The text "0.25" is the plug's stored value, which must come back as the float 0.25 in the
  // variable of feature 2, the feature_index set below.
  const int hue = t.AddPlug(tint, -1, "0.25", "CPlugFeature3");
  t.Plug(hue).name = "Hue";
  t.Plug(hue).direction = 0;
  t.Plug(hue).data_type = 6;
  t.Plug(hue).feature_index = 2;
  t.AddModule(d.root, "Joystick Image", "Stick", "control_ob_bitmap_joystick");
  t.AddModule(d.root, "List Entry2", "Chooser", "control_ob_list");
  t.AddModule(d.root, "Text Entry2", "Label", "control_ob_text");
  const std::pair<const char*, const char*> gui_side[] = {
      {"Image to Frame", "ui_bitmap_frame"},   {"Bool Splitter", "ui_bool_splitter"},
      {"Bools to List", "ui_bools_to_enum"},   {"List To Bools", "ui_enum_to_bools"},
      {"Float To Bool", "ui_float_to_bool"},   {"Int to List", "ui_int_to_list"},
      {"Text To Float", "ui_text_to_float"},   {"Increment", "ui_incrementor"},
      {"Increment2", "ui_incrementor2"},       {"Spring", "ui_spring"},
      {"System Command2", "ui_system_command"}};
  // The id serves as the title too, so the test finds these modules by their id.
  for (const auto& [id, cls] : gui_side) t.AddModule(d.root, id, id, cls);
  const int level_out =
      t.AddModule(d.root, "Patch Parameter - Level Out", "Level Out", "ui_param_float_out");
  t.Module(level_out).doubles = {3.5};
  return d;
}

// Searches direct children only and stops at the first one with the title. If that child is of
// another class the result is null, even when a later child would fit, so titles under one root
// must be unique. A null therefore means either a missing module or a wrong class.
template <class T>
T* Find(CContainer* root, const char* title) {
  for (CDocOb* child : root->Children())
    if (child->GetTitle() == title) return DYNAMIC_DOWNCAST(T, child);
  return nullptr;
}

class PanelRecords : public ::testing::TestWithParam<int> {};

TEST_P(PanelRecords, EveryClassLoadsWithItsValues) {
  const int v = GetParam();
  // The same version goes to the builder, the writer and the reader; the archive is only
  // meaningful when all three agree.
  PanelDoc d = BuildPanelDoc(v);
  std::string error;
  std::unique_ptr<CContainer> root = doctest::ReadTree(d.t.Write(d.root, v), v, &error);
  ASSERT_NE(root, nullptr) << error;

  auto* slider = Find<Ctl_Slider>(root.get(), "Cutoff");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetModuleType()->GetId(), "Slider");
  EXPECT_EQ(slider->GetPatchValue(0), 1.5);
  EXPECT_EQ(slider->GetPatchValue(1), 7.25);
  EXPECT_EQ(slider->GetRect(kPanelView), CRect(10, 20, 60, 120));
  auto* list = Find<Ctl_Combo>(root.get(), "Wave");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetPatchValueInt(0), 2);
  EXPECT_EQ(list->GetPatchValueInt(2), 1);
  auto* text = Find<Ctl_Text>(root.get(), "Name");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetReadoutText(1), "second");
  EXPECT_NE(Find<CSwitch>(root.get(), "Router"), nullptr);
  EXPECT_NE(Find<Ctl_PushButton>(root.get(), "Old Button"), nullptr);

  auto* box = Find<CPanelBox2>(root.get(), "Frame");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetRect(kPanelView), CRect(1, 2, 201, 152));
  ASSERT_NE(box->GetModuleType(), nullptr);
  EXPECT_EQ(box->GetModuleType()->GetId(), "Panel Group");
  auto* portal = Find<CPortal>(root.get(), "Synth");
  ASSERT_NE(portal, nullptr);
  EXPECT_EQ(portal->GetRect(kPanelView), CRect(0, 0, 300, 200));
  // Sub-panels from before format 68 did not store the mode.
  EXPECT_EQ(portal->GetScrollBarsMode(), v >= 68 ? 2 : CPortal::kScrollOldDocument);
  if (v < 79) return;

  EXPECT_NE(Find<Ctl_PeakMeter>(root.get(), "Level"), nullptr);
  EXPECT_NE(Find<Ctl_LED>(root.get(), "Lamp"), nullptr);
  EXPECT_NE(Find<Ctl_VoltMeter>(root.get(), "Volts"), nullptr);
  EXPECT_NE(Find<CControlPlugs>(root.get(), "Plugs"), nullptr);
  auto* group = Find<control_group_ob>(root.get(), "Group");
  ASSERT_NE(group, nullptr);
  // An ASSERT, because the lines after it index the list and would read past its end if it were
  // empty.
  ASSERT_EQ(group->Children().size(), 1u);
  EXPECT_NE(DYNAMIC_DOWNCAST(control_ob_bitmap, group->Children()[0]), nullptr);
  // The children follow their group's container.
  EXPECT_EQ(group->Children()[0]->GetContainer(), root.get());
  EXPECT_EQ(group->GetRect(kPanelView), CRect(5, 5, 50, 50));

  auto* tabs = Find<CTabBox>(root.get(), "Pages");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetRect(kPanelView), CRect(100, 100, 300, 200));
  // The slider was listed twice: its first page stays.
  ASSERT_EQ(tabs->PageObjects().size(), 2u);
  // Compares pointers: a page must refer to the very object found among the root's children, not
  // to a second copy of it.
  EXPECT_EQ(tabs->PageObjects()[0].object, slider);
  EXPECT_EQ(tabs->PageObjects()[0].page, 1);
  EXPECT_EQ(tabs->PageObjects()[1].object, list);

  auto* tint = Find<control_ob_bitmap_tinted>(root.get(), "Tint");
  ASSERT_NE(tint, nullptr);
  ASSERT_EQ(tint->PlugCount(), 1);  // a loaded module keeps its stored plugs
  feature_info hue;
  ASSERT_TRUE(tint->GetFeatureInfo(2, hue));
  EXPECT_EQ(hue.name, "Hue");
  auto* hue_value = dynamic_cast<variable_base<float, MetaData_float>*>(hue.variable);
  ASSERT_NE(hue_value, nullptr);
  EXPECT_EQ(hue_value->GetValue(), 0.25f);
  EXPECT_NE(Find<control_ob_bitmap_joystick>(root.get(), "Stick"), nullptr);
  EXPECT_NE(Find<control_ob_list>(root.get(), "Chooser"), nullptr);
  EXPECT_NE(Find<control_ob_text>(root.get(), "Label"), nullptr);
  EXPECT_NE(Find<ui_bitmap_frame>(root.get(), "Image to Frame"), nullptr);
  EXPECT_NE(Find<ui_system_command>(root.get(), "System Command2"), nullptr);
  EXPECT_NE(Find<ui_incrementor2>(root.get(), "Increment2"), nullptr);
  auto* level_out = Find<ui_param_float_out>(root.get(), "Level Out");
  ASSERT_NE(level_out, nullptr);
  EXPECT_EQ(level_out->GetPatchValue(0), 3.5);
}

// Oldest records of the older types, the panel-group and sub-panel
// thresholds, the first version with type ids, and the newest.
INSTANTIATE_TEST_SUITE_P(Versions, PanelRecords,
                         ::testing::Values(37, 40, 41, 67, 68, 79, kNewest));

// A typed module is written as the document class its type makes, so that
// panel modules (the sequencers among them) keep their panel; classes the
// writer has no record for stay plain modules.
TEST(PanelRecords, TypedModulesAreWrittenAsTheirTypesOwnClass) {
  const std::pair<const char*, const char*> cases[] = {
      {"Step Sequencer", "CStepSeq2"}, {"Drum Sequencer", "CDrumSeq"}, {"Slider", "Ctl_Slider"},
      {"Monitor", "Ctl_tty"},          {"KeyBoard", "Ctl_Keyboard2"},  {"VCA", "CUG"},
      {"VST Plugin", "CUG"},
  };
  // Each case gets a fresh tree, so the last child of the root is the one module just added.
  for (const auto& [id, cls] : cases) {
    DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    docwriter::AddTypedModule(t, root, id, id);
    const int m = t.Module(root).children.back().second;
    EXPECT_EQ(t.Module(m).cls, cls) << id;
  }
  // A text control's values are texts.
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  docwriter::AddTypedModule(t, root, "Text Entry", "Name");
  EXPECT_EQ(t.Module(t.Module(root).children.back().second).value_type, 1);
}

TEST(PanelRecords, EveryCutOfTheDocumentEndsTheLoadCleanly) {
  PanelDoc d = BuildPanelDoc(kNewest);
  const std::vector<uint8_t> bytes = d.t.Write(d.root, kNewest);
  // Covers each proper prefix, from no bytes at all to one byte short; the whole document is left
  // out because it loads. The work grows with the square of the document's size, so additions to
  // BuildPanelDoc slow this test noticeably.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    std::string error;
    EXPECT_EQ(doctest::ReadTree(cut, kNewest, &error), nullptr) << "cut at " << n;
  }
}

TEST(PanelRecords, HostileRecordsAreRefused) {
  struct Case {
    const char* what;
    // Changes the tree before it is written, so the archive is complete and only the relation
    // between its modules is wrong.
    std::function<void(PanelDoc&)> spoil;
  };
  const Case cases[] = {
      // A group child that is no panel-only object.
      {"group child of another class",
       [](PanelDoc& d) { d.t.AddGroupChild(d.group, "Slider", "Intruder", "Ctl_Slider"); }},
      // A control group owning a module its container owns too.
      {"child owned twice",
       [](PanelDoc& d) { d.t.Module(d.group).group_children.push_back(d.tabs); }},
      // A tab box page that is the tab box's own group child: not a
      // sibling, dropped at Init rather than observed.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's damage cannot be the reason the next is refused.
    PanelDoc d = BuildPanelDoc(kNewest);
    c.spoil(d);
    std::string error;
    EXPECT_EQ(doctest::ReadTree(d.t.Write(d.root, kNewest), kNewest, &error), nullptr);
  }
}

// Unlike the hostile cases, a bad page entry must not end the load; the entry alone is dropped.
TEST(PanelRecords, TabBoxKeepsOnlyItsSiblingsAsPages) {
  PanelDoc d = BuildPanelDoc(kNewest);
  const int child = static_cast<int>(d.t.Module(d.group).group_children[0]);
  // The list now has four entries: slider, list, slider again and the group's child. The repeat
  // and the child both go, which leaves the two expected below.
  d.t.Module(d.tabs).pages.push_back({child, 1});
  std::string error;
  std::unique_ptr<CContainer> root = doctest::ReadTree(d.t.Write(d.root, kNewest), kNewest, &error);
  ASSERT_NE(root, nullptr) << error;
  auto* tabs = Find<CTabBox>(root.get(), "Pages");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->PageObjects().size(), 2u);
}

}  // namespace

namespace {

// Seeds of the document fuzz target: the first byte is the version's index
// in the target's table (0: 95710, 6: 83, 9: 44, 13: 7, whose legacy
// graphic object stores no int).
TEST(PanelRecords, FuzzSeedsMatchWhatTheDocwriterWrites) {
  const std::string dir = std::string(MV_SOURCE_DIR) + "/tests/fuzz/corpus/document/";
  const bool update = std::getenv("MV_UPDATE_FUZZ_SEEDS") != nullptr;
  // The first element names its type so that the compiler can deduce the list's element type; the
  // other braced pairs then convert to it.
  for (const auto& [index, version] : {std::pair{0, kNewest}, {6, 83}, {9, 44}, {13, 7}}) {
    PanelDoc d = BuildPanelDoc(version);
    // Braces make a vector of one element holding the index; parentheses would make that many zero
    // bytes.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(index)};
    const std::vector<uint8_t> archive = d.t.Write(d.root, version);
    std::string error;
    EXPECT_NE(doctest::ReadTree(archive, version, &error), nullptr) << version << ": " << error;
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    const std::string path = dir + "panel_" + std::to_string(version) + ".bin";
    // The temporary stream is flushed and closed at the end of the statement, before the file is
    // opened for reading. An update run thus also checks that the bytes reached the disk.
    if (update)
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    // A file that cannot be opened gives an empty vector, so a missing seed fails the comparison
    // like an outdated one.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << path << " is out of date; run with MV_UPDATE_FUZZ_SEEDS=1";
  }
}

}  // namespace
