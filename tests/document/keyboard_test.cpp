// The on-screen keyboard's document half: the note under a point, hold
// mode, legato drags and computer keys, and the MIDI its DSP twin sends for
// what test code plays on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "document/modules/keyboard_control.h"
#include "modules/control/midi/ug_midi_conversion.h"
#include "registry/module_registry.h"
#include "support/graph_harness.h"

namespace {

using mvtest::MidiRecord;

// The keyboard's document half with its twin running in a graph.
struct Keys {
  Keys() {
    Module_Info* type = GetModuleRegistry().FindModule("KeyBoard");
    kb.reset(dynamic_cast<Ctl_Keyboard2*>(type ? type->CreateDocObject() : nullptr));
    EXPECT_NE(kb, nullptr);
    twin = kb->BuildDSP();
    h.Adopt(twin);
    probe = h.Probe(twin, ug_midi_keyboard::PN_MIDI_OUT);
    h.Start();
    kb->SetAreaSize(300, 19);
  }
  ~Keys() { kb->DetachDSP(); }
  // Runs one block; the messages it sent as (status, note) pairs.
  std::vector<std::pair<int, int>> Block() {
    const size_t before = probe->midi.size();
    h.Run(64, 64);
    std::vector<std::pair<int, int>> out;
    for (size_t i = before; i < probe->midi.size(); ++i)
      out.push_back({static_cast<int>(probe->midi[i].message & 0xFF),
                     static_cast<int>((probe->midi[i].message >> 8) & 0x7F)});
    return out;
  }
  mvtest::GraphHarness h;
  std::unique_ptr<Ctl_Keyboard2> kb;
  ug_base* twin = nullptr;
  mvtest::ug_probe* probe = nullptr;
};

using Sent = std::vector<std::pair<int, int>>;

TEST(Keyboard, NoteUnderAPoint) {
  Ctl_Keyboard2 kb;
  kb.SetAreaSize(300, 19);
  EXPECT_EQ(kb.WhiteKeyWidth(), 10);
  EXPECT_EQ(kb.NoteAt(25, 15), 40);  // lower half: E
  EXPECT_EQ(kb.NoteAt(25, 5), 40);   // no black key between E and F
  EXPECT_EQ(kb.NoteAt(8, 5), 37);
  EXPECT_EQ(kb.NoteAt(15, 5), 39);
  EXPECT_EQ(kb.NoteAt(0, 15), 36);
  EXPECT_EQ(kb.NoteAt(75, 15), 48);  // the next C
  EXPECT_EQ(kb.NoteAt(100000, 15), 127);
}

TEST(Keyboard, ClicksDragsAndHoldMode) {
  Keys k;
  k.kb->OnLButtonDown(0, 25, 15);
  k.kb->OnLButtonUp(0, 25, 15);  // press and release within one block
  EXPECT_EQ(k.Block(), (Sent{{0x90, 40}, {0x80, 40}}));
  EXPECT_EQ(k.probe->midi.front().message, 0x5A2890u);  // velocity 90
  EXPECT_EQ(k.probe->midi.back().message, 0x402880u);   // note-off velocity 64

  // A drag plays legato: each new key starts before the previous one ends.
  k.kb->OnLButtonDown(0, 25, 15);
  k.kb->OnMouseMove(0, 35, 15);
  k.kb->OnMouseMove(0, 36, 15);  // same key: nothing
  k.kb->OnLButtonUp(0, 36, 15);
  EXPECT_EQ(k.Block(), (Sent{{0x90, 40}, {0x90, 41}, {0x80, 40}, {0x80, 41}}));

  // The corner toggles hold mode and plays nothing.
  k.kb->OnLButtonDown(0, 5, 5);
  EXPECT_TRUE(k.kb->HoldMode());
  k.kb->OnLButtonUp(0, 5, 5);
  k.kb->OnLButtonDown(0, 25, 15);
  k.kb->OnLButtonUp(0, 25, 15);  // release ends nothing
  k.kb->OnLButtonDown(0, 45, 15);
  k.kb->OnLButtonUp(0, 45, 15);
  EXPECT_EQ(k.Block(), (Sent{{0x90, 40}, {0x90, 43}}));
  k.kb->OnLButtonDown(0, 25, 15);  // a second press on a sounding key ends it
  k.kb->OnLButtonUp(0, 25, 15);
  EXPECT_EQ(k.Block(), (Sent{{0x80, 40}}));
  EXPECT_TRUE(k.kb->IsSounding(43));
  k.kb->OnLButtonDown(0, 2, 2);  // hold off: the latched notes end
  EXPECT_EQ(k.Block(), (Sent{{0x80, 43}}));
}

TEST(Keyboard, HoldOffEndsEveryLatchedNoteOfAWidePanel) {
  // A 1000-pixel keyboard latches its 72 keys in hold mode, one click a block;
  // turning hold off ends all of them in the next block.
  Keys k;
  k.kb->SetAreaSize(1000, 19);
  k.kb->OnLButtonDown(0, 5, 5);  // hold on
  k.kb->OnLButtonUp(0, 5, 5);
  std::vector<int> latched;
  for (int y : {15, 5})
    for (int x = Ctl_Keyboard2::kHoldCorner + 1; x < 1000; ++x) {
      const int note = k.kb->NoteAt(x, y);
      if (k.kb->IsSounding(note)) continue;
      k.kb->OnLButtonDown(0, x, y);
      k.kb->OnLButtonUp(0, x, y);
      latched.push_back(note);
      ASSERT_EQ(k.Block(), (Sent{{0x90, note}}));
    }
  ASSERT_EQ(latched.size(), 72u);
  k.kb->OnLButtonDown(0, 5, 5);  // hold off
  Sent ends;
  for (int note = 0; note < 128; ++note)
    if (std::find(latched.begin(), latched.end(), note) != latched.end())
      ends.push_back({0x80, note});
  EXPECT_EQ(k.Block(), ends);
  for (int note : latched) EXPECT_FALSE(k.kb->IsSounding(note)) << note;
}

TEST(Keyboard, ComputerKeys) {
  Keys k;
  k.kb->OnKeyDown('Q', false, 0);
  k.kb->OnKeyDown('Q', true, 0);  // auto-repeat: no new note
  k.kb->OnKeyDown('W', false, Ctl_Keyboard2::kShift);
  k.kb->OnKeyDown('W', false, Ctl_Keyboard2::kControl);
  k.kb->OnKeyDown('A', false, 0);  // no note
  EXPECT_EQ(k.Block(), (Sent{{0x90, 60}}));
  k.kb->OnKeyUp('Q', Ctl_Keyboard2::kShift);  // ignored with Shift
  EXPECT_EQ(k.Block(), Sent{});
  k.kb->OnKeyUp('Q', 0);
  k.kb->OnKeyDown('P', false, 0);
  k.kb->OnKeyDown('Z', false, 0);
  EXPECT_EQ(k.Block(), (Sent{{0x80, 60}, {0x90, 76}, {0x90, 48}}));
  // Engine gone: the sounding notes are forgotten, nothing more is sent.
  k.kb->DetachDSP();
  EXPECT_FALSE(k.kb->IsSounding(76));
  k.kb->OnKeyDown('E', false, 0);
  EXPECT_FALSE(k.kb->IsSounding(64));
}

}  // namespace
