/*
 * Draws four small controls and ties their input to a parameter. User input is written to the
 * parameter, and OnValueChanged reads it back into the control's own copy, except in the push
 * button, which shows only its pressed state. The spin control never writes the parameter itself
 * but goes through its buddy edit. The track bar stores its new position before writing, so a
 * notification caused by its own change finds nothing left to do. All browse buttons share one
 * prompt function.
 */
#include "gui/controls/widgets/native_buttons.h"

#include <algorithm>
#include <cmath>

#include "document/doc_ob.h"
#include "document/document_services.h"
#include "engine/conversion.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/widget_keys.h"

namespace {

constexpr COLORREF kFace = RGB(225, 225, 225);
constexpr COLORREF kFacePressed = RGB(204, 228, 247);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(160, 160, 160);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr COLORREF kText = RGB(0, 0, 0);
// Used for both measuring and drawing the caption, so that the desired size fits the text.
constexpr std::string_view kButtonFontCategory = "control_edit";

// A raised (or, pressed, sunken) box.
void DrawBevel(CDC* dc, const CRect& r, bool pressed) {
  dc->FillSolidRect(r, pressed ? kFacePressed : kFace);
  const COLORREF top_left = pressed ? kShadow : kLight;
  const COLORREF bottom_right = pressed ? kLight : kDark;
  // The edges are one pixel wide. The bottom and right ones are drawn last and so own the corners
  // they share with the other two.
  dc->FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), top_left);
  dc->FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), top_left);
  dc->FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), bottom_right);
  dc->FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), bottom_right);
}

void DrawArrow(CDC* dc, const CRect& r, bool up) {
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  dc->SetPen(kText);
  dc->SetBrush(kText);
  if (up)
    dc->Polygon({CPoint(cx - 3, cy + 1), CPoint(cx + 3, cy + 1), CPoint(cx, cy - 2)});
  else
    dc->Polygon({CPoint(cx - 3, cy - 1), CPoint(cx + 3, cy - 1), CPoint(cx, cy + 2)});
}

// The document services of the first visual up the tree that shows a
// document object.
DocumentServices* FindDocument(CVisualOb* visual) {
  // Starts at the visual itself. The search ends at the first document object, even if that one
  // has no document to give.
  for (CVisualOb* v = visual; v != nullptr; v = v->GetParent())
    if (CDocOb* doc_ob = v->GetDocOb()) return doc_ob->GetDocument();
  return nullptr;
}

// Having no document gives the same answer as a cancelled prompt, so the caller needs only one
// test.
bool DocumentPrompt(CVisualOb* asking, const CString& extension, CString& path) {
  DocumentServices* doc = FindDocument(asking);
  return doc != nullptr && doc->PromptForFile(true, extension, path);
}

// Never null, since SetPromptHandler puts the default back for null; the browse button therefore
// calls it without a check.
CMyBrowseButton::PromptFn g_prompt = &DocumentPrompt;

}  // namespace

// ---- push button ----------------------------------------------------------

CMyButton::CMyButton(const CString& caption, const CRect& rect, control_mapper_bmc* mapper)
    : caption_(caption), mapper_(mapper) {
  CVisualOb::SetRect(rect);
  SetStyle(kInitialStyle, true);
  // Menus and dialogs of its mapper's actions open over the button.
  if (mapper_ != nullptr) mapper_->SetAnchor(this);
}

CMyButton::~CMyButton() { delete mapper_; }

CSize CMyButton::GetDesiredSize() {
  if (caption_.IsEmpty()) return {20, 15};
  // Text can only be measured on a drawing surface, so a one-pixel image serves as one. A text of
  // 30 by 12 gives a button of 38 by 16.
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return {20, 15};
  SkinFontSelect font(GetSkin(), *dc, kButtonFontCategory, text_align::kDefault);
  const CSize text = dc->GetTextExtent(caption_.str());
  font.Restore(*dc);
  return {text.cx + 8, text.cy + 4};
}

void CMyButton::OnDraw(CDC* dc) {
  const CRect r = GetClientRect();
  DrawBevel(dc, r, pressed_);
  if (caption_.IsEmpty()) return;
  dc->SaveDC();
  SkinFontSelect font(GetSkin(), *dc, kButtonFontCategory, text_align::kDefault);
  dc->SetTextColor(kText);
  CRect text = r;
  // Moving the caption by one pixel makes it sink together with the box.
  if (pressed_) text.OffsetRect(1, 1);
  dc->DrawText(caption_.str(), text, gfx::CDC::kAlignCentre | gfx::CDC::kVCentre);
  // Undone in reverse order: first the font, then the state saved before it was selected.
  font.Restore(*dc);
  dc->RestoreDC();
}

// Every press and release ends here. The parameter is written before the mapper is told, so a
// mapper that reads the parameter finds the new value. position_ follows last: during both calls
// GetPosition still returns the previous one.
void CMyButton::Write(float value) {
  pressed_ = value != 0.0f;
  if (generic_parameter* p = GetParameter()) p->SetNormalised(value);
  if (mapper_ != nullptr) mapper_->OnWidgetChanged(value);
  position_ = value;
  InvalidateOwnRect();
}

void CMyButton::DoLButtonDown(UINT flags, int x, int y) {
  SetCapture();
  Write(1.0f);
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyButton::DoLButtonUp(UINT flags, int x, int y) {
  // Read before the base handler runs, since the capture may be gone afterwards. A release that
  // did not begin with a press on this button writes nothing.
  const bool held = GetCapture() == this;
  CPaintObject::DoLButtonUp(flags, x, y);
  if (held) Write(0.0f);
}

void CMyButton::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kSpace) Write(1.0f);
  CPaintObject::DoKeyDown(key, repeat, flags);
}

void CMyButton::DoKeyUp(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kSpace) Write(0.0f);
  CPaintObject::DoKeyUp(key, repeat, flags);
}

// ---- browse button --------------------------------------------------------

CMyBrowseButton::CMyBrowseButton(int /*unused*/) {}

// The handler is shared by all browse buttons; passing null restores the document's prompt.
void CMyBrowseButton::SetPromptHandler(PromptFn fn) {
  g_prompt = fn != nullptr ? fn : &DocumentPrompt;
}

void CMyBrowseButton::SetParameter(generic_parameter* parameter) {
  // Set ahead of the base call, so the extension is already right if that call leads to a
  // notification. A null parameter keeps the previous extension.
  if (parameter != nullptr) extension_ = parameter->GetFileExtension();
  ParamWatcher::SetParameter(parameter);
}

void CMyBrowseButton::OnValueChanged() {
  // No repaint is needed, because the button's face shows three dots and not the path.
  if (GetParameter() != nullptr) path_ = GetParameter()->GetValueText();
}

void CMyBrowseButton::Open() {
  CPaintObject::Open();
  if (GetParameter() != nullptr) path_ = GetParameter()->GetValueText();
}

void CMyBrowseButton::OnDraw(CDC* dc) {
  const CRect r = GetClientRect();
  DrawBevel(dc, r, false);
  // Three dots: "browse".
  const int cy = (r.top + r.bottom) / 2;
  for (int i = -1; i <= 1; ++i) {
    // The dots are 2 pixels wide and 4 apart: around a centre of 10 they start at 5, 9 and 13.
    const int cx = (r.left + r.right) / 2 + i * 4;
    dc->FillSolidRect(CRect(cx - 1, cy, cx + 1, cy + 2), kText);
  }
}

void CMyBrowseButton::DoLButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) {
  RequestFocusFromParent();
  // The prompt works on a copy, so cancelling leaves path_ as it was. A chosen path goes to the
  // parameter only, and path_ follows through OnValueChanged.
  CString path = path_;
  if (!g_prompt(this, extension_, path)) return;  // cancelled: nothing changes
  if (GetParameter() != nullptr) GetParameter()->SetValueText(path);
}

// ---- track bar ------------------------------------------------------------

CMySliderCtrl::CMySliderCtrl() { SetStyle(vstyle::kCentredInCell, true); }

void CMySliderCtrl::OnValueChanged() {
  if (GetParameter() == nullptr) return;
  // The track counts from the top while the value counts from the bottom, hence the subtraction. A
  // value of 0.25 gives trunc(75.5) = 75.
  const int pos =
      static_cast<int>(std::trunc(100.0f - 100.0f * GetParameter()->GetNormalised() + 0.5f));
  if (pos == pos_) return;
  pos_ = pos;
  InvalidateOwnRect();
}

void CMySliderCtrl::Open() {
  CPaintObject::Open();
  // Picks up the parameter's present value, which may have been set before the control was opened.
  OnValueChanged();
}

// Drawing and hit testing both start from this rectangle, which keeps the thumb under the mouse.
// The margin of 7 pixels above and below leaves room for half the thumb at either end.
CRect CMySliderCtrl::Channel() {
  const CRect r = GetClientRect();
  constexpr int kThumbHalf = 5;
  return CRect(r.left + 8, r.top + kThumbHalf + 2, r.left + 12, r.bottom - kThumbHalf - 2);
}

int CMySliderCtrl::PosAt(int y) {
  const CRect c = Channel();
  // The formula below divides by the height minus one, so a channel of one row or less is caught
  // here. At the desired height of 56 the channel has 42 rows, and 20 rows down gives 2000 / 41,
  // rounded to 49.
  if (c.Height() <= 1) return 0;
  return std::clamp(
      static_cast<int>(std::lrint(static_cast<double>(y - c.top) * kRangeMax / (c.Height() - 1))),
      0, kRangeMax);
}

void CMySliderCtrl::MoveTo(int pos) {
  // Callers may pass a position beyond the ends, as the keys do; the clamp here is what holds the
  // range.
  pos = std::clamp(pos, 0, kRangeMax);
  if (pos == pos_) return;
  pos_ = pos;
  InvalidateOwnRect();
  // As the reflected scroll message: the range's maximum minus the position.
  if (GetParameter() != nullptr)
    GetParameter()->SetNormalised(static_cast<float>(kRangeMax - pos_) * 0.01f);
}

void CMySliderCtrl::OnDraw(CDC* dc) {
  const CRect r = GetClientRect();
  const CRect c = Channel();
  dc->FillSolidRect(c, kLight);
  dc->FrameRect(c, kShadow);
  // Ticks every 10 on the right.
  for (int t = 0; t <= kRangeMax; t += 10) {
    const int y = c.top + (c.Height() - 1) * t / kRangeMax;
    dc->FillSolidRect(CRect(r.left + 20, y, r.left + 24, y + 1), kDark);
  }
  const int y = c.top + (c.Height() - 1) * pos_ / kRangeMax;
  // The thumb looks pressed while the control has the capture.
  DrawBevel(dc, CRect(r.left + 2, y - 4, r.left + 18, y + 5), GetCapture() == this);
}

void CMySliderCtrl::DoLButtonDown(UINT flags, int x, int y) {
  SetCapture();
  // The thumb jumps to the place clicked, and later moves set it from the mouse's height, not from
  // the distance travelled.
  MoveTo(PosAt(y));
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMySliderCtrl::DoMouseMove(UINT /*flags*/, int /*x*/, int y) {
  if (GetCapture() == this) MoveTo(PosAt(y));
}

void CMySliderCtrl::DoLButtonUp(UINT flags, int x, int y) {
  CPaintObject::DoLButtonUp(flags, x, y);
  // Losing the capture changes the look of the thumb but not its position, so MoveTo would not
  // repaint it.
  InvalidateOwnRect();
}

// Positions count from the top, so up, left and page up lower the position and raise the value.
// Keys handled here do not reach the base class.
void CMySliderCtrl::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    case widget_keys::kUp:
    case widget_keys::kLeft:
      MoveTo(pos_ - 1);
      return;
    case widget_keys::kDown:
    case widget_keys::kRight:
      MoveTo(pos_ + 1);
      return;
    case widget_keys::kPageUp:
      MoveTo(pos_ - 20);
      return;
    case widget_keys::kPageDown:
      MoveTo(pos_ + 20);
      return;
    case widget_keys::kHome:
      MoveTo(0);
      return;
    case widget_keys::kEnd:
      MoveTo(kRangeMax);
      return;
    default:
      CPaintObject::DoKeyDown(key, repeat, flags);
  }
}

// ---- spin control -----------------------------------------------------------

CMySpinButtonCtrl::CMySpinButtonCtrl() = default;

void CMySpinButtonCtrl::OnValueChanged() {
  if (GetParameter() == nullptr) return;
  // Keeps the low 16 bits as a signed number: 40000 becomes -25536 and 70000 becomes 4464. The
  // arrows do not show the number, so nothing is repainted.
  pos_ = static_cast<std::int16_t>(StringToInt(GetParameter()->GetValueText().str()) & 0xFFFF);
}

void CMySpinButtonCtrl::OnEditableChanged() {
  if (GetParameter() == nullptr) return;
  enabled_ = GetParameter()->IsEditable();
  InvalidateOwnRect();
}

void CMySpinButtonCtrl::Open() {
  if (generic_parameter* p = GetParameter()) {
    // The limits are read from the parameter only here. Without a parameter the control counts
    // from 1 to 128.
    enabled_ = p->IsEditable();
    min_ = p->GetMin();
    max_ = p->GetMax();
    OnValueChanged();
  } else {
    min_ = 1;
    max_ = 128;
    pos_ = 1;
  }
  CPaintObject::Open();
}

CSize CMySpinButtonCtrl::GetDesiredSize() {
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return {18, 20};
  SkinFontSelect font(GetSkin(), *dc, kButtonFontCategory, text_align::kDefault);
  const CSize c = dc->GetTextExtent("x");
  font.Restore(*dc);
  // The font can enlarge the control, but it never gets smaller than 18 by 20.
  return {std::max(18, static_cast<int>(c.cx)), std::max(20, static_cast<int>(c.cy))};
}

void CMySpinButtonCtrl::OnDraw(CDC* dc) {
  const CRect r = GetClientRect();
  // DoLButtonDown splits the control at the same height, so each click lands on the arrow drawn
  // there.
  const int mid = (r.top + r.bottom) / 2;
  const CRect up(r.left, r.top, r.right, mid);
  const CRect down(r.left, mid, r.right, r.bottom);
  DrawBevel(dc, up, false);
  DrawBevel(dc, down, false);
  DrawArrow(dc, up, true);
  DrawArrow(dc, down, false);
}

void CMySpinButtonCtrl::Step(int delta) {
  if (!enabled_) return;
  // The parameter's limits may come in descending order, and std::clamp requires the lower one
  // first.
  const int lo = std::min(min_, max_);
  const int hi = std::max(min_, max_);
  const int next = std::clamp(pos_ + delta, lo, hi);
  // At a limit nothing is committed: 128 plus 1 is clamped to 128 again. A position outside the
  // range jumps to the nearest limit, so 300 steps down to 128.
  if (next == pos_) return;
  // Stored before the commit, so the position is already current if the parameter reports back.
  // Without a buddy only this number changes, and the parameter is not written.
  pos_ = next;
  // The buddy shows the number, then commits it to its parameter.
  if (buddy_ != nullptr) {
    buddy_->SetInt(pos_);
    buddy_->CommitText();
  }
}

void CMySpinButtonCtrl::DoLButtonDown(UINT flags, int x, int y) {
  RequestFocusFromParent();
  const CRect r = GetClientRect();
  // The upper half counts up and the lower half down, one step for each press.
  Step(y < (r.top + r.bottom) / 2 ? 1 : -1);
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMySpinButtonCtrl::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kUp)
    Step(1);
  else if (key == widget_keys::kDown)
    Step(-1);
  else
    CPaintObject::DoKeyDown(key, repeat, flags);
}
