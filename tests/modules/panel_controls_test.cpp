// DSP halves of the list entry and text entry: a MIDI controller picks a
// list entry by its position, a program change recalls the program's own
// value (held by the module itself) at the change's sample, a value sent
// for one program waits for that program, and the one message that carries
// a program's value is recalled at once when that program is shown.
#include <gtest/gtest.h>

#include <vector>

#include "engine/queues/msg_queue.h"
#include "engine/ug_event.h"
#include "modules/control/panel/ug_panel_controls.h"
#include "support/graph_harness.h"

namespace {

using mvtest::GraphHarness;

constexpr uint32_t kListHandle = 7;

// One kMsgControlValue to the list entry, with these words (any count).
void SendControlValue(GraphHarness& h, const std::vector<int32_t>& words) {
  my_msg_que_output_stream s(&h.Master().UiQueue(), kListHandle, kMsgControlValue);
  for (int32_t w : words) s << w;
  s.Send();
}

TEST(ListEntryDsp, AControllerPicksTheEntryAtItsPosition) {
  struct Case {
    const char* list;
    float x;
    int choice;
  } cases[] = {{"a=0,b=5,c=9", 0.5f, 5},
               {"a=0,b=5,c=9", 1.0f, 9},
               {"a=0,b=5,c=9", 0.0f, 0},
               {"", 0.7f, 0},
               {"", 1.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " at " + std::to_string(c.x));
    GraphHarness h;
    auto* list = h.Add<ug_combobox>();
    list->SetListText(c.list);
    list->SetProgramWord(0, 3);  // not in the list: any move changes it
    h.Start();
    list->OnControllerValue(c.x);
    EXPECT_EQ(list->Choice(), c.choice);
  }
  GraphHarness h;
  auto* list = h.Add<ug_combobox>();
  list->SetListText("a=0,b=5,c=9");
  h.Start();
  EXPECT_TRUE(list->OnControllerValue(1.0f));
  EXPECT_FLOAT_EQ(list->GetValueFloat(), 1.0f);
  EXPECT_FALSE(list->OnControllerValue(1.0f));  // the same value: no change
}

TEST(PanelControlDsp, AProgramChangeRecallsTheModulesOwnValue) {
  GraphHarness h;
  auto* text = h.Add<ug_text_entry>();
  auto* list = h.Add<ug_combobox>();
  list->SetListText("x,y,z");
  for (int p = 0; p < 3; ++p) {
    text->SetProgramText(p, "name " + std::to_string(p));
    list->SetProgramWord(p, p);
  }
  h.Start();
  text->PostPatchChange(100, 2);
  list->PostPatchChange(100, 2);
  h.Run(200, 64);
  EXPECT_EQ(text->Text(), "name 2");
  EXPECT_EQ(list->Choice(), 2);
  // A value for another program is kept for it; the current one stays.
  h.Master().RegisterTarget(list, kListHandle);
  SendControlValue(h, {1, 0});
  h.Run(64, 64);
  EXPECT_EQ(list->Choice(), 2);
  list->PostPatchChange(300, 1);
  h.Run(200, 64);
  EXPECT_EQ(list->Choice(), 0);
  // Programs outside 0..127 are refused.
  list->PostPatchChange(500, 300);
  h.Run(100, 64);
  EXPECT_EQ(list->Choice(), 0);
  EXPECT_EQ(list->CurrentProgram(), 1);
}

TEST(PanelControlDsp, OneMessageStoresAProgramsValueAndTheProgramShownTakesIt) {
  GraphHarness h;
  auto* list = h.Add<ug_combobox>();
  list->SetListText("x,y,z");
  for (int p = 0; p < 3; ++p) list->SetProgramWord(p, p);
  h.Start();
  h.Master().RegisterTarget(list, kListHandle);
  h.Master().SetDeferredMode(true);  // as in the plug-in: taken at the next block
  struct Case {
    const char* what;
    std::vector<int32_t> words;  // program, value
    int choice;                  // after the next block
  } cases[] = {
      {"truncated: no value", {0}, 0},
      {"empty", {}, 0},
      {"a program outside the store", {128, 2}, 0},
      {"a negative program", {-5, 2}, 0},
      {"another program: kept for it", {1, 2}, 0},
      {"the program shown", {0, 1}, 1},
      {"the current program (-1)", {-1, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendControlValue(h, c.words);
    EXPECT_EQ(list->Choice(), 0) << "before the block";
    h.Run(64, 64);
    EXPECT_EQ(list->Choice(), c.choice);
    if (c.choice != 0) {
      // Back to the stored start for the next case.
      SendControlValue(h, {0, 0});
      h.Run(64, 64);
    }
  }
  list->PostPatchChange(h.Master().Clock(), 1);
  h.Run(64, 64);
  EXPECT_EQ(list->Choice(), 2);  // the value kept for program 1
}

}  // namespace
