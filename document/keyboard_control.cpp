// The on-screen keyboard's notes, hold mode and record.
#include "document/keyboard_control.h"

#include <algorithm>

#include "engine/ug_base.h"
#include "params/notifier.h"

// Turns mouse and computer-key events into note messages for the DSP twin and keeps a flag per
// sounding note. Mouse points go through NoteAt and keys through NoteOfKey; both then reach
// PressNote and EndNote, which change the flag and send the message together. current_note_ is
// what a mouse drag compares against to see that it has reached another key. In hold mode releases
// are ignored, and a note lasts until it is pressed again or hold is switched off.
IMPLEMENT_SERIAL(Ctl_Keyboard2, CUG, 1)
IMPLEMENT_SERIAL(Ctl_Keyboard, CControl, 1)

namespace {
constexpr int kRectChanged = 35;

// Letter and digit keys of the main keyboard and their notes.
struct KeyNote {
  char key;
  int note;
};
constexpr KeyNote kKeyNotes[] = {
    {'Z', 48}, {'S', 49}, {'X', 50}, {'D', 51}, {'C', 52}, {'V', 53}, {'G', 54}, {'B', 55},
    {'H', 56}, {'N', 57}, {'J', 58}, {'M', 59}, {'Q', 60}, {'2', 61}, {'W', 62}, {'3', 63},
    {'E', 64}, {'R', 65}, {'5', 66}, {'T', 67}, {'6', 68}, {'Y', 69}, {'7', 70}, {'U', 71},
    {'I', 72}, {'9', 73}, {'O', 74}, {'0', 75}, {'P', 76},
};
}  // namespace

void Ctl_Keyboard2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  int left = 0, top = 0, right = 0, bottom = 0;
  ar >> left >> top >> right >> bottom;
  panel_rect_ = CRect(left, top, right, bottom);
}

CRect Ctl_Keyboard2::GetRect(int view) {
  return view == kPanelView ? panel_rect_ : CUG::GetRect(view);
}

void Ctl_Keyboard2::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CUG::SetRect(view, rect);
    return;
  }
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(kRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
}

void Ctl_Keyboard2::SetAreaSize(int width, int height) {
  // A width of zero or less is kept as 0, for which WhiteKeyWidth still returns 4, so NoteAt never
  // divides by zero.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

int Ctl_Keyboard2::NoteAt(int x, int y) const {
  const int k = WhiteKeyWidth();
  int c = (x / k) * 2;  // 14 units an octave, white keys on even units
  if (y < height_ / 2) {
    // Adding half a key centres each black slot on the border of two white keys: with keys 6
    // pixels wide, x from 3 to 8 gives unit 1, note 37.
    const int a = ((x + k / 2) / k) * 2 - 1;
    if (((a % 14) + 14) % 14 != 5) c = a;  // no black key between E and F
  }
  int s = ((c % 14) + 14) % 14;
  // E and F are a semitone apart, so the units above E drop by one: unit 6 becomes 5, note 41.
  if (s > 4) --s;
  int note = s + (c / 14) * 12 + kLowestNote;
  // B and C have no black key between them either: unit 13 becomes 12, giving 48, and steps back
  // to B, 47.
  if (s > 11) --note;
  return std::clamp(note, 0, 127);
}

int Ctl_Keyboard2::NoteOfKey(int key) {
  for (const KeyNote& k : kKeyNotes)
    if (k.key == key) return k.note;
  return -1;
}

void Ctl_Keyboard2::Repaint() { NotifySafe(notify::kRepaint); }

void Ctl_Keyboard2::EndNote(int note) {
  if (!dsp_ || !IsSounding(note)) return;
  states_[note] = 0;
  if (current_note_ == note) current_note_ = -1;
  dsp_->SendNotify(kNoteOff, note);
}

void Ctl_Keyboard2::PressNote(int note) {
  if (!dsp_ || note < 0 || note > 127) return;
  if (hold_ && IsSounding(note)) {
    EndNote(note);
    current_note_ = -1;
  } else {
    current_note_ = note;
    states_[note] = 1;
    dsp_->SendNotify(kNoteOn, note);
  }
  Repaint();
}

void Ctl_Keyboard2::OnLButtonDown(uint32_t, int x, int y) {
  if (x > kHoldCorner || y > kHoldCorner) {
    captured_ = true;
    PressNote(NoteAt(x, y));
    return;
  }
  hold_ = !hold_;
  if (!hold_ && dsp_)
    for (int n = 0; n < 128; ++n) EndNote(n);
  Repaint();
}

void Ctl_Keyboard2::OnMouseMove(uint32_t, int x, int y) {
  if (!captured_) return;
  const int note = NoteAt(x, y);
  if (note == current_note_) return;
  const int previous = current_note_;
  PressNote(note);  // the new note starts before the previous one ends
  if (!hold_ && previous >= 0) EndNote(previous);
  // In hold mode PressNote may just have released this note and set current_note_ to -1. Storing
  // the note keeps the next move within the same key from pressing it again.
  current_note_ = note;
}

void Ctl_Keyboard2::OnLButtonUp(uint32_t, int, int) {
  captured_ = false;
  if (!hold_ && current_note_ >= 0 && IsSounding(current_note_)) {
    EndNote(current_note_);
    Repaint();
  }
}

void Ctl_Keyboard2::OnKeyDown(int key, bool was_down, uint32_t flags) {
  // In hold mode each auto-repeated press would switch the note off or on again.
  if (was_down || (flags & (kShift | kControl))) return;
  const int note = NoteOfKey(key);
  if (note >= 0) PressNote(note);
}

void Ctl_Keyboard2::OnKeyUp(int key, uint32_t flags) {
  if (flags & (kShift | kControl)) return;
  const int note = NoteOfKey(key);
  if (note < 0 || hold_) return;
  if (IsSounding(note)) {
    EndNote(note);
    Repaint();
  }
}

void Ctl_Keyboard2::DetachDSP() {
  std::fill(std::begin(states_), std::end(states_), 0);
  current_note_ = -1;
  Repaint();
  CUG::DetachDSP();
}
