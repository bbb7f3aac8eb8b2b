/*
 * Implements a text label and, on top of it, a button drawn as coloured text. The label takes its
 * text from SetText, from a title notification or from its parameter, and repaints itself after
 * each change. The button turns mouse and space key into Press and Release, which write the
 * parameter and tell an optional menu mapper; the parameter's value comes back through
 * OnValueChanged as the text colour.
 */
#include "gui/controls/text_label.h"

#include "gui/controls/widget_keys.h"
#include "gui/framework/skin_font_info.h"
#include "gui/framework/skin_font_select.h"

CMyTextLabel::CMyTextLabel(const CString& text, const CRect& rect, bool transparent)
    : flags_(transparent ? kTransparent : 0), text_(text) {
  CVisualOb::SetRect(rect);
}

void CMyTextLabel::SetFlag(int bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }

void CMyTextLabel::SetText(const CString& text) {
  text_ = text;
  InvalidateOwnRect();
}

void CMyTextLabel::SetTextColor(COLORREF colour) {
  text_colour_ = colour;
  InvalidateOwnRect();
}

void CMyTextLabel::SetBkColor(COLORREF colour) {
  background_colour_ = colour;
  InvalidateOwnRect();
}

void CMyTextLabel::SetTransparent(bool on) {
  SetFlag(kTransparent, on);
  InvalidateOwnRect();
}

void CMyTextLabel::SetCentered(bool on) {
  SetFlag(kCentred, on);
  InvalidateOwnRect();
}

void CMyTextLabel::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kTitleChanged && data != nullptr) {
    // The data of a title notification is read as a CString. The notification ends here and is not
    // passed to the base class.
    SetText(*static_cast<const CString*>(data));
    return;
  }
  CPaintObject::OnNotify(from, code, data);
}

void CMyTextLabel::OnValueChanged() {
  if (GetParameter() != nullptr) SetText(GetParameter()->GetDisplayText());
}

void CMyTextLabel::Open() {
  // A colour set before opening is kept; the skin font's colour just replaces the unset marker.
  if (text_colour_ == kUnsetColour)
    text_colour_ = static_cast<COLORREF>(SkinFontOf(GetSkin(), font_category_.str()).colour);
  CPaintObject::Open();
}

CSize CMyTextLabel::GetDesiredSize() {
  // Measured on a scratch surface; an empty text has the height of a line.
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return {10, 10};
  // The font must be selected as in OnDraw, or the measured size would not fit the drawn text.
  SkinFontSelect font(GetSkin(), *dc, font_category_.str(), text_align::kDefault);
  const CSize extent = dc->GetTextExtent(text_.IsEmpty() ? std::string(" ") : text_.str());
  font.Restore(*dc);
  return extent;
}

void CMyTextLabel::OnDraw(CDC* dc) {
  dc->SaveDC();
  SkinFontSelect font(GetSkin(), *dc, font_category_.str(), text_align::kDefault);
  dc->SetTextColor(text_colour_);
  const CRect r = GetClientRect();
  if ((flags_ & kTransparent) == 0) dc->FillSolidRect(r, background_colour_);
  int align = gfx::CDC::kAlignLeft;
  // Centring wins when the right-aligned flag is set too.
  if ((flags_ & kCentred) != 0)
    align = gfx::CDC::kAlignCentre;
  else if ((flags_ & kRightAligned) != 0)
    align = gfx::CDC::kAlignRight;
  dc->DrawText(text_.str(), r, align);
  // The font is put back before RestoreDC, undoing the steps in the reverse of their order.
  font.Restore(*dc);
  dc->RestoreDC();
}

// ---- text button -----------------------------------------------------------

CMyTextButton::CMyTextButton(const CString& text, const CRect& rect, COLORREF on_colour,
                             COLORREF off_colour, control_mapper_bmc_menu* menu)
    : CMyTextLabel(text, rect, false), off_colour_(off_colour), on_colour_(on_colour), menu_(menu) {
  // The mapper learns which visual its menu opens under, since this button is not a bitmap widget.
  if (menu_ != nullptr) menu_->SetAnchor(this);
}

// The button owns its mapper, so menu_ must be null or come from new and must not be shared.
CMyTextButton::~CMyTextButton() { delete menu_; }

void CMyTextButton::OnMenuCommand(int command, int /*x*/, int /*y*/) {
  if (menu_ != nullptr) menu_->OnMenuCommand(GetViewType(), command);
}

void CMyTextButton::OnValueChanged() {
  if (GetParameter() == nullptr) return;
  // Just the colour follows the parameter. The label's version is not called, because it would
  // replace the caption with the value's text. A value of exactly 0.5 shows the off colour.
  SetTextColor(GetParameter()->GetNormalised() > 0.5f ? on_colour_ : off_colour_);
}

void CMyTextButton::Press() {
  // The condition reads as (toggle_ and value not 0) ? 0 : 1. A toggle at 0.3 goes to 0 and one at
  // 0 goes to 1, while a momentary button goes to 1 on each press.
  if (generic_parameter* p = GetParameter())
    p->SetNormalised(toggle_ && p->GetNormalised() != 0.0f ? 0.0f : 1.0f);
  if (menu_ != nullptr) menu_->OnWidgetChanged(1.0f);
}

void CMyTextButton::Release() {
  // A toggle has already changed on the press and has to keep that state when let go.
  if (toggle_) return;
  if (generic_parameter* p = GetParameter()) p->SetNormalised(0.0f);
  if (menu_ != nullptr) menu_->OnWidgetChanged(0.0f);
}

void CMyTextButton::DoLButtonDown(UINT flags, int x, int y) {
  if (!TestStyle(vstyle::kReadOnly)) {
    SetCapture();
    Press();
  }
  CMyTextLabel::DoLButtonDown(flags, x, y);
}

void CMyTextButton::DoLButtonUp(UINT flags, int x, int y) {
  // Holding the capture proves that the press began on this button. A release after a press
  // elsewhere, or on a read-only button, which takes no capture, changes nothing.
  if (GetCapture() == this) {
    ReleaseCapture();
    Release();
  }
  CMyTextLabel::DoLButtonUp(flags, x, y);
}

void CMyTextButton::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kSpace) Press();
  CMyTextLabel::DoKeyDown(key, repeat, flags);
}

void CMyTextButton::DoKeyUp(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kSpace) Release();
  CMyTextLabel::DoKeyUp(key, repeat, flags);
}
