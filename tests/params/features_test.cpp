// Binding framework: variables tell attached controls, type tests, relays,
// converters and metadata changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/features.h"

namespace {

// Attaches controls to variables, changes one side and checks what the other side was told and now
// holds. LoggingControl is the usual witness: it appends its name and the kind of notice to a log
// that several controls can share, which makes their order visible. Tests clear the log after
// attaching, so that only the later change is counted.
template <class T, class M>
struct LoggingControl : control_std<T, M> {
  // Not owned: the log must outlive the control, so tests declare it first.
  std::vector<std::string>* log;
  std::string name;
  LoggingControl(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void OnValueChanged() override { log->push_back(name + ":value"); }
  void OnAttached() override { log->push_back(name + ":attached"); }
};

// Three writes give two notices: the repeated "abc" is silent, while "ABC" differs in case and
// counts. A quiet write changes what the control reads but tells nobody.
TEST(Features, SetValueNotifiesOnlyOnChangeAndTextComparesByteWise) {
  std::vector<std::string> log;
  variable<CString, MetaData_filename> text;
  LoggingControl<CString, MetaData_filename> c(&log, "c");
  ASSERT_TRUE(c.Attach(&text));
  log.clear();
  text.SetValue("abc");
  text.SetValue("abc");
  text.SetValue("ABC");
  EXPECT_EQ(log.size(), 2u);
  text.SetValueQuiet("quiet");
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(c.GetValue(), "quiet");
}

TEST(Features, WrongTypeAttachLeavesControlOnDummy) {
  variable<short, MetaData_enum> e;
  control_std<float, MetaData_float> f;
  EXPECT_FALSE(f.Attach(&e));
  EXPECT_FALSE(f.IsAttached());
  EXPECT_TRUE(e.Controls().empty());
  f.SetValue(3.0f);  // notifying writes to the dummy are ignored
  EXPECT_EQ(f.GetValue(), 0.0f);
}

// The list keeps a control once per Attach, so one change logs two notices, yet a single
// RemoveControl takes out both entries.
TEST(Features, DoubleAttachIsToldTwiceAndRemovedTogether) {
  std::vector<std::string> log;
  variable<int, MetaData_none> v;
  LoggingControl<int, MetaData_none> c(&log, "c");
  c.Attach(&v);
  c.Attach(&v);
  log.clear();
  v.SetValue(5);
  EXPECT_EQ(log.size(), 2u);
  v.RemoveControl(&c);
  EXPECT_TRUE(v.Controls().empty());
}

TEST(Features, DestroyingVariableDetachesControls) {
  std::vector<std::string> log;
  LoggingControl<bool, MetaData_none> a(&log, "a"), b(&log, "b");
  {
    // The variable dies before its controls, so its destructor has to detach them.
    variable<bool, MetaData_none> v;
    a.Attach(&v);
    b.Attach(&v);
    EXPECT_TRUE(a.IsAttached());
  }
  EXPECT_FALSE(a.IsAttached());
  EXPECT_FALSE(b.IsAttached());
}

// An equal list is silent. A new one gives a control both its notices before the next control gets
// its first.
TEST(Features, EnumListChangeRefreshesControlsInOrder) {
  std::vector<std::string> log;
  variable<short, MetaData_enum> e;
  e.SetEnumList("a,b");
  LoggingControl<short, MetaData_enum> a(&log, "a"), b(&log, "b");
  a.Attach(&e);
  b.Attach(&e);
  log.clear();
  e.SetEnumList("a,b");
  EXPECT_TRUE(log.empty());
  e.SetEnumList("a,b,c");
  EXPECT_EQ(log, (std::vector<std::string>{"a:attached", "a:value", "b:attached", "b:value"}));
}

TEST(Features, RelayForwardsBothWays) {
  std::vector<std::string> log;
  variable<float, MetaData_float> v;
  // The relay is a control to `v` and a variable to the follower, so it can stand in the middle of
  // a chain.
  control_relay<float, MetaData_float> relay;
  LoggingControl<float, MetaData_float> follower(&log, "f");
  relay.Attach(&v);
  follower.Attach(&relay);
  log.clear();
  v.SetValue(2.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"f:value"}));
  follower.SetValue(4.0f);
  EXPECT_EQ(v.GetValue(), 4.0f);
}

TEST(Features, ConverterShowsFloatAsTextAndDeletesItselfWithLastControl) {
  std::vector<std::string> log;
  variable<float, MetaData_float> v(2.5f);
  // Never deleted here: the converter frees itself when its last control leaves, so `conv` must
  // not be used after the inner scope.
  auto* conv = new control_converter_text_float;
  conv->Attach(&v);
  {
    LoggingControl<CString, MetaData_filename> text(&log, "t");
    ASSERT_TRUE(text.Attach(conv));
    EXPECT_EQ(text.GetValue(), "2.50");
    text.SetValue("7.25");
    EXPECT_EQ(v.GetValue(), 7.25f);
    // The one entry is the converter; the text control is listed with the converter instead.
    EXPECT_EQ(v.Controls().size(), 1u);
  }
  // The text control's destructor removed the converter's last control.
  EXPECT_TRUE(v.Controls().empty());
}

TEST(Features, FloatRangeNormalisesWithLimits) {
  MetaData_float m;
  // Over a span of 20, 0 maps to (0 + 10) / 20 = 0.5, and 20 would give 1.5 but is held at 1. NaN
  // gives 0. Going back, 0.25 * 20 - 10 = -5.
  m.SetRange(-10.0f, 10.0f);
  EXPECT_FLOAT_EQ(m.Normalise(0.0f), 0.5f);
  EXPECT_EQ(m.Normalise(20.0f), 1.0f);
  EXPECT_EQ(m.Normalise(-20.0f), 0.0f);
  EXPECT_EQ(m.Normalise(std::nanf("")), 0.0f);
  EXPECT_FLOAT_EQ(m.Denormalise(0.25f), -5.0f);
}

TEST(Features, EventTriggerControlTypeTest) {
  int calls = 0;
  feature_event_cug ev([&] { ++calls; });
  variable<int, MetaData_none> notEvent;
  struct TriggerCtl : event_trigger_control {
    generic_feature* GetVariable() override { return nullptr; }
  } t;
  EXPECT_FALSE(t.AttachEvent(&notEvent));
  EXPECT_FALSE(t.IsAttached());
  // Removing a control that was never attached must do nothing.
  notEvent.RemoveControl(&t);
  EXPECT_TRUE(t.AttachEvent(&ev));
  t.Trigger();
  EXPECT_EQ(calls, 1);
}

struct Owner : has_features {
  int changes = 0;
  void OnFeatureChange(generic_variable*) override { ++changes; }
};

// The second write equals the first, so the owner hears of one change. The owner is declared first
// and so outlives the variable that refers to it.
TEST(Features, AddinTellsItsOwner) {
  Owner o;
  variable_addin<int, MetaData_none> v(&o);
  v.SetValue(1);
  v.SetValue(1);
  EXPECT_EQ(o.changes, 1);
}

}  // namespace
