// Every document record stores what it loads: trees written by the
// docwriter read back, store to the same bytes, and the stored bytes read
// back into objects that store the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "doc_test_util.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "engine/document_version.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tools/docwriter/archive_writer.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

using docwriter::DocModule;
using docwriter::DocTree;

namespace {

// One version number serves the docwriter, the reader and the store. The byte comparisons mean
// something only while all three use the same one.
constexpr int kNewest = 95710;

// The version scope lasts for the whole function, so it is in force while WriteObject runs. The
// archive is closed before the bytes are taken, because closing flushes what it still buffers into
// the memory file.
std::vector<uint8_t> StoreTree(CContainer* root, int version) {
  DocumentVersionScope scoped(version);
  CMemFile out;
  CArchive ar(&out, CArchive::store);
  ar.WriteObject(root);
  ar.Close();
  return out.Detach();
}

// A tree of the core records: modules of the plain, panel and control
// kinds with plugs of every class, wires, a sub-container with paired
// container plugs, and patch memory with a parameter of each kind.
DocTree CoreTree(int* root_out) {
  // The Add calls return integer handles, and later calls use these to name a parent, a plug or a
  // wire end. A parent must therefore be added before its children; -1 marks the root, which has
  // none.
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int amp = t.AddModule(root, "VCA", "Amp");
  const int echo = t.AddModule(root, "Delay", "Echo", "CUG2");
  const int sub = t.AddContainer(root, "Container", "Sub");
  const int io = t.AddModule(sub, "IO Mod", "IO");
  const int inner = t.AddModule(sub, "VCA", "Inner");
  const int level = t.AddModule(root, "VCA", "Level", "CControl");
  const int amp_in = t.AddPlug(amp, 0, "1.5");
  const int amp_out = t.AddPlug(amp, 1, "");
  const int echo_in = t.AddPlug(echo, 0, "0", "CPlugNameable");
  t.Plug(echo_in).name = "Echo In";
  const int echo_out = t.AddPlug(echo, 1, "");
  const int feature = t.AddPlug(echo, 2, "0.75", "CPlugFeature");
  t.Plug(feature).name = "Feature";
  t.Plug(feature).feature_index = -1;
  t.Plug(feature).feature_flags = 0x20;
  t.Plug(feature).extra = "wav";
  t.Plug(feature).data_type = 1;
  const int relay = t.AddPlug(echo, 3, "", "CPlugFeature3");
  t.Plug(relay).relay = true;
  t.AddPlug(echo, 4, "2", "CPlugFeature2");
  t.AddPinFeaturePlug(echo, 5, "Gui", 1, 6, "0.5");
  const int controlled = t.AddPlug(echo, 6, "3", "CPlugControled");
  t.Plug(controlled).name = "Controlled";
  t.Plug(controlled).direction = 1;
  t.Plug(controlled).data_type = 6;
  t.Plug(controlled).extra = "x";
  t.AddPlug(echo, 7, "", "CPlugGui");
  // Two halves of one connection: both are named "In" with type 5, one on the container and one on
  // the IO module inside it. Once paired, a wire from the root into sub_in continues from io_out
  // to inner_in.
  const int sub_in = t.AddIOPlug(sub, "In", 0, 5);
  const int io_out = t.AddIOPlug(io, "In", 1, 5);
  t.Pair(sub_in, io_out);
  // A container plug with neither a partner nor a wire, so the unpaired case is stored too.
  t.AddIOPlug(sub, "Spare", 2, 5);
  const int inner_in = t.AddPlug(inner, 0, "2");
  t.AddWire(sub, io_out, inner_in);
  // amp_out feeds two plugs and sub_in takes two wires, so both fan-out and fan-in have to survive
  // the round trip in order.
  t.AddWire(root, amp_out, echo_in);
  t.AddWire(root, echo_out, sub_in);
  t.AddWire(root, amp_out, sub_in);

  // The values differ from field to field, so a store that wrote one field in another's place
  // would change the bytes.
  DocModule& a = t.Module(amp);
  a.disabled = true;
  a.structure = {1, 2, 3, 4};
  t.Module(echo).panel = {5, 6, 7, 8};
  DocModule& l = t.Module(level);
  l.doubles = {0.5, 0.25};
  l.extra_value = 7;
  l.hint = "tip";
  l.panel = {10, 20, 30, 40};
  DocModule& r = t.Module(root);
  r.panel = {9, 9, 19, 19};
  r.panel_window = {1, 1, 101, 101};
  r.structure_window = {2, 2, 202, 202};
  // Only one element of each offset is set, and a different one in each, so swapped elements would
  // show.
  r.panel_offset[0] = 11;
  r.structure_offset[1] = 12;
  r.open_views = 256;
  r.skin = "Blue";
  r.program_names = {"First", "Lead"};
  r.current_program = 1;
  r.spare_pins_hidden = true;
  // The parameters sit on plugs of two modules and carry two, three and one values, so no single
  // list length fits all of them.
  t.AddPatchParameter(root, amp_in, docwriter::FloatParameter(1, "Gain", {0.5f, 0.25f}));
  t.AddPatchParameter(root, echo_in, docwriter::EnumParameter(2, "Mode", {1, 0, 2}));
  t.AddPatchParameter(root, feature, docwriter::TextParameter(3, "File", {"a.wav"}));
  *root_out = root;
  return t;
}

// Panel objects, value controls of each kind, GUI-side modules and both
// sequencers.
DocTree PanelTree(int* root_out) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  // Set directly here, since this tree adds no patch parameters.
  t.Module(root).patch_memory = true;
  const int slider = t.AddModule(root, "Slider", "Cutoff", "Ctl_Slider");
  t.Module(slider).doubles = {1.5, 7.25};
  t.Module(slider).panel = {10, 20, 60, 120};
  const int list = t.AddModule(root, "List Entry", "Wave", "Ctl_Combo");
  t.Module(list).value_type = DT_ENUM;
  t.Module(list).ints = {2, 0, 1};
  const int text = t.AddModule(root, "Text Entry", "Name", "Ctl_Text");
  t.Module(text).value_type = DT_TEXT;
  t.Module(text).texts = {"first", "second"};
  const int box = t.AddModule(root, "Panel Group", "Frame", "CPanelBox2");
  t.Module(box).panel = {1, 2, 201, 152};
  const int portal = t.AddModule(root, "Sub Panel", "Synth", "CPortal");
  t.Module(portal).scroll_bars = 2;
  t.Module(portal).panel = {0, 0, 300, 200};
  const int group = t.AddModule(root, "Control Group", "Group", "control_group_ob");
  t.Module(group).panel = {5, 5, 50, 50};
  const int child = t.AddGroupChild(group, "Image", "Knob Image", "control_ob_bitmap");
  // The link points out of the group to a module added earlier, whose handle must already exist.
  t.Module(child).linked = slider;
  const int tabs = t.AddModule(root, "Paged Group", "Pages", "CTabBox");
  t.Module(tabs).panel = {100, 100, 300, 200};
  // The pages name modules that are children of the root, not of the tab box, and their second
  // numbers run 1, 0 rather than in ascending order.
  t.Module(tabs).pages = {{slider, 1}, {list, 0}};
  t.AddModule(root, "List Entry2", "Chooser", "control_ob_list");
  t.AddModule(root, "Bools to List", "Bools", "ui_bools_to_enum");
  for (const char* type : {"Drum Sequencer", "Step Sequencer"}) {
    const bool drum = std::string(type) == "Drum Sequencer";
    const int m = t.AddModule(root, type, type, drum ? "CDrumSeq" : "CStepSeq2");
    docwriter::SequencerRecord& r = t.Module(m).sequencer;
    r.tempo = 133.0f;
    r.song_mode = true;
    r.song = {2, 3, 2};
    r.current_pattern = 3;
    // Every entry gets a common value first and then one is replaced, so the replacement must
    // follow its loop. Entry 2 ends up with three masks, the middle one empty, where the others
    // have two.
    for (auto& masks : r.masks) masks = {0x1, 0x2};
    r.masks[2] = {0x3, 0, 0x1000};
    for (auto& steps : r.steps) steps = {{}};
    r.steps[3] = {{60, 100, 7, 1, true}, {-1, 0, 0, 1, false}};
  }
  *root_out = root;
  return t;
}

// Where two archives part, with the bytes from there on, for the failure
// message.
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // If one array is a prefix of the other, i stops at the shorter size; the sizes then differ, so
  // the two are not reported as the same.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "the same";
  std::string text = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
                     "; they part at byte " + std::to_string(i) + ":";
  for (const auto* bytes : {&a, &b}) {
    text += "\n ";
    // Shows up to 16 bytes before the split and 24 from it on: for i = 100, bytes 84 to 123. The
    // test on i keeps the unsigned subtraction from wrapping near the start. An array that ends at
    // i gets no bracketed byte.
    for (size_t k = i >= 16 ? i - 16 : 0; k < std::min(bytes->size(), i + 24); ++k) {
      char hex[8];
      std::snprintf(hex, sizeof hex, k == i ? " [%02X" : " %02X", (*bytes)[k]);
      text += hex;
    }
  }
  return text;
}

// The builder returns the tree and passes the root's handle back through its pointer argument.
struct Case {
  const char* name;
  DocTree (*build)(int*);
};

const Case kTrees[] = {{"core", CoreTree}, {"panel", PanelTree}};

}  // namespace

TEST(StoreRecords, EveryRecordStoresTheBytesItWasReadFrom) {
  doctest::RegisterTestTypes();
  for (const Case& c : kTrees) {
    int root_index = 0;
    const DocTree t = c.build(&root_index);
    const std::vector<uint8_t> written = t.Write(root_index, kNewest);
    std::string error;
    std::unique_ptr<CContainer> first = doctest::ReadTree(written, kNewest, &error);
    // An assertion, because the tree is dereferenced next; the byte comparisons only expect, so a
    // mismatch still lets the second pass run.
    ASSERT_NE(first, nullptr) << c.name << ": " << error;
    const std::vector<uint8_t> stored = StoreTree(first.get(), kNewest);
    // Comparing inside EXPECT_TRUE keeps gtest from printing both arrays whole; Difference runs
    // only on failure.
    EXPECT_TRUE(stored == written) << c.name << ": " << Difference(stored, written);

    // Reads the stored bytes, not the docwriter's, so this pass checks the program's own output
    // even when the first comparison failed.
    std::unique_ptr<CContainer> second = doctest::ReadTree(stored, kNewest, &error);
    ASSERT_NE(second, nullptr) << c.name << ": " << error;
    const std::vector<uint8_t> again = StoreTree(second.get(), kNewest);
    EXPECT_TRUE(again == stored) << c.name << ": " << Difference(again, stored);
  }
}
