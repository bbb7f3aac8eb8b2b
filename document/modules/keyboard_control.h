// Ctl_Keyboard2: the document half of "KeyBoard", a piano keyboard on the
// panel played with the mouse and the computer keyboard, with a hold mode
// that latches notes. Notes go to the DSP twin (ug_midi_keyboard) as
// notifications: code 3 starts a note, code 4 ends it; without a twin
// (engine stopped) nothing is sent and nothing changes. Its drawing area
// (the keyboard target of the editor: keys no focused widget takes reach
// it) hands its mouse and key events here in its own pixel coordinates, and
// the keyboard paints itself there: white keys, black keys, sounding keys
// in red, and the hold switch "T" in the top-left corner. Ctl_Keyboard is
// the older keyboard class, kept so old documents load. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>

#include "document/control.h"
#include "document/modules/panel_controls.h"
#include "document/panel_palette.h"
#include "document/ug.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/window.h"

class Ctl_Keyboard2 : public CUG, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_Keyboard2)
 public:
  static constexpr int kLowestNote = 36;  // the leftmost white key (C)
  static constexpr int kHoldCorner = 10;  // the top-left hold switch, pixels
  static constexpr int kDefaultWidth = 120;
  static constexpr int kDefaultHeight = 19;
  // Key flags of the mouse and key events; kKeyWasDown marks an
  // auto-repeated key down.
  enum : uint32_t {
    kShift = ui::kKeyShift,
    kControl = ui::kKeyControl,
    kKeyWasDown = ui::kKeyWasDown
  };
  // Colours (0x00BBGGRR).
  static constexpr COLORREF kWhite = 0xFFFFFF;
  static constexpr COLORREF kBlack = 0x000000;
  static constexpr COLORREF kSounding = palette::kAccent;
  static constexpr COLORREF kHoldText = palette::kPanelText;
  static constexpr COLORREF kHoldOn = palette::kAccent;  // the hold switch's face while on
  static constexpr COLORREF kHoldOff = kWhite;

  Ctl_Keyboard2() = default;
  explicit Ctl_Keyboard2(Module_Info* type) : CUG(type) {}

  // A new module's boxes fit the drawing area.
  void Init(bool loaded) override;
  // The drawing area (windowed) in the module's panel group, the title
  // above it.
  void InitVisual(CVisualOb* visual) override;
  void Serialize(CArchive& ar) override;
  bool HasPanelView() override { return true; }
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

  // hasOwnerDrawn: the drawing area's events.
  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  void OnMouseMove(void* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(void* area, unsigned flags, int x, int y) override;
  void OnKeyDown(void* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUp(void* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnPaint(void* area, void* dc) override;
  void OnDrawAreaOpened(void* area) override;
  void OnDrawAreaClosed(void* area) override;
  void GetDefaultSize(OwnerDrawSize& size) override { size = {kDefaultWidth, kDefaultHeight}; }

  bool HoldMode() const { return hold_; }
  bool IsSounding(int note) const { return note >= 0 && note < 128 && states_[note] != 0; }
  int CurrentNote() const { return current_note_; }

 private:
  void PressNote(int note);
  void EndNote(int note);
  void Repaint();
  void FitToArea(void* area);

  CRect panel_rect_{0, 0, 10, 10};
  bool hold_ = false;
  int32_t current_note_ = -1;
  uint8_t states_[128] = {};
  int width_ = kDefaultWidth;
  int height_ = kDefaultHeight;
  bool captured_ = false;
  // Keys of the drawing area held down: a second key down before the key
  // up is an auto-repeat, whether or not the window system marked it.
  std::bitset<256> keys_down_;
};

class Ctl_Keyboard : public CControl {
  DECLARE_SERIAL(Ctl_Keyboard)
 public:
  Ctl_Keyboard() { SetValueType(ControlValueType::kInt); }
  explicit Ctl_Keyboard(Module_Info* type) : CControl(type) {
    SetValueType(ControlValueType::kInt);
  }
  void OnFeaturesChanged() override {}
};
