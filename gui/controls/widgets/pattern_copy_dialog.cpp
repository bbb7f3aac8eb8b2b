/*
 * Shows a small dialog, drawn inside its host window, that copies patterns within a sequencer.
 * Show creates it as an owned child covering the host's client area, and the constructor places
 * three number fields in a centred box. A press on a button is remembered in pressed_ and acted on
 * when released over the same button: Copy checks the fields and calls the sequencer, leaving the
 * dialog open, while End closes and deletes it. After End no member may be touched.
 */
#include "gui/controls/widgets/pattern_copy_dialog.h"

#include <charconv>

#include "document/modules/pattern_sequencer.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/framework/dialogs/dialog_look.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/widget_keys.h"
#include "gui/framework/wnd_ob.h"
#include "params/features.h"
#include "platform/win/message_sink.h"

namespace {

using namespace dialog_look;

constexpr int kBoxWidth = 180;
constexpr int kBoxHeight = 112;
constexpr int kRowHeight = 22;
constexpr int kFieldLeft = 60;
constexpr int kFieldWidth = 40;
constexpr const char* kFieldNames[] = {"From", "First", "Last"};

}  // namespace

dlg_pattern_copy* dlg_pattern_copy::Show(CVisualOb* over, CPattSeq* sequencer) {
  CWndOb* host = over != nullptr ? over->FindHostWndOb() : nullptr;
  if (host == nullptr || sequencer == nullptr) return nullptr;
  // The host owns the dialog, so the returned pointer is valid only until End or the host deletes
  // it.
  auto* dialog = new dlg_pattern_copy(sequencer, host->GetClientRect());
  host->AddOwnedChild(dialog, true);
  dialog->Open();
  return dialog;
}

dlg_pattern_copy::dlg_pattern_copy(CPattSeq* sequencer, const CRect& area) : sequencer_(sequencer) {
  CVisualOb::SetRect(area);
  const CPoint c((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  box_ =
      CRect(c.x - kBoxWidth / 2, c.y - kBoxHeight / 2, c.x + kBoxWidth / 2, c.y + kBoxHeight / 2);
  // Binding proposes the current pattern and the one after it.
  const int current = sequencer->CurrentPattern();
  // In the order From, First, Last, which the field constants index: with pattern 3 current the
  // fields show 3, 4 and 4. Copy checks the range later.
  const int proposed[] = {current, current + 1, current + 1};
  for (int f = kFrom; f <= kLast; ++f) {
    const int top = box_.top + 22 + f * kRowHeight;
    auto* edit = new CMyEdit(
        CRect(box_.left + kFieldLeft, top, box_.left + kFieldLeft + kFieldWidth, top + 18),
        datatype::kInt);
    edit->SetTabIndex(f + 1);
    edit->SetInt(proposed[f]);
    fields_[f] = edit;
    AddOwnedChild(edit, false);
  }
}

dlg_pattern_copy::~dlg_pattern_copy() {
  Close();
  DeleteOwnedChildren();
}

CRect dlg_pattern_copy::CopyButton() const {
  // Sits left of the Close button with 6 pixels between them: this one ends 12 pixels plus one
  // button width from the box's right edge, and Close starts at 6 plus that width.
  return CRect(box_.right - 2 * kButtonWidth - 12, box_.bottom - kButtonHeight - 6,
               box_.right - kButtonWidth - 12, box_.bottom - 6);
}

CRect dlg_pattern_copy::CloseButton() const {
  return CRect(box_.right - kButtonWidth - 6, box_.bottom - kButtonHeight - 6, box_.right - 6,
               box_.bottom - 6);
}

// Checks all three fields before copying, so a bad entry leaves the patterns untouched.
bool dlg_pattern_copy::Copy() {
  int values[3] = {};
  for (int f = kFrom; f <= kLast; ++f) {
    const std::string text = fields_[f]->GetText().str();
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, values[f]);
    // Requires the whole text to be one number: "3a" stops before the end, empty text gives an
    // error, and so does a number too large for an int.
    if (error != std::errc() || at != end || values[f] < kLowest || values[f] > kHighest) {
      ShowUserMessage("Please enter an integer between 0 and 32.");
      // Moves the user to the rejected field; gaining the focus selects its text, so typing
      // replaces it.
      fields_[f]->SetFocus();
      return false;
    }
  }
  sequencer_->CopyPattern(values[kFrom], values[kFirst], values[kLast]);
  return true;
}

void dlg_pattern_copy::End() {
  // Capture and open state are given up while the object still exists, as DeleteChild must come
  // last.
  if (GetCapture() == this) ReleaseCapture();
  Close();
  if (GetParent() != nullptr) GetParent()->DeleteChild(this);  // deletes this
}

void dlg_pattern_copy::Open() {
  CPaintObject::Open();
  fields_[kFrom]->SetFocus();
}

void dlg_pattern_copy::OnDraw(CDC* dc) {
  dc->FillSolidRect(box_, kFaceColour);
  dc->FrameRect(box_, kFrameColour);
  SkinFontSelect font(GetSkin(), *dc, kFontCategory, text_align::kDefault);
  dc->SetTextColor(kTextColour);
  dc->TextOut(box_.left + 6, box_.top + 3, std::string("Pattern Copy"));
  for (int f = kFrom; f <= kLast; ++f)
    dc->TextOut(box_.left + 10, box_.top + 24 + f * kRowHeight, std::string(kFieldNames[f]));
  // The position in this array is the button's number in pressed_: 0 for Copy, 1 for Close.
  const std::pair<CRect, const char*> buttons[] = {{CopyButton(), "Copy ->"},
                                                   {CloseButton(), "Close"}};
  for (int b = 0; b < 2; ++b) {
    const CRect r = buttons[b].first;
    dc->FillSolidRect(r, pressed_ == b ? kPressedColour : kFaceColour);
    dc->FrameRect(r, kFrameColour);
    const CSize extent = dc->GetTextExtent(std::string(buttons[b].second));
    dc->TextOut(r.left + (r.Width() - extent.cx) / 2, r.top + (r.Height() - extent.cy) / 2,
                std::string(buttons[b].second));
  }
  font.Restore(*dc);
}

void dlg_pattern_copy::DoLButtonDown(UINT /*flags*/, int x, int y) {
  // Clicks outside the box are swallowed: the dialog is modal to its window.
  const CPoint p(x, y);
  pressed_ = CopyButton().PtInRect(p) ? 0 : CloseButton().PtInRect(p) ? 1 : -1;
  if (pressed_ < 0) return;
  // Brings the release here even when the mouse has left the button, so pressed_ gets reset.
  SetCapture();
  InvalidateOwnRect();
}

void dlg_pattern_copy::DoLButtonUp(UINT /*flags*/, int x, int y) {
  if (GetCapture() == this) ReleaseCapture();
  // Copied and reset first, because End may delete the dialog before this method returns.
  const int pressed = pressed_;
  pressed_ = -1;
  InvalidateOwnRect();
  const CPoint p(x, y);
  // Releasing away from the pressed button cancels the click.
  if (pressed == 0 && CopyButton().PtInRect(p))
    Copy();
  else if (pressed == 1 && CloseButton().PtInRect(p))
    End();  // deletes this
}

void dlg_pattern_copy::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kEscape) {
    End();  // deletes this
    // Must not fall through to the base call, which would use the deleted object.
    return;
  }
  CPaintObject::DoKeyDown(key, repeat, flags);
}
