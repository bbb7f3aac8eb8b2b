// The on-screen keyboard's notes, hold mode and record.
#include "document/modules/keyboard_control.h"

#include <algorithm>

#include "document/visual_hooks.h"
#include "engine/ug_base.h"
#include "modules/control/midi/ug_midi_conversion.h"
#include "params/notifier.h"
#include "platform/gfx/device_context.h"

// Turns mouse and key events into note notifications for the DSP twin and paints the keys from the
// same note table. The overloads that take an area settle capture, size and auto-repeat, then call
// the plain overloads. Those lead to PressNote and EndNote, which keep states_ in step with what
// the twin was told. current_note_ is the note a mouse drag glides away from, or -1.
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

void Ctl_Keyboard2::Init(bool loaded) {
  CUG::Init(loaded);
  if (!loaded) FitOwnerToDrawArea(this, this);
}

void Ctl_Keyboard2::InitVisual(CVisualOb* visual) {
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) {
    hooks->CreateDrawArea(this, this, true, visual);
    hooks->AddPanelTitle(this, visual);
  }
}

void Ctl_Keyboard2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  // The panel rectangle follows the base class's data in the archive, so a change of this order
  // would misread saved documents.
  ar.Transfer(panel_rect_);
}

CRect Ctl_Keyboard2::GetRect(int view) {
  return view == kPanelView ? panel_rect_ : CUG::GetRect(view);
}

void Ctl_Keyboard2::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CUG::SetRect(view, rect);
    return;
  }
  // An unchanged rectangle returns early and sends no notification.
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(kRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
}

void Ctl_Keyboard2::SetAreaSize(int width, int height) {
  // A width of zero or more keeps WhiteKeyWidth at 4 or above, which NoteAt divides by and OnPaint
  // steps by.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

int Ctl_Keyboard2::NoteAt(int x, int y) const {
  const int k = WhiteKeyWidth();
  int c = (x / k) * 2;  // 14 units an octave, white keys on even units
  if (y < height_ / 2) {
    // In the upper half, black keys are centred on the borders between white keys. With width 120,
    // k is 6, so x = 7 gives a = (10 / 6) * 2 - 1 = 1, which is C sharp, note 37; in the lower
    // half the same x gives unit 2, the D, note 38.
    const int a = ((x + k / 2) / k) * 2 - 1;
    if (((a % 14) + 14) % 14 != 5) c = a;  // no black key between E and F
  }
  int s = ((c % 14) + 14) % 14;
  // Units above 4 drop by one because E and F are neighbours: unit 6 becomes semitone 5. Unit 13,
  // the border between B and C, becomes 12, and the decrement below brings it back to B: 12 + 36 -
  // 1 = 47.
  if (s > 4) --s;
  int note = s + (c / 14) * 12 + kLowestNote;
  if (s > 11) --note;
  // A captured mouse can leave the area, so the result is held to the MIDI note range.
  return std::clamp(note, 0, 127);
}

int Ctl_Keyboard2::NoteOfKey(int key) {
  for (const KeyNote& k : kKeyNotes)
    if (k.key == key) return k.note;
  return -1;
}

void Ctl_Keyboard2::Repaint() { NotifySafe(notify::kRepaint); }

void Ctl_Keyboard2::EndNote(int note) {
  // Silent notes send nothing, so callers may pass a note without checking it first, as the loop
  // over 128 notes does when hold goes off.
  if (!dsp_ || !IsSounding(note)) return;
  states_[note] = 0;
  if (current_note_ == note) current_note_ = -1;
  dsp_->SendNotify(ug_midi_keyboard::kKeyUp, note);
}

void Ctl_Keyboard2::PressNote(int note) {
  if (!dsp_ || note < 0 || note > 127) return;
  // In hold mode a second press of a sounding note ends it, so each press toggles.
  if (hold_ && IsSounding(note)) {
    EndNote(note);
    current_note_ = -1;
  } else {
    current_note_ = note;
    states_[note] = 1;
    dsp_->SendNotify(ug_midi_keyboard::kKeyDown, note);
  }
  Repaint();
}

void Ctl_Keyboard2::OnLButtonDown(uint32_t, int x, int y) {
  if (x > kHoldCorner || y > kHoldCorner) {
    captured_ = true;
    PressNote(NoteAt(x, y));
    return;
  }
  // The corner toggles hold; turning it off ends the notes that were latched.
  hold_ = !hold_;
  if (!hold_ && dsp_)
    for (int n = 0; n < 128; ++n) EndNote(n);
  Repaint();
}

void Ctl_Keyboard2::OnMouseMove(uint32_t, int x, int y) {
  if (!captured_) return;
  const int note = NoteAt(x, y);
  // Movement within one key must stop here: in hold mode a further PressNote would toggle the note
  // off again.
  if (note == current_note_) return;
  // Saved now because PressNote overwrites current_note_.
  const int previous = current_note_;
  PressNote(note);  // the new note starts before the previous one ends
  if (!hold_ && previous >= 0) EndNote(previous);
  // PressNote leaves -1 when hold mode has just ended the note. Storing the note anyway keeps the
  // next move on the same key from starting it again.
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
  // An auto-repeat would restart the note, or toggle it over and over in hold mode.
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
  // The table is cleared directly instead of through EndNote, so no key-up notifications are sent
  // while the twin is being detached.
  std::fill(std::begin(states_), std::end(states_), 0);
  current_note_ = -1;
  Repaint();
  CUG::DetachDSP();
}

// ---- the drawing area

void Ctl_Keyboard2::FitToArea(void* area) {
  const CRect r = DrawAreaRect(area);
  // An empty rectangle leaves the last known size in place.
  if (!r.IsRectEmpty()) SetAreaSize(r.Width(), r.Height());
}

void Ctl_Keyboard2::OnDrawAreaOpened(void* area) {
  if (DrawAreaServices* services = GetDrawAreaServices()) services->SetKeyboardTarget(area, true);
}

void Ctl_Keyboard2::OnDrawAreaClosed(void* area) {
  // A closed area no longer takes the panel's keys.
  DrawAreaServices* services = GetDrawAreaServices();
  if (services == nullptr) return;
  services->SetKeyboardTarget(area, false);
  if (services->HasCapture(area)) services->ReleaseCapture();
  captured_ = false;
  // Key-ups after the close may not arrive here, and a key left marked would make its next press
  // look like a repeat.
  keys_down_.reset();
}

void Ctl_Keyboard2::OnLButtonDown(void* area, unsigned flags, int x, int y) {
  // The size is refreshed before the hit test, since NoteAt depends on both width and height.
  FitToArea(area);
  const bool on_keys = x > kHoldCorner || y > kHoldCorner;
  // Capture keeps a drag coming here after the pointer leaves the area; the hold switch needs no
  // drag and takes none.
  if (DrawAreaServices* services = GetDrawAreaServices(); on_keys && services != nullptr)
    services->SetCapture(area);
  OnLButtonDown(flags, x, y);
}

void Ctl_Keyboard2::OnMouseMove(void* area, unsigned flags, int x, int y) {
  DrawAreaServices* services = GetDrawAreaServices();
  if (services != nullptr && !services->HasCapture(area)) return;
  FitToArea(area);
  OnMouseMove(flags, x, y);
}

void Ctl_Keyboard2::OnLButtonUp(void* area, unsigned flags, int x, int y) {
  if (DrawAreaServices* services = GetDrawAreaServices(); services && services->HasCapture(area))
    services->ReleaseCapture();
  OnLButtonUp(flags, x, y);
}

void Ctl_Keyboard2::OnKeyDown(void*, unsigned key, unsigned, unsigned flags) {
  bool was_down = (flags & kKeyWasDown) != 0;
  // Codes beyond the bitset rely on the event's own repeat flag alone.
  if (key < keys_down_.size()) {
    was_down = was_down || keys_down_[key];
    keys_down_[key] = true;
  }
  OnKeyDown(static_cast<int>(key), was_down, flags);
}

void Ctl_Keyboard2::OnKeyUp(void*, unsigned key, unsigned, unsigned flags) {
  if (key < keys_down_.size()) keys_down_[key] = false;
  OnKeyUp(static_cast<int>(key), flags);
}

namespace {
// Semitones above the octave's C of its white keys and of the black keys
// after white key 1, 2, 4, 5 and 6 (none after 0 and 3).
constexpr int kWhiteSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSemitone[7] = {-1, 1, 3, -1, 6, 8, 10};
}  // namespace

void Ctl_Keyboard2::OnPaint(void* area, void* dc_ptr) {
  auto* dc = static_cast<gfx::CDC*>(dc_ptr);
  if (dc == nullptr) return;
  FitToArea(area);
  const int w = width_, h = height_, k = WhiteKeyWidth();
  dc->SaveDC();
  dc->SetPen(kBlack, 1);
  dc->FillSolidRect(CRect(0, 0, w, h), kWhite);
  int key = 0;
  // Seven white keys make an octave: key 7 gives 36 + 12 + 0 = 48, the next C.
  for (int x = 0; x < w; x += k, ++key) {
    dc->MoveTo(x, 0);
    dc->LineTo(x, h);
    const int note = kLowestNote + (key / 7) * 12 + kWhiteSemitone[key % 7];
    if (IsSounding(note)) dc->FillSolidRect(CRect(x, 0, x + k, h), kSounding);
  }
  const int black_w = 2 * k / 3;
  // Black keys are painted after the white ones so that they lie on top. Position 8 gives 36 + 12
  // + 1 = 49; the positions with -1 are gaps and are skipped.
  for (int position = 1;; ++position) {
    const int x = black_w + (position - 1) * k;
    if (x >= w) break;
    const int semitone = kBlackSemitone[position % 7];
    if (semitone < 0) continue;
    const int note = kLowestNote + (position / 7) * 12 + semitone;
    dc->SetBrush(IsSounding(note) ? kSounding : kBlack);
    dc->Rectangle(CRect(x, 0, x + black_w, h / 2));
  }
  // The hold switch: dark text on its own face, the accent while on.
  if (DrawAreaServices* services = GetDrawAreaServices()) services->SelectFont(area, "tty", *dc);
  // Measured after the font is selected, so the switch's face fits the letter as drawn.
  const CSize extent = dc->GetTextExtent("T");
  dc->FillSolidRect(CRect(0, 0, extent.cx, extent.cy), hold_ ? kHoldOn : kHoldOff);
  dc->SetTextColor(kHoldText);
  dc->TextOut(0, 0, "T");
  dc->RestoreDC();
}
