/*
 * Draws a line of text in a skin font, and builds a button on top of it. Parameter changes arrive
 * through OnValueChanged, which turns them into text for a label and into a text colour for a
 * button. Mouse and space key both go through Press and Release, which write the parameter and
 * tell the menu mapper; neither touches lit_, which only OnValueChanged sets.
 */
#include "gui/controls/widgets/text_label.h"

#include <string>
#include <string_view>

#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/widget_keys.h"

namespace {
// Strips spaces only, not tabs; a text of nothing but spaces becomes empty. The result is a view
// into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
}  // namespace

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

// For a title change, data must point to a CString; a null one goes on to the base class.
void CMyTextLabel::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kTitleChanged && data != nullptr) {
    SetText(*static_cast<const CString*>(data));
    return;
  }
  CPaintObject::OnNotify(from, code, data);
}

void CMyTextLabel::OnValueChanged() {
  if (GetParameter() != nullptr) SetText(GetParameter()->GetDisplayText());
}

void CMyTextLabel::Open() {
  // A colour set before opening wins over the skin's. Once taken, the skin's colour counts as set,
  // so a later opening keeps it unless it is itself kUnsetColour.
  if (text_colour_ == kUnsetColour)
    text_colour_ = static_cast<COLORREF>(SkinFontOf(GetSkin(), font_category_.str()).colour);
  CPaintObject::Open();
}

CSize CMyTextLabel::GetDesiredSize() {
  // Measured on a scratch surface; an empty text has the height of a line.
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return {10, 10};
  SkinFontSelect font(GetSkin(), *dc, font_category_.str(), text_align::kDefault);
  const CSize extent = dc->GetTextExtent(text_.IsEmpty() ? std::string(" ") : text_.str());
  font.Restore(*dc);
  return extent;
}

void CMyTextLabel::OnDraw(CDC* dc) {
  dc->SaveDC();
  SkinFontSelect font(GetSkin(), *dc, font_category_.str(), text_align::kDefault);
  // Set after the font is selected, so that the label's own colour is the one in force for the
  // text.
  dc->SetTextColor(text_colour_);
  const CRect r = GetClientRect();
  if ((flags_ & kTransparent) == 0) dc->FillSolidRect(r, background_colour_);
  int align = gfx::CDC::kAlignLeft;
  // Centred wins when both alignment bits are set.
  if ((flags_ & kCentred) != 0)
    align = gfx::CDC::kAlignCentre;
  else if ((flags_ & kRightAligned) != 0)
    align = gfx::CDC::kAlignRight;
  dc->DrawText(text_.str(), r, align);
  font.Restore(*dc);
  dc->RestoreDC();
}

// ---- text button -----------------------------------------------------------

CMyTextButton::CMyTextButton(const CString& text, const CRect& rect, COLORREF on_colour,
                             COLORREF off_colour, control_mapper_bmc_menu* menu)
    : CMyTextLabel(text, rect, false), off_colour_(off_colour), on_colour_(on_colour), menu_(menu) {
  if (menu_ != nullptr) menu_->SetAnchor(this);
}

// The button owns the mapper it was given; deleting null is harmless.
CMyTextButton::~CMyTextButton() { delete menu_; }

void CMyTextButton::OnMenuCommand(int command, int /*x*/, int /*y*/) {
  if (menu_ != nullptr) menu_->OnMenuCommand(GetViewType(), command);
}

void CMyTextButton::OnValueChanged() {
  if (GetParameter() == nullptr) return;
  lit_ = GetParameter()->GetNormalised() > 0.5f;
  SetTextColor(lit_ ? on_colour_ : off_colour_);
}

void CMyTextButton::SetFramed(bool framed) {
  framed_ = framed;
  InvalidateOwnRect();
}

CSize CMyTextButton::GetDesiredSize() {
  if (!framed_) return CMyTextLabel::GetDesiredSize();
  // The base class measures text_, so the trimmed text stands in for it during the call and the
  // full text is put back afterwards. The extra 2 is one pixel of border on each side: a 40 by 12
  // text gives 54 by 18.
  const CString full = text_;
  const std::string_view shown = TrimBlanks(full.view());
  text_ = CString(std::string(shown));
  CSize size = CMyTextLabel::GetDesiredSize();
  text_ = full;
  return {size.cx + 2 * kFramePadX + 2, size.cy + 2 * kFramePadY + 2};
}

void CMyTextButton::OnDraw(CDC* dc) {
  if (!framed_) {
    CMyTextLabel::OnDraw(dc);
    return;
  }
  dc->SaveDC();
  SkinFontSelect font(GetSkin(), *dc, font_category_.str(), text_align::kDefault);
  const CRect r = GetClientRect();
  // The held face hides the lit face while the button is down.
  dc->FillSolidRect(r, held_ ? kHeldFace : lit_ ? kLitFace : background_colour_);
  dc->FrameRect(r, kFrameColour);
  dc->SetTextColor(text_colour_);
  dc->DrawText(std::string(TrimBlanks(text_.view())), r,
               gfx::CDC::kAlignCentre | gfx::CDC::kVCentre);
  font.Restore(*dc);
  dc->RestoreDC();
}

void CMyTextButton::Press() {
  // A toggle flips between 0 and 1, any value other than 0 counting as on; a plain button writes 1
  // and leaves the 0 to Release.
  held_ = true;
  if (framed_) InvalidateOwnRect();
  if (generic_parameter* p = GetParameter())
    p->SetNormalised(toggle_ && p->GetNormalised() != 0.0f ? 0.0f : 1.0f);
  if (menu_ != nullptr) menu_->OnWidgetChanged(1.0f);
}

void CMyTextButton::Release() {
  held_ = false;
  if (framed_) InvalidateOwnRect();
  // A toggle keeps the value Press gave it, and its mapper hears nothing of the release.
  if (toggle_) return;
  if (generic_parameter* p = GetParameter()) p->SetNormalised(0.0f);
  if (menu_ != nullptr) menu_->OnWidgetChanged(0.0f);
}

void CMyTextButton::DoLButtonDown(UINT flags, int x, int y) {
  if (!TestStyle(vstyle::kReadOnly)) {
    // The capture brings the button-up here even when the pointer has left the button. A read-only
    // button takes none, so DoLButtonUp then skips Release.
    SetCapture();
    Press();
  }
  CMyTextLabel::DoLButtonDown(flags, x, y);
}

void CMyTextButton::DoLButtonUp(UINT flags, int x, int y) {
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
