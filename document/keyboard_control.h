// Ctl_Keyboard2: the document half of "KeyBoard", a piano keyboard on the
// panel played with the mouse and the computer keyboard, with a hold mode
// that latches notes. Notes go to the DSP twin (ug_midi_keyboard) as
// notifications: code 3 starts a note, code 4 ends it; without a twin
// (engine stopped) nothing is sent and nothing changes. The drawing area
// hands its mouse and key events here in its own pixel coordinates; the
// drawing itself belongs to the panel framework. Ctl_Keyboard is the older
// keyboard class, kept so old documents load. GUI thread only.
#pragma once

#include <cstdint>

#include "document/control.h"
#include "document/ug.h"

class Ctl_Keyboard2 : public CUG {
  DECLARE_SERIAL(Ctl_Keyboard2)
 public:
  static constexpr int kLowestNote = 36;  // the leftmost white key (C)
  static constexpr int kHoldCorner = 10;  // the top-left hold switch, pixels
  static constexpr int kDefaultWidth = 120;
  static constexpr int kDefaultHeight = 19;
  static constexpr int kNoteOn = 3;
  static constexpr int kNoteOff = 4;
  // Key flags of the mouse and key events.
  enum : uint32_t { kShift = 0x4, kControl = 0x8 };

  Ctl_Keyboard2() = default;
  explicit Ctl_Keyboard2(Module_Info* type) : CUG(type) {}

  void Serialize(CArchive& ar) override;
  void DetachDSP() override;
  void OnFeaturesChanged() override {}
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;

  // The drawing area's size in pixels (for the key geometry).
  void SetAreaSize(int width, int height);
  // Width of a white key for the area's width.
  int WhiteKeyWidth() const { return width_ / 50 + 4; }
  // The note under a point of the drawing area.
  int NoteAt(int x, int y) const;
  // The note of a letter or digit key (virtual-key codes 'A'..'Z', '0'..'9'),
  // or -1.
  static int NoteOfKey(int key);

  void OnLButtonDown(uint32_t flags, int x, int y);
  void OnMouseMove(uint32_t flags, int x, int y);
  void OnLButtonUp(uint32_t flags, int x, int y);
  // `was_down`: the key was already down (auto-repeat).
  void OnKeyDown(int key, bool was_down, uint32_t flags);
  void OnKeyUp(int key, uint32_t flags);

  bool HoldMode() const { return hold_; }
  bool IsSounding(int note) const { return note >= 0 && note < 128 && states_[note] != 0; }
  int CurrentNote() const { return current_note_; }

 private:
  void PressNote(int note);
  void EndNote(int note);
  void Repaint();

  CRect panel_rect_{0, 0, 10, 10};
  bool hold_ = false;
  int32_t current_note_ = -1;
  uint8_t states_[128] = {};
  int width_ = kDefaultWidth;
  int height_ = kDefaultHeight;
  bool captured_ = false;
};

class Ctl_Keyboard : public CControl {
  DECLARE_SERIAL(Ctl_Keyboard)
 public:
  Ctl_Keyboard() { SetValueType(0); }
  explicit Ctl_Keyboard(Module_Info* type) : CControl(type) { SetValueType(0); }
  void OnFeaturesChanged() override {}
};
