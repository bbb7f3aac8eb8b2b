// A container tree written by the docwriter at the newest format version and
// at versions around every threshold the records branch on reads back into
// the same tree.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/control.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "engine/document_version.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/wnd.h"
#include "registry/module_info.h"
#include "tools/docwriter/archive_writer.h"
#include "tools/docwriter/document_records.h"

using docwriter::DocTree;

namespace {

// The ints are handles that t gave out when the modules and plugs were added. They mean nothing
// for another DocTree, so tree and handles travel together.
struct Sample {
  DocTree t;
  int root, amp, echo, sub, io, inner, level;
  int amp_in, amp_out, echo_in, echo_out, sub_in, io_out, inner_in;
};

// The signal path is Amp to Echo, then into Sub, where the paired plug of IO leads on to Inner.
// The root has two wires and Sub has one.
Sample BuildSample() {
  Sample s;
  DocTree& t = s.t;
  s.root = t.AddContainer(-1, "Container", "Root");
  t.Module(s.root).old_number = 3;
  s.amp = t.AddModule(s.root, "VCA", "Amp");
  s.echo = t.AddModule(s.root, "Delay", "Echo", "CUG2");
  s.sub = t.AddContainer(s.root, "Container", "Sub");
  s.io = t.AddModule(s.sub, "IO Mod", "IO");
  s.inner = t.AddModule(s.sub, "VCA", "Inner");
  s.level = t.AddModule(s.root, "VCA", "Level", "CControl");
  // Each module gets an old number because some older formats depend on it;
  // UnknownTypesLeaveNoType uses -1 at version 78 for that reason.
  for (auto [m, n] :
       {std::pair{s.amp, 13}, {s.echo, 17}, {s.sub, 3}, {s.io, 4}, {s.inner, 13}, {s.level, 13}})
    t.Module(m).old_number = n;
  s.amp_in = t.AddPlug(s.amp, 0, "1.5");
  s.amp_out = t.AddPlug(s.amp, 1, "");
  s.echo_in = t.AddPlug(s.echo, 0, "0", "CPlugNameable");
  t.Plug(s.echo_in).name = "Echo In";
  s.echo_out = t.AddPlug(s.echo, 1, "");
  // The plug on the outside of Sub has direction 0 and its counterpart on IO has direction 1; name
  // and data type agree.
  s.sub_in = t.AddIOPlug(s.sub, "In", 0, 5);
  s.io_out = t.AddIOPlug(s.io, "In", 1, 5);
  // Without the pair the two plugs are unrelated, and the partner checks in TreeReadsBack fail.
  t.Pair(s.sub_in, s.io_out);
  s.inner_in = t.AddPlug(s.inner, 0, "2");
  t.AddWire(s.sub, s.io_out, s.inner_in);
  t.AddWire(s.root, s.amp_out, s.echo_in);
  t.AddWire(s.root, s.echo_out, s.sub_in);

  // The values below differ from field to field, so a reader that swaps or skips a field fails a
  // comparison instead of passing by chance.
  auto& amp = t.Module(s.amp);
  amp.disabled = true;
  amp.structure = {1, 2, 3, 4};
  t.Module(s.echo).panel = {5, 6, 7, 8};
  auto& level = t.Module(s.level);
  level.doubles = {0.5, 0.25};
  level.extra_value = 7;
  level.hint = "tip";
  level.panel = {10, 20, 30, 40};
  auto& root = t.Module(s.root);
  root.panel = {9, 9, 19, 19};
  root.panel_window = {1, 1, 101, 101};
  root.structure_window = {2, 2, 202, 202};
  // Only x is set here and only y on the next line. The expected offsets (11, 0) and (0, 12)
  // therefore also catch swapped coordinates or views.
  root.panel_offset[0] = 11;
  root.structure_offset[1] = 12;
  root.open_views = 256;
  root.skin = "Blue";
  root.program_names = {"First", "Lead"};
  root.current_program = 1;
  root.spare_pins_hidden = true;
  root.patch_memory = true;
  return s;
}

// A module without a type is a valid result for versions 8 to 36, so the null pointer becomes a
// comparable text.
std::string TypeId(CDocOb* o) {
  return o->GetModuleType() ? o->GetModuleType()->GetId() : "<none>";
}

// A wire end without plug or owner gives "?", which fails the comparison in the test rather than
// crashing it.
CString ModuleTitle(CPlug2* p) {
  return p && p->GetOwner() ? p->GetOwner()->GetTitle() : CString("?");
}

class VersionRoundTrip : public ::testing::TestWithParam<int> {};

// The same sample is written at each version. A field the version does not store must come back
// with its default, which is why many expectations depend on v.
TEST_P(VersionRoundTrip, TreeReadsBack) {
  const int v = GetParam();
  Sample s = BuildSample();
  std::string error;
  // The tree owns all that is read from it below; the raw pointers are valid only while root
  // lives.
  auto root = doctest::ReadTree(s.t.Write(s.root, v), v, &error);
  ASSERT_TRUE(root) << error;

  EXPECT_EQ(root->GetTitle(), "Root");
  EXPECT_EQ(TypeId(root.get()), "Container");
  // Modules go in front, wires at the end, in archive order.
  const std::vector<CDocOb*> children(root->Children().begin(), root->Children().end());
  // Four modules and two wires. Level was added last and so stands first, which makes the module
  // order the reverse of BuildSample.
  ASSERT_EQ(children.size(), 6u);
  EXPECT_EQ(children[0]->GetTitle(), "Level");
  EXPECT_EQ(children[1]->GetTitle(), "Sub");
  EXPECT_EQ(children[2]->GetTitle(), "Echo");
  EXPECT_EQ(children[3]->GetTitle(), "Amp");
  for (CDocOb* c : children) EXPECT_EQ(c->GetContainer(), root.get());

  auto* amp = DYNAMIC_DOWNCAST(CUG, children[3]);
  ASSERT_TRUE(amp);
  // Versions 8 to 36 store no module type for a module.
  EXPECT_EQ(TypeId(amp), (v <= 7 || v > 36) ? "VCA" : "<none>");
  EXPECT_TRUE(amp->IsDisabledFlag());
  // Up to version 36 the stored rectangle is not read back, and the 20 by 20 default remains.
  EXPECT_EQ(amp->GetRect(kStructureView), v > 36 ? CRect(1, 2, 3, 4) : CRect(0, 0, 20, 20));
  ASSERT_EQ(amp->PlugCount(), 2);
  EXPECT_EQ(amp->GetPlug(0)->GetValueText(), "1.5");
  EXPECT_EQ(amp->GetPlug(0)->GetOwner(), amp);

  auto* echo = DYNAMIC_DOWNCAST(CUG2, children[2]);
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->GetRect(kPanelView), CRect(5, 6, 7, 8));
  EXPECT_EQ(echo->GetPlug(0)->GetName(), "Echo In");

  // Wires join the plugs they were written with, listed by both plugs.
  auto* w1 = DYNAMIC_DOWNCAST(CLine2, children[4]);
  auto* w2 = DYNAMIC_DOWNCAST(CLine2, children[5]);
  ASSERT_TRUE(w1 && w2);
  EXPECT_EQ(w1->GetFrom(), amp->GetPlug(1));
  EXPECT_EQ(w1->GetTo(), echo->GetPlug(0));
  EXPECT_EQ(amp->GetPlug(1)->Wires(), std::vector<CLine2*>{w1});
  EXPECT_EQ(echo->GetPlug(0)->Wires(), std::vector<CLine2*>{w1});
  EXPECT_EQ(ModuleTitle(w2->GetFrom()), "Echo");
  EXPECT_EQ(ModuleTitle(w2->GetTo()), "Sub");

  // The sub-container: its plug pairs with its I/O module's plug.
  auto* sub = DYNAMIC_DOWNCAST(CContainer, children[1]);
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->PlugCount(), 1);
  auto* sub_in = DYNAMIC_DOWNCAST(CPlugIO2, sub->GetPlug(0));
  ASSERT_TRUE(sub_in);
  ASSERT_EQ(sub->Children().size(), 3u);
  // Inner was added after IO and stands in front of it, so IO is the second child and the wire the
  // last.
  auto* io = DYNAMIC_DOWNCAST(CUG, *std::next(sub->Children().begin()));
  ASSERT_TRUE(io);
  EXPECT_EQ(io->GetTitle(), "IO");
  // Both directions are checked, since a link restored on one side only would pass a single
  // comparison.
  EXPECT_EQ(sub_in->GetPartner(), io->GetPlug(0));
  EXPECT_EQ(io->GetPlug(0)->GetPartner(), sub_in);
  EXPECT_EQ(sub_in->GetDirection(), 0);
  // Direction and name survive at each version, but the data type only from 94962; before that it
  // is -1.
  EXPECT_EQ(sub_in->GetDataType(), v > 94961 ? 5 : -1);
  EXPECT_EQ(sub_in->GetName(), "In");
  auto* inner_wire = DYNAMIC_DOWNCAST(CLine2, sub->Children().back());
  ASSERT_TRUE(inner_wire);
  EXPECT_EQ(inner_wire->GetFrom(), io->GetPlug(0));
  EXPECT_EQ(ModuleTitle(inner_wire->GetTo()), "Inner");

  // The control's record.
  auto* level = DYNAMIC_DOWNCAST(CControl, children[0]);
  ASSERT_TRUE(level);
  // The limits in this block have a tested version on each side: 83 and 84, 60 and 61, 18 and 19.
  EXPECT_EQ(level->GetExtraValue(), v > 83 ? 7 : 0);
  EXPECT_EQ(level->GetRect(kPanelView), CRect(10, 20, 30, 40));
  EXPECT_EQ(level->GetHint(), v >= 61 ? "tip" : "");
  EXPECT_DOUBLE_EQ(level->GetPatchValue(0), v > 18 ? 0.5 : 0.0);

  // The container's own record.
  EXPECT_EQ(root->GetRect(kPanelView), v > 94950 ? CRect(9, 9, 19, 19) : CRect(0, 0, 0, 0));
  // The window rectangles are expected at each tested version, unlike the panel rectangle above,
  // which appears only after 94950.
  EXPECT_EQ(root->GetViewWindowRect(kPanelView), CRect(1, 1, 101, 101));
  EXPECT_EQ(root->GetViewWindowRect(kStructureView), CRect(2, 2, 202, 202));
  EXPECT_EQ(root->GetViewOffset(kPanelView), v > 27 ? CPoint(11, 0) : CPoint(0, 0));
  EXPECT_EQ(root->GetViewOffset(kStructureView), v > 27 ? CPoint(0, 12) : CPoint(0, 0));
  EXPECT_EQ(root->GetOpenViews(), v > 8 ? 256 : 0);
  EXPECT_EQ(root->GetSkinName(), v > 47 ? "Blue" : "default");
  EXPECT_EQ(root->SparePinsHidden(), v > 94950);
  const bool legacy_programs = v > 49;  // then in the patch memory record
  // Index 1 is the second program, so the default name counts from one and reads "Patch   2".
  EXPECT_EQ(root->GetProgramName(1), legacy_programs ? "Lead" : "Patch   2");
  EXPECT_EQ(root->GetCurrentPatch(), legacy_programs ? 1 : 0);
}

// Most values come in neighbouring pairs, such as 36 and 37 or 94961 and 94962, to run both sides
// of a branch. A new version branch in the records needs its own pair here.
INSTANTIATE_TEST_SUITE_P(Versions, VersionRoundTrip,
                         ::testing::Values(5, 7, 8, 9, 10, 18, 19, 27, 28, 35, 36, 37, 44, 45, 47,
                                           48, 49, 50, 58, 59, 60, 61, 78, 79, 83, 84, 94810, 94811,
                                           94950, 94951, 94961, 94962, 95161, 95162, 95269, 95270,
                                           95320, 95321, 95710));

// A module type that is not registered leaves the object without a type;
// version 78 with old number -1 leaves the type as the factory left it.
TEST(Records, UnknownTypesLeaveNoType) {
  for (int v : {78, 95710}) {
    DocTree t;
    int root = t.AddContainer(-1, "Container", "Root");
    t.Module(root).old_number = 3;
    int m = t.AddModule(root, "No Such Module", "X");
    t.Module(m).old_number = -1;
    auto tree = doctest::ReadTree(t.Write(root, v), v);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Children().front()->GetModuleType(), nullptr) << v;
    // The flags must be readable without a type and then give 0.
    EXPECT_EQ(tree->Children().front()->GetTypeFlags(), 0);
  }
}

// A control stored with one value for 128 programs gives every program
// that value after Init.
TEST(Records, SingleStoredControlValueFillsEveryProgram) {
  DocTree t;
  int root = t.AddContainer(-1, "Container", "Root");
  int c = t.AddModule(root, "VCA", "Knob", "CControl");
  t.Module(c).doubles = {3.5};
  auto tree = doctest::ReadTree(t.Write(root, 50), 50);
  ASSERT_TRUE(tree);
  auto* control = DYNAMIC_DOWNCAST(CControl, tree->Children().front());
  ASSERT_TRUE(control);
  // Only one value was stored, so the programs after the first can get 3.5 only by the fill. 0 and
  // 127 are the two ends of the range.
  for (int p : {0, 1, 64, 127}) EXPECT_DOUBLE_EQ(control->GetPatchValue(p), 3.5) << p;
}

}  // namespace

namespace {

// The window-based records of the oldest documents: an int from version 8
// (-1 before), the owner reference, the rectangle; cut short, the load ends
// with an archive error and nothing leaks.
TEST(Records, LegacyGraphicObjectReadsItsIntFromVersion8) {
  for (const int v : {7, 8}) {
    // The record is written by hand, so the calls must keep the order in which the class reads:
    // header, int, owner, rectangle.
    docwriter::ArchiveWriter w(v);
    w.BeginObject("CGraphicObject", 1);
    if (v >= 8) w.Int32(42);
    // A null reference stands for the owner, so no second object is needed in the archive.
    w.Null();
    w.Rect(1, 2, 30, 40);
    const std::vector<uint8_t> bytes = w.Take();
    // The archive below is built without a version number. The scope supplies it and has to
    // outlive the reads.
    DocumentVersionScope version(v);
    // The sizes run from empty up to and including the full record; only that last pass may
    // succeed.
    for (size_t size = 0; size <= bytes.size(); ++size) {
      CMemFile file(bytes.data(), static_cast<UINT>(size));
      CArchive ar(&file, CArchive::load);
      if (size < bytes.size()) {
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CGraphicObject)), CArchiveException) << size;
        continue;
      }
      CObject* read = ar.ReadObject(RUNTIME_CLASS(CGraphicObject));
      auto* graphic = DYNAMIC_DOWNCAST(CGraphicObject, read);
      ASSERT_NE(graphic, nullptr) << v;
      EXPECT_EQ(graphic->GetStoredInt(), v >= 8 ? 42 : -1);
      EXPECT_EQ(graphic->GetStoredRect(), CRect(1, 2, 30, 40));
      EXPECT_TRUE(graphic->IsKindOf(RUNTIME_CLASS(CWnd)));
      // The object is claimed from the archive before it is deleted, so that the test is its one
      // owner.
      ar.ClaimObject(read, nullptr);
      delete read;
    }
  }
}

}  // namespace
