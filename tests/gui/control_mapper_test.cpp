// Control mappers between a widget and a parameter or action: what the
// widget shows for a parameter value, what a widget change writes, list
// stepping and radio groups, and the program actions of a menu mapper.
#include <gtest/gtest.h>

#include "document/ug.h"
#include "widget_test_support.h"

using wtest::TestParam;

namespace {

// A widget that only records what its mapper shows.
struct Shown {
  CMyBmpCtrl ctrl;
  explicit Shown(control_mapper_bmc* mapper) : ctrl("none", mapper) {}
  float percent() const { return ctrl.GetPercent(); }
};

TEST(ControlMapper, ParamMapperFollowsAndWritesTheNormalisedValue) {
  TestParam p;
  p.type = datatype::kEnum;
  p.list = "range 0,10";
  p.value = "5";
  auto* mapper = new control_mapper_bmc_param(&p);
  Shown w(mapper);
  EXPECT_FLOAT_EQ(mapper->GetValue(), 0.5f);
  mapper->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "10");
  EXPECT_FLOAT_EQ(w.percent(), 100.0f);  // the parameter's notification shows it
  p.SetValueText("2");
  EXPECT_FLOAT_EQ(w.percent(), 20.0f);
}

class EnumMapper : public ::testing::Test {
 protected:
  void SetUp() override {
    p.type = datatype::kEnum;
    p.list = "a=3,b=5,c=9";
    p.value = "5";
  }
  TestParam p;
};

TEST_F(EnumMapper, SteppersWalkTheListAndWrapAtTheEnds) {
  Shown forward(new control_mapper_bmc_enum(&p, control_mapper_bmc_enum::kForward, ""));
  Shown backward(new control_mapper_bmc_enum(&p, -1, ""));
  control_mapper_bmc* fwd = forward.ctrl.GetMapper();
  control_mapper_bmc* back = backward.ctrl.GetMapper();
  fwd->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "9");
  EXPECT_FLOAT_EQ(forward.percent(), 100.0f);  // shows its own press
  fwd->OnWidgetChanged(0.0f);
  EXPECT_EQ(p.value, "9");  // release writes nothing
  fwd->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "3");
  back->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "9");
  back->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "5");
  p.value = "7";  // not in the list
  fwd->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "3");
  p.value = "7";
  back->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "9");
  EXPECT_FLOAT_EQ(fwd->GetValue(), 0.0f);
}

TEST_F(EnumMapper, MatchMappersActAsRadioButtons) {
  Shown five(new control_mapper_bmc_enum(&p, 0, "5"));
  Shown nine(new control_mapper_bmc_enum(&p, 0, "9"));
  EXPECT_FLOAT_EQ(five.ctrl.GetMapper()->GetValue(), 1.0f);
  EXPECT_FLOAT_EQ(nine.ctrl.GetMapper()->GetValue(), 0.0f);
  nine.ctrl.GetMapper()->OnWidgetChanged(1.0f);
  EXPECT_EQ(p.value, "9");
  EXPECT_FLOAT_EQ(nine.percent(), 100.0f);
  EXPECT_FLOAT_EQ(five.percent(), 0.0f);
  const int writes = p.set_count;
  nine.ctrl.GetMapper()->OnWidgetChanged(0.0f);
  EXPECT_EQ(p.set_count, writes);
}

TEST_F(EnumMapper, PositionMapperShowsTheIndexAcrossTheList) {
  Shown w(new control_mapper_bmc_enum(&p, control_mapper_bmc_enum::kPosition, ""));
  const std::pair<const char*, float> cases[] = {{"3", 0.0f}, {"5", 0.5f}, {"9", 1.0f}};
  for (const auto& [value, shown] : cases) {
    p.SetValueText(value);
    EXPECT_FLOAT_EQ(w.ctrl.GetMapper()->GetValue(), shown) << value;
    EXPECT_FLOAT_EQ(w.percent(), shown * 100.0f) << value;
  }
  w.ctrl.GetMapper()->OnWidgetChanged(0.0f);
  EXPECT_EQ(p.value, "3");
}

TEST(ControlMapper, DeletedParameterLeavesTheMapperInert) {
  auto p = std::make_unique<TestParam>();
  Shown w(new control_mapper_bmc_param(p.get()));
  p.reset();
  w.ctrl.GetMapper()->OnWidgetChanged(1.0f);
  EXPECT_FLOAT_EQ(w.ctrl.GetMapper()->GetValue(), 0.0f);
}

// A module with a "Program" parameter that records its commands.
class ProgramModule : public CUG {
 public:
  ProgramModule() { program.name = "Program"; }
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override {
    return std::make_unique<VectorParameterIterator>(std::vector<generic_parameter*>{&program});
  }
  void OnCommand(int command) override { commands.push_back(command); }
  struct ProgramParam : TestParam {
    bool UsesPatchMemory() override { return false; }
    int GetMax() override { return 3; }
  } program;
  std::vector<int> commands;
};

TEST(ControlMapper, MenuMapperStepsProgramsWithinRangeOnReleaseOnly) {
  ProgramModule m;
  control_mapper_bmc_menu next(control_mapper_bmc_menu::kNextProgram, &m, nullptr, nullptr);
  control_mapper_bmc_menu previous(control_mapper_bmc_menu::kPreviousProgram, &m, nullptr, nullptr);
  m.program.value = "2";
  next.OnWidgetChanged(1.0f);
  EXPECT_EQ(m.program.value, "2");
  next.OnWidgetChanged(0.0f);
  EXPECT_EQ(m.program.value, "3");
  next.OnWidgetChanged(0.0f);
  EXPECT_EQ(m.program.value, "3");  // the last program stays
  m.program.value = "0";
  previous.OnWidgetChanged(0.0f);
  EXPECT_EQ(m.program.value, "0");

  control_mapper_bmc_menu help(control_mapper_bmc_menu::kShowHelp, &m, nullptr, nullptr);
  control_mapper_bmc_menu copy(control_mapper_bmc_menu::kCopyProgram, &m, nullptr, nullptr);
  help.OnWidgetChanged(0.0f);
  copy.OnWidgetChanged(0.0f);
  copy.OnMenuCommand(128, 34911);
  EXPECT_EQ(m.commands, (std::vector<int>{control_mapper_bmc_menu::kHelpCommand,
                                          control_mapper_bmc_menu::kCopyProgramCommand, 34911}));
}

TEST(ControlMapper, FileMenuOpensUnderItsAnchorAndRoutesTheChoice) {
  ProgramModule m;
  // The handler is a plain function: it reports through a static, reset
  // here so that a repeated run starts from nothing seen.
  static CVisualOb* seen;
  seen = nullptr;
  control_mapper_bmc_menu::SetFileMenuHandler([](CVisualOb* anchor) {
    seen = anchor;
    return control_mapper_bmc_menu::kLoadBank;
  });
  control_mapper_bmc_menu file(control_mapper_bmc_menu::kFileMenu, &m, nullptr, nullptr);
  file.OnWidgetChanged(0.0f);  // no anchor: nothing opens
  EXPECT_EQ(seen, nullptr);
  vtest::Box anchor(CRect(0, 0, 10, 10), 0);
  file.SetAnchor(&anchor);
  file.OnWidgetChanged(0.0f);
  EXPECT_EQ(seen, &anchor);
  EXPECT_EQ(m.commands, (std::vector<int>{control_mapper_bmc_menu::kLoadBank}));
  control_mapper_bmc_menu::SetFileMenuHandler(nullptr);
}

}  // namespace

namespace {

TEST(EventTriggerMapper, BindsTheWidgetAndFiresItsEventOnRelease) {
  int fired = 0;
  feature_event_cug event([&fired] { ++fired; });
  control_std<float, MetaData_float> widget;  // the widget's position control
  control_mapper_event_trig mapper;
  ASSERT_TRUE(mapper.Bind(&event, &widget));
  EXPECT_TRUE(widget.IsAttached());
  for (const auto& [value, fired_after] :
       std::vector<std::pair<float, int>>{{1.0f, 0},   // press
                                          {0.8f, 0},   // still pressed
                                          {0.0f, 1},   // release fires
                                          {0.0f, 1},   // released again: nothing
                                          {0.5f, 1},   // one half counts as released
                                          {0.51f, 1},  // pressed
                                          {0.2f, 2}}) {
    widget.SetValue(value);
    EXPECT_EQ(fired, fired_after) << value;
  }
  EXPECT_FLOAT_EQ(widget.GetValue(), 0.2f);
}

TEST(EventTriggerMapper, ANonEventFeatureIsRefusedAndNothingFires) {
  variable<float, MetaData_float> not_an_event;
  control_std<float, MetaData_float> widget;
  control_mapper_event_trig mapper;
  EXPECT_FALSE(mapper.Bind(&not_an_event, &widget));
  EXPECT_FALSE(mapper.IsAttached());
  EXPECT_TRUE(not_an_event.Controls().empty());  // nothing left pointing at the mapper
  widget.SetValue(1.0f);
  widget.SetValue(0.0f);  // released with no event: nothing to call
  EXPECT_FALSE(mapper.IsPressed());
  // A control of another type cannot attach to the mapper's float.
  control_std<short, MetaData_enum> list;
  EXPECT_FALSE(mapper.Bind(nullptr, &list));
  EXPECT_FALSE(list.IsAttached());
}

}  // namespace
