// Generic parameter defaults: text, normalised and typed access for every
// data type code, editor choice, gp_array, FindParameter and watchers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "params/generic_parameter.h"
#include "params/param_watcher.h"

namespace {

// In-memory parameter whose answers are plain public fields. Assigning `value` directly changes
// the text silently, while SetValueText also notifies listeners, so a test chooses which of the
// two it needs.
struct TestParam : generic_parameter {
  int type = 0;
  CString value;
  CString list;
  CString name = "p";
  bool patch = false;
  bool editable = true;
  bool file = false;
  CString GetUnitLabel() override { return ""; }
  bool UsesPatchMemory() override { return patch; }
  bool IsMidiAutomatable() override { return true; }
  bool IsEditable() override { return editable; }
  CString GetValueText() override { return value; }
  // The text is stored before the broadcast, so a listener that reads GetValueText from its
  // callback sees the new value. There is no comparison with the old text: setting the same text
  // again notifies again.
  void SetValueText(const CString& t) override {
    value = t;
    NotifyValueChanged();
  }
  CString GetName() override { return name; }
  void SetName(const CString& n) override { name = n; }
  int GetDataType() override { return type; }
  CString GetEnumList() override { return list; }
  CString GetLabel() override { return ""; }
  CString GetFileExtension() override { return ""; }
  bool IsFileName() override { return file; }
};

TEST(GenericParameter, EnumConversions) {
  TestParam p;
  p.type = datatype::kEnum;
  p.list = "a=1,b=5,c=9";
  p.SetNormalised(1.0f);
  // SetNormalised writes the entry's number, while GetTextForNormalised and GetDisplayText give
  // its name: 1.0 stores "9" but reads as "c".
  EXPECT_EQ(p.value, "9");
  p.SetNormalised(0.0f);
  EXPECT_EQ(p.value, "1");
  EXPECT_EQ(p.GetTextForNormalised(1.0f), "c");
  EXPECT_EQ(p.GetTextForNormalised(0.4f), "b");
  p.value = "5";
  EXPECT_FLOAT_EQ(p.GetNormalised(), 0.5f);
  EXPECT_EQ(p.GetDisplayText(), "b");
  // The limits are the smallest and largest entry values, 1 and 9, not the entry positions 0 and
  // 2.
  EXPECT_EQ(p.GetMin(), 1);
  EXPECT_EQ(p.GetMax(), 9);
  // Host values outside 0..1 and NaN never index outside the list.
  for (float x : {-3.0f, 7.0f, std::nanf(""), INFINITY, -INFINITY}) {
    // Either end of the list is accepted in this loop; the check after it pins NaN to the first
    // entry.
    p.SetNormalised(x);
    EXPECT_TRUE(p.value == "1" || p.value == "9") << x;
    EXPECT_FALSE(p.GetTextForNormalised(x).IsEmpty()) << x;
  }
  p.SetNormalised(std::nanf(""));
  EXPECT_EQ(p.value, "1");
  // A range list has no names, so the number itself serves as the display text. Its bounds are the
  // two ends of the normalised scale: 0.0 is 10 and 1.0 is 20.
  p.list = "range 10,20";
  p.SetNormalised(1.0f);
  EXPECT_EQ(p.value, "20");
  EXPECT_EQ(p.GetTextForNormalised(0.0f), "10");
}

TEST(GenericParameter, EveryDataTypeCode) {
  struct Case {
    int type;
    const char* value;
    float normalised;
    const char* display;
  };
  // Besides kBool, kDouble is the one type here with a normalised position: 7.5 gives 0.75. The
  // other types report 0 even when their text is a number, as with kInt and "12".
  const Case cases[] = {
      {datatype::kText, "hello", 0.0f, "hello"}, {datatype::kMidi, "", 0.0f, ""},
      {datatype::kDouble, "7.5", 0.75f, "7.5"},  {datatype::kBool, "1", 1.0f, "true"},
      {datatype::kBool, "0", 0.0f, "false"},     {datatype::kAudio, "2.5", 0.0f, "2.5"},
      {datatype::kFloat, "3", 0.0f, "3"},        {datatype::kHostFloat, "0.25", 0.0f, "0.25"},
      {datatype::kInt, "12", 0.0f, "12"},
  };
  for (const Case& c : cases) {
    TestParam p;
    p.type = c.type;
    p.value = c.value;
    EXPECT_FLOAT_EQ(p.GetNormalised(), c.normalised) << c.type;
    EXPECT_EQ(p.GetDisplayText(), c.display) << c.type;
    // kBool is left out because it does accept normalised writes. For the other types
    // GetTextForNormalised ignores its argument and returns the current text.
    if (c.type != datatype::kBool) {
      EXPECT_EQ(p.GetTextForNormalised(0.9f), c.value) << c.type;
      p.SetNormalised(0.9f);  // no effect on these types
      EXPECT_EQ(p.value, c.value) << c.type;
    }
  }
  TestParam b;
  b.type = datatype::kBool;
  // The switch point lies strictly above 0.5, so 0.5 itself is still off. The setter and the text
  // lookup must agree on this, or the host would show a state other than the one stored.
  b.SetNormalised(0.5f);
  EXPECT_EQ(b.value, "0");
  b.SetNormalised(0.51f);
  EXPECT_EQ(b.value, "1");
  EXPECT_EQ(b.GetTextForNormalised(0.5f), "false");
  EXPECT_EQ(b.GetTextForNormalised(0.51f), "true");
}

// A single parameter is reused throughout, so each check depends on the fields set before it; keep
// the order when adding cases.
TEST(GenericParameter, EditorChoice) {
  TestParam p;
  p.type = datatype::kEnum;
  p.list = "RANGE 0,5";
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kRangeEdit);
  p.list = "a,bbbb,cc,the-last-entry-is-long";
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kCombo);
  // The width follows the longest entry before the last one: "bbbb" gives 4 although the final
  // entry has 22 characters. The next two lists show the limits, where one character is raised to
  // 2 and 22 are cut to 12.
  EXPECT_EQ(DescribeEditControl(p).width, 4);
  p.list = "x,y";
  EXPECT_EQ(DescribeEditControl(p).width, 2);
  p.list = "a-very-long-entry-name,b";
  EXPECT_EQ(DescribeEditControl(p).width, 12);
  p.type = datatype::kMidi;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kNone);
  p.type = 9;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kNone);
  EXPECT_EQ(p.CreateEditControl(), nullptr);
  p.type = datatype::kBool;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kToggle);
  p.type = datatype::kHostFloat;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kKnobWithReadout);
  p.type = datatype::kText;
  p.file = true;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kEditWithBrowse);
  p.file = false;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kEdit);
  EXPECT_EQ(DescribeEditControl(p).width, 10);
  // Being read-only outranks the type: the same text parameter was given kEdit just above.
  p.editable = false;
  EXPECT_EQ(DescribeEditControl(p).kind, EditControlPlan::kLabel);
}

// Records the plans it is handed and returns null, so the tests have no control to delete.
struct FactoryDouble : ParameterEditorFactory {
  int calls = 0;
  EditControlPlan last;
  CVisualOb* CreateEditControl(generic_parameter*, const EditControlPlan& plan) override {
    ++calls;
    last = plan;
    return nullptr;
  }
};

TEST(GenericParameter, CreateEditControlGoesThroughInstalledFactory) {
  FactoryDouble f;
  SetParameterEditorFactory(&f);
  TestParam p;
  p.type = datatype::kFloat;
  p.CreateEditControl();
  // A kNone plan never reaches the factory, so the count stays at 1 and `last` still holds the
  // plan of the kFloat call.
  p.type = datatype::kMidi;
  p.CreateEditControl();
  // The installed factory is global and `f` lives on this stack frame. Without the reset, later
  // tests would call through a dangling pointer.
  SetParameterEditorFactory(nullptr);
  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(f.last.kind, EditControlPlan::kEdit);
}

TEST(GenericParameter, GpArrayByType) {
  SeedRandom15(42);
  TestParam p;
  p.type = datatype::kDouble;
  std::unique_ptr<gp_array> a(p.CreateGpArray(50));
  a->Randomise();
  for (int i = 0; i < 50; ++i) {
    EXPECT_GE(a->GetDouble(i), 0.0);
    EXPECT_LE(a->GetDouble(i), 10.0);
  }
  a->SetDouble(0, 1.0);
  a->SetDouble(1, 9.0);
  // The child slot comes first, then the two parents. The child takes after one parent with a
  // change of at most 0.0025; an average of 5.0 would fail the check below.
  a->Breed(2, 0, 1);
  const double bred = a->GetDouble(2);
  EXPECT_TRUE(std::fabs(bred - 1.0) <= 0.0025 || std::fabs(bred - 9.0) <= 0.0025) << bred;
  a->ApplyToParameter(0);
  EXPECT_EQ(p.value, "1.000000");
  a->SetDouble(99, 1.0);  // outside: ignored
  a->Breed(99, 0, 1);

  TestParam e;
  e.type = datatype::kEnum;
  std::unique_ptr<gp_array> ea(e.CreateGpArray(3));
  // With both parents at 4 the child must be 4 whichever one is picked, so the check does not
  // depend on the random sequence.
  ea->SetInt(0, 4);
  ea->SetInt(1, 4);
  ea->Breed(2, 0, 1);
  ea->ApplyToParameter(2);
  EXPECT_EQ(e.value, "4");

  TestParam f;
  f.type = datatype::kFloat;
  f.value = "x";
  std::unique_ptr<gp_array> fa(f.CreateGpArray(3));
  // kFloat gets an array object without storage. Its calls must still be harmless and leave the
  // parameter's text alone.
  EXPECT_FALSE(fa->HasStorage());
  fa->Breed(0, 1, 2);
  fa->ApplyToParameter(0);
  EXPECT_EQ(f.value, "x");
}

TEST(GenericParameter, Random15CoversItsRange) {
  SeedRandom15(7);
  int lo = 32767, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const int r = Random15();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  // 200000 draws over 32768 possible values are about six per value, so both ends should be
  // approached closely. A generator with a narrower range would fail here.
  EXPECT_LT(lo, 16);
  EXPECT_GT(hi, 32750);
}

// The pointers are borrowed, so the parameters must outlive any search through the holder.
struct Holder : HasParameters {
  std::vector<generic_parameter*> items;
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override {
    return std::make_unique<VectorParameterIterator>(items);
  }
};

TEST(GenericParameter, FindParameterMatchesNameAndPatchFlag) {
  TestParam a, b;
  a.name = b.name = "Program";
  b.patch = true;
  Holder h;
  h.items = {&a, &b};
  // `a` has the same name and comes first in the list, so a search that stopped at the first
  // matching name would return the wrong parameter.
  EXPECT_EQ(h.FindParameter("Program", true), &b);
  EXPECT_EQ(h.FindParameter("Program", false), &a);
  EXPECT_EQ(h.FindParameter("program", false), nullptr);
}

struct CountingWatcher : ParamWatcher {
  int values = 0, lists = 0, editables = 0;
  void OnValueChanged() override { ++values; }
  void OnListChanged() override { ++lists; }
  void OnEditableChanged() override { ++editables; }
};

TEST(ParamWatcher, FollowsAndUnbindsOnDestruction) {
  CountingWatcher w;
  {
    TestParam p;
    w.SetParameter(&p);
    // Binding itself reports the value once, before anything has changed. The 3 below is this call
    // plus SetValueText and NotifyValueRefreshed.
    EXPECT_EQ(w.values, 1);
    p.SetValueText("3");
    p.NotifyValueRefreshed();
    p.NotifyListChanged();
    p.NotifyEditableChanged();
    EXPECT_EQ(w.values, 3);
    EXPECT_EQ(w.lists, 1);
    EXPECT_EQ(w.editables, 1);
  }
  EXPECT_EQ(w.GetParameter(), nullptr);
}

TEST(ParamWatcher, RebindingLeavesTheOldParameter) {
  TestParam a, b;
  CountingWatcher w;
  w.SetParameter(&a);
  w.SetParameter(&b);
  EXPECT_FALSE(a.HasListeners());
  a.NotifyValueChanged();
  // Both counts come from the two SetParameter calls; the broadcast from `a` must add nothing.
  EXPECT_EQ(w.values, 2);
  {
    CountingWatcher gone;
    // This watcher dies before the parameter it follows and must take itself off the list, which
    // leaves `w` as the one listener.
    gone.SetParameter(&b);
  }
  EXPECT_EQ(b.ListenerCount(), 1u);
}

}  // namespace
