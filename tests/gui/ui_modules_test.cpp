// GUI-side modules as a user wires them on the structure view: values go
// both ways along the wires, each converter maps its inputs, the stepping
// and spring modules act on a button's release, and chains of modules
// settle instead of echoing forever.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>

#include "document/container.h"
#include "document/modules/ui_param_modules.h"
#include "document/modules/widget_modules.h"
#include "document/plug.h"
#include "document/plug_family.h"
#include "gui/controls/gui_modules/ui_modules.h"
#include "platform/win/message_sink.h"
#include "platform/win/process_start.h"
#include "registry/module_registry.h"
#include "support/message_capture.h"

namespace {

class Patch {
 public:
  Patch() : top_(GetModuleRegistry().FindModule("Container")) { top_.Init(false); }

  template <class T>
  T* Add(const char* id) {
    auto* m = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
    EXPECT_NE(m, nullptr) << id;
    if (m == nullptr) return nullptr;
    top_.AddChildNotify(m);
    m->Init(false);
    return m;
  }

  static CPlug2* Plug(CUG* m, const char* name) {
    CPlug2* p = m->FindPlug(CString(name));
    EXPECT_NE(p, nullptr) << name;
    return p;
  }

  static void Wire(CUG* from, const char* out, CUG* to, const char* in) {
    ASSERT_NE(Plug(from, out)->ConnectTo(Plug(to, in)), nullptr) << out << " -> " << in;
  }

 private:
  CContainer top_;
};

// A module that owns one variable of each kind the converters talk to, so
// a test can play the widget at the other end of a wire.
variable_base<bool, MetaData_none>* BoolIn(CUG* m, const char* name) {
  return dynamic_cast<variable_base<bool, MetaData_none>*>(
      Patch::Plug(m, name)->GetBoundVariable());
}

// A "List Entry2" module and the widget it shows: the widget's control is
// attached to the module's "List" relay, which passes values both ways
// between the widget and whatever the plug is wired to.
struct ListWidget {
  explicit ListWidget(Patch& p) : module(p.Add<control_ob_list>("List Entry2")) {
    EXPECT_TRUE(widget.Attach(module->FindPlug("List")->GetBoundVariable()));
  }
  control_ob_list* module;
  control_std<short, MetaData_enum> widget;
};

TEST(GuiSideModules, ImageToFrameMapsBothWaysAndSettles) {
  Patch p;
  auto* frame = p.Add<ui_bitmap_frame>("Image to Frame");
  ASSERT_NE(frame, nullptr);
  variable<int, MetaData_none> shown;  // the image's frame number
  frame->frame_number_.Attach(&shown);
  frame->frame_count_.SetValue(10);
  frame->position_.SetValue(0.5f);
  EXPECT_EQ(shown.Value(), 5);  // 4.5 + 0.5, truncated
  shown.SetValue(9);
  EXPECT_FLOAT_EQ(frame->position_.Value(), 1.0f);
  shown.SetValue(3);
  EXPECT_FLOAT_EQ(frame->position_.Value(), 1.0f / 3.0f);
  EXPECT_EQ(shown.Value(), 3);  // the echo reproduces 3 and the chain stops
}

TEST(GuiSideModules, ConvertersMapTheirInputs) {
  Patch p;
  auto* f2b = p.Add<ui_float_to_bool>("Float To Bool");
  variable<bool, MetaData_none> lamp;
  f2b->out_.Attach(&lamp);
  struct {
    float in;
    bool out;
  } float_cases[] = {{-0.5f, false}, {0.0f, false}, {0.01f, true}, {7.0f, true}};
  for (auto c : float_cases) {
    f2b->in_.SetValue(c.in);
    EXPECT_EQ(lamp.Value(), c.out) << c.in;
  }
  lamp.SetValue(false);
  lamp.SetValue(true);
  EXPECT_FLOAT_EQ(f2b->in_.Value(), 10.0f);

  auto* i2l = p.Add<ui_int_to_list>("Int to List");
  variable<short, MetaData_enum> choice;
  choice.SetEnumList(CString("a=5,b=7"));
  i2l->out_.Attach(&choice);
  i2l->in_.SetValue(7);
  EXPECT_EQ(choice.Value(), 1);
  i2l->in_.SetValue(6);  // no entry: nothing changes
  EXPECT_EQ(choice.Value(), 1);
  choice.SetValue(0);
  EXPECT_EQ(i2l->in_.Value(), 5);

  auto* t2f = p.Add<ui_text_to_float>("Text To Float");
  variable<float, MetaData_float> number;
  t2f->value_.Attach(&number);
  t2f->decimals_.SetValue(2);
  t2f->text_.SetValue(CString("3.14159"));
  EXPECT_FLOAT_EQ(number.Value(), 3.14159f);
  EXPECT_EQ(t2f->text_.Value(), "3.14");

  struct {
    float db, position;
  } db_cases[] = {{3.0f, 1.0f},      {-3.0f, 0.4f},  {-7.0f, 0.2f},
                  {-8.75f, 0.1125f}, {-20.0f, 0.0f}, {-30.0f, 0.0f}};
  for (auto c : db_cases)
    EXPECT_NEAR(ui_animation_scaler_db::PositionOfDb(c.db), c.position, 1e-6f) << c.db;

  auto* scaler = p.Add<ui_float_scaler>("UiFloatScaler");
  ASSERT_TRUE(scaler->in_ && scaler->multiply_ && scaler->add_ && scaler->out_);
  variable<float, MetaData_float> scaled;
  scaler->out_->Attach(&scaled);
  EXPECT_FLOAT_EQ(scaler->multiply_->Value(), 0.1f);  // a new scaler
  scaler->in_->SetValue(5.0f);
  EXPECT_FLOAT_EQ(scaled.Value(), 0.5f);
  scaled.SetValue(2.0f);
  EXPECT_FLOAT_EQ(scaler->in_->Value(), 20.0f);
}

TEST(GuiSideModules, BoolsToListFollowsTheListAndTheBools) {
  Patch p;
  auto* b2l = p.Add<ui_bools_to_enum>("Bools to List");
  variable<short, MetaData_enum> value(1);
  value.SetEnumList(CString("A,B,C"));
  b2l->value_.Attach(&value);
  ASSERT_EQ(b2l->PlugCount(), 4);
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    CPlug2* plug = b2l->GetPlug(i + 1);
    EXPECT_EQ(plug->GetName(), names[i]);
    auto* b = dynamic_cast<variable_base<bool, MetaData_none>*>(plug->GetBoundVariable());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetValue(), i == 1);
  }
  BoolIn(b2l, "C")->SetValue(true);
  EXPECT_EQ(value.Value(), 2);
  EXPECT_FALSE(BoolIn(b2l, "B")->GetValue());
  value.SetEnumList(CString("A"));
  EXPECT_EQ(b2l->PlugCount(), 2);  // the unwired inputs C and B went
}

TEST(GuiSideModules, ListToBoolsSelectsOneOfItsWiredOutputs) {
  Patch p;
  auto* l2b = p.Add<ui_enum_to_bools>("List To Bools");
  auto* s1 = p.Add<ui_bool_splitter>("Bool Splitter");
  auto* s2 = p.Add<ui_bool_splitter>("Bool Splitter");
  auto* s3 = p.Add<ui_bool_splitter>("Bool Splitter");
  // Every wired spare leaves a new free one.
  for (ui_bool_splitter* sink : {s1, s2, s3}) {
    CPlug2* spare = l2b->GetPlug(l2b->PlugCount() - 1);
    ASSERT_NE(spare->ConnectTo(Patch::Plug(sink, "In")), nullptr);
  }
  ASSERT_EQ(l2b->PlugCount(), 5);
  l2b->list_.SetValue(5);  // no plug there: nothing changes
  EXPECT_FALSE(s1->in_.Value());
  l2b->list_.SetValue(0);
  EXPECT_TRUE(s1->in_.Value());
  l2b->list_.SetValue(2);
  EXPECT_TRUE(s3->in_.Value());
  EXPECT_FALSE(s1->in_.Value());  // the one selected before is cleared
  // Backwards: an output turned on selects its position.
  s2->in_.SetValue(true);
  EXPECT_EQ(l2b->list_.Value(), 1);
}

TEST(GuiSideModules, SteppingActsOnTheReleaseOnce) {
  struct Case {
    short start;
    bool up, wrap;
    short result;
  } cases[] = {
      {2, true, false, 2}, {2, true, true, 0},   {0, false, false, 0}, {0, false, true, 2},
      {1, true, false, 2}, {1, false, false, 0}, {9, true, false, 0},  {9, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + (c.up ? " up" : " down") + (c.wrap ? " wrap" : ""));
    Patch p;
    auto* step = p.Add<ui_incrementor2>("Increment2");
    variable<short, MetaData_enum> value(c.start);
    value.SetEnumList(CString("x,y,z"));
    step->value_.Attach(&value);
    step->wrap_.SetValue(c.wrap);
    auto& button = c.up ? step->increment_ : step->decrement_;
    button.SetValue(true);  // the press changes nothing
    EXPECT_EQ(value.Value(), c.start);
    button.SetValue(false);
    EXPECT_EQ(value.Value(), c.result);
  }
  // "Increment" watches the buttons it is wired to: making the wire to a
  // released button counts as a release and steps once.
  Patch p;
  auto* step = p.Add<ui_incrementor>("Increment");
  variable<short, MetaData_enum> value(0);
  value.SetEnumList(CString("x,y,z"));
  step->value_.Attach(&value);
  variable<bool, MetaData_none> button(false);
  step->increment_.Attach(&button);
  EXPECT_EQ(value.Value(), 1);
  button.SetValue(true);
  EXPECT_EQ(value.Value(), 1);
  button.SetValue(false);
  EXPECT_EQ(value.Value(), 2);
}

TEST(GuiSideModules, SpringReturnsToItsRestOnRelease) {
  Patch p;
  auto* spring = p.Add<ui_spring>("Spring");
  variable<float, MetaData_float> knob(0.9f);
  variable<bool, MetaData_none> mouse(true);
  spring->value_.Attach(&knob);
  spring->mouse_down_.Attach(&mouse);
  spring->reset_value_.SetValue(0.5f);
  EXPECT_FLOAT_EQ(knob.Value(), 0.9f);
  mouse.SetValue(false);
  EXPECT_FLOAT_EQ(knob.Value(), 0.5f);
}

// Values travel both ways along real wires between widget modules and
// GUI-side modules: a list widget's "List" (a relay) drives "List To
// Bools", which lights one of two splitters; a splitter turned on picks
// the widget's entry; "Increment2" steps the widget's "Style".
TEST(GuiSideModules, ValuesFlowBothWaysAlongWires) {
  Patch p;
  ListWidget widget(p);
  auto* l2b = p.Add<ui_enum_to_bools>("List To Bools");
  Patch::Wire(widget.module, "List", l2b, "List");
  auto* a = p.Add<ui_bool_splitter>("Bool Splitter");
  auto* b = p.Add<ui_bool_splitter>("Bool Splitter");
  for (ui_bool_splitter* sink : {a, b})
    ASSERT_NE(l2b->GetPlug(l2b->PlugCount() - 1)->ConnectTo(Patch::Plug(sink, "In")), nullptr);
  widget.widget.SetValue(1);  // the user picks the second entry
  EXPECT_TRUE(b->in_.Value());
  a->in_.SetValue(true);  // forward from the splitter, back to the widget
  EXPECT_EQ(widget.widget.GetValue(), 0);
  EXPECT_FALSE(b->in_.Value());

  auto* step = p.Add<ui_incrementor2>("Increment2");
  Patch::Wire(step, "Value", widget.module, "Style");
  auto* style = dynamic_cast<variable_base<short, MetaData_enum>*>(
      widget.module->FindPlug("Style")->GetBoundVariable());
  ASSERT_NE(style, nullptr);
  step->increment_.SetValue(true);
  step->increment_.SetValue(false);
  EXPECT_EQ(style->GetValue(), 1);
  style->SetValue(6);  // the last style
  step->increment_.SetValue(true);
  step->increment_.SetValue(false);
  EXPECT_EQ(style->GetValue(), 6);  // no wrap: stays at the end
}

TEST(GuiSideModules, ACycleOfModulesEndsInsteadOfRecursingForever) {
  // Two scalers feeding each other, each adding 1: every pass changes the
  // value, so only the propagation limit ends the chain.
  Patch p;
  auto* x = p.Add<ui_float_scaler>("UiFloatScaler");
  auto* y = p.Add<ui_float_scaler>("UiFloatScaler");
  for (ui_float_scaler* s : {x, y}) {
    s->multiply_->SetValue(1.0f);
    s->add_->SetValue(1.0f);
  }
  Patch::Wire(x, "Value Out", y, "Value In");
  Patch::Wire(y, "Value Out", x, "Value In");
  x->in_->SetValue(0.5f);
  EXPECT_TRUE(std::isfinite(x->in_->Value()));
  EXPECT_GT(y->in_->Value(), 1.0f);
}

// "PatchMemListIn_B" has no DSP half: its value reaches the list input
// wired to "List Out", and that input's changes come back.
TEST(GuiSideModules, PatchMemListInBPassesItsValueToListOut) {
  Patch p;
  auto* param = p.Add<ui_param_enum_in_B>("PatchMemListIn_B");
  ASSERT_NE(param->Value(), nullptr);
  param->Value()->SetValue(1);
  auto* chooser = p.Add<ui_enum_to_bools>("List To Bools");
  Patch::Wire(param, "List Out", chooser, "List");
  ASSERT_NE(param->ListOut(), nullptr);
  EXPECT_TRUE(param->ListOut()->IsAttached());
  EXPECT_EQ(chooser->list_.Value(), param->Value()->Value());  // one value at both ends
  param->Value()->SetValue(2);
  EXPECT_EQ(chooser->list_.Value(), 2);
  chooser->list_.SetValue(0);
  EXPECT_EQ(param->Value()->Value(), 0);
}

TEST(GuiSideModules, SystemCommandOpensTheFileOnRelease) {
  Patch p;
  auto* command = p.Add<ui_system_command>("System Command2");
  MessageCapture capture;
  // A handler that is there: "true" takes the file name and ends.
  SetDesktopHandlerProgram("true");
  command->filename_.SetValue(CString("notes.txt"));
  command->command_.SetValue(4);
  command->trigger_.SetValue(true);
  EXPECT_EQ(command->LastVerb(), "");  // a press does nothing
  command->trigger_.SetValue(false);
  EXPECT_EQ(command->LastVerb(), "open");
  EXPECT_TRUE(capture.messages.empty());
  // No handler installed: a message, no wait, nothing left running.
  SetDesktopHandlerProgram("mv-no-such-handler");
  command->trigger_.SetValue(true);
  command->trigger_.SetValue(false);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_NE(capture.messages[0].find("no desktop handler"), std::string::npos)
      << capture.messages[0];
  SetDesktopHandlerProgram("xdg-open");
  for (int i = 0; i < 200 && UnreapedChildren() > 0; ++i) usleep(10000);
  EXPECT_EQ(UnreapedChildren(), 0);
}

}  // namespace
