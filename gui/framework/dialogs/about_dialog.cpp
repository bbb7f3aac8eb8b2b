/*
 * Puts one about box over a host window, covering its client area, and reuses a box that is
 * already up instead of stacking a second. Text is stored unwrapped and broken into lines only on
 * painting, because measuring needs the dialog's font selected in a device context; changing the
 * text just marks the wrapped lines stale. Mouse and key handlers finish through End(), which may
 * delete the object, so they touch no member after calling it.
 */
#include "gui/framework/dialogs/about_dialog.h"

#include <algorithm>

#include "gui/framework/dialogs/dialog_look.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/widget_keys.h"
#include "gui/framework/wnd_ob.h"

namespace {

using namespace dialog_look;

constexpr int kMargin = 10;
constexpr int kCreditHeight = 18;
constexpr int kLineGap = 2;
constexpr COLORREF kAreaColour = RGB(255, 255, 255);
constexpr COLORREF kAreaFrameColour = RGB(128, 128, 128);

// The text's lines: "\n" or "\r\n" end a line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The "<=" keeps the last, possibly empty, line: "a\n" gives "a" and "", and an empty text gives
  // one empty line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

dlg_vst_about* dlg_vst_about::Show(CVisualOb* over, const CString& text) {
  CWndOb* host = over != nullptr ? over->FindHostWndOb() : nullptr;
  if (host == nullptr) return nullptr;
  auto it = host->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (auto* open = dynamic_cast<dlg_vst_about*>(it->CurrentItem())) {
      open->SetText(text);
      return open;
    }
  auto* dialog = new dlg_vst_about(text, host->GetClientRect());
  // The dialog joins the host before it opens, since Open() asks for the focus and needs a window
  // to get it from.
  host->AddOwnedChild(dialog, true);
  dialog->Open();
  return dialog;
}

dlg_vst_about::dlg_vst_about(const CString& text, const CRect& area) : text_(text) {
  CVisualOb::SetRect(area);
  const int w = std::min(kBoxWidth, area.Width());
  const int h = std::min(kBoxHeight, area.Height());
  const CPoint c((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  // Right and bottom are built from left and top plus the full size, so an odd size loses no pixel
  // to halving: in an area from 0 to 201, w is 201, the centre 100, and the box runs from 0 to
  // 201.
  box_ = CRect(c.x - w / 2, c.y - h / 2, c.x - w / 2 + w, c.y - h / 2 + h);
}

dlg_vst_about::~dlg_vst_about() { Close(); }

void dlg_vst_about::SetText(const CString& text) {
  text_ = text;
  wrapped_ = false;
  InvalidateOwnRect();
}

CRect dlg_vst_about::TextArea() const {
  // In a box 250 high the area runs from 10 to 187, the credit line from 192 to 210 and the button
  // from 220 to 240. In a very short box std::max stops the bottom from rising above the top,
  // leaving an empty area.
  return CRect(box_.left + kMargin, box_.top + kMargin, box_.right - kMargin,
               std::max(box_.top + kMargin,
                        box_.bottom - 2 * kMargin - kButtonHeight - kCreditHeight - kMargin / 2));
}

CRect dlg_vst_about::OkButton() const {
  const int left = (box_.left + box_.right - kButtonWidth) / 2;
  return CRect(left, box_.bottom - kMargin - kButtonHeight, left + kButtonWidth,
               box_.bottom - kMargin);
}

void dlg_vst_about::End() {
  // Capture is given up while the object still exists, so the window does not keep sending the
  // mouse to a deleted dialog. Without a parent the dialog is only closed, and its creator still
  // has to delete it.
  if (GetCapture() == this) ReleaseCapture();
  Close();
  if (GetParent() != nullptr) GetParent()->DeleteChild(this);  // deletes this
}

void dlg_vst_about::Open() {
  CPaintObject::Open();
  SetFocus();  // keys go to the dialog, not the panel behind it
}

void dlg_vst_about::WrapLines(CDC& dc) {
  lines_.clear();
  const int width = TextArea().Width() - 2 * kLineGap;
  for (const std::string& line : SplitLines(text_.str())) {
    // Greedy at blanks; a word wider than the area is cut where it fills
    // a line (between UTF-8 characters).
    std::string current;
    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t blank = std::min(line.find(' ', pos), line.size());
      std::string word = line.substr(pos, blank - pos);
      // A blank at the start of a line is dropped, because an empty current line takes the next
      // word alone; repeated blanks inside a line survive as empty words.
      const std::string tried = current.empty() ? word : current + " " + word;
      if (dc.GetTextExtent(tried).cx <= width) {
        current = tried;
      } else {
        if (!current.empty()) lines_.push_back(current);
        while (dc.GetTextExtent(word).cx > width) {
          std::size_t cut = 1;
          for (std::size_t next = 1; next < word.size(); ++next) {
            // UTF-8 continuation bytes have the top bits 10, so they are passed over as cut
            // positions: in C3 A9 the byte A9 masks to 80.
            if ((static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) continue;
            if (dc.GetTextExtent(word.substr(0, next)).cx > width) break;
            cut = next;
          }
          lines_.push_back(word.substr(0, cut));
          word.erase(0, cut);
        }
        // What is left of a cut word opens the next line, so the following words can still join
        // it.
        current = word;
      }
      pos = blank + 1;
    }
    // Pushed even when empty, which keeps blank lines of the text as blank rows.
    lines_.push_back(current);
  }
  wrapped_ = true;
}

void dlg_vst_about::OnDraw(CDC* dc) {
  dc->FillSolidRect(box_, kFaceColour);
  dc->FrameRect(box_, kFrameColour);
  SkinFontSelect font(GetSkin(), *dc, kFontCategory, text_align::kDefault);
  dc->SetTextColor(kTextColour);
  // This must follow the font selection above, or the widths would be measured in another font
  // than the one drawn.
  if (!wrapped_) WrapLines(*dc);

  const CRect area = TextArea();
  dc->FillSolidRect(area, kAreaColour);
  dc->FrameRect(area, kAreaFrameColour);
  dc->SaveDC();
  // The clip lies one pixel inside the frame, so wide or half-visible lines cannot paint over it.
  // It has to be undone before the credit and button, which lie outside the area.
  dc->IntersectClipRect(CRect(area.left + 1, area.top + 1, area.right - 1, area.bottom - 1));
  const int line_height = dc->GetTextExtent("Ag").cy + kLineGap;
  int top = area.top + kLineGap;
  for (const std::string& line : lines_) {
    if (top >= area.bottom) break;
    dc->DrawText(line, CRect(area.left, top, area.right, top + line_height),
                 gfx::CDC::kAlignCentre | gfx::CDC::kVCentre);
    top += line_height;
  }
  dc->RestoreDC();

  const int credit_top = area.bottom + kMargin / 2;
  dc->DrawText(kCredit, CRect(box_.left, credit_top, box_.right, credit_top + kCreditHeight),
               gfx::CDC::kAlignCentre | gfx::CDC::kVCentre);
  const CRect ok = OkButton();
  dc->FillSolidRect(ok, pressed_ ? kPressedColour : kFaceColour);
  dc->FrameRect(ok, kFrameColour);
  dc->DrawText("OK", ok, gfx::CDC::kAlignCentre | gfx::CDC::kVCentre);
  font.Restore(*dc);
}

void dlg_vst_about::DoLButtonDown(UINT /*flags*/, int x, int y) {
  // Clicks outside the button are swallowed: the box is modal to its window.
  pressed_ = OkButton().PtInRect(CPoint(x, y));
  if (!pressed_) return;
  // With capture, the release arrives here even when the mouse has left the button, so the pressed
  // look is always cleared.
  SetCapture();
  InvalidateOwnRect();
}

void dlg_vst_about::DoLButtonUp(UINT /*flags*/, int x, int y) {
  if (GetCapture() == this) ReleaseCapture();
  // The flag is copied because it is reset before the test; a click counts only if both press and
  // release hit the button.
  const bool pressed = pressed_;
  pressed_ = false;
  InvalidateOwnRect();
  if (pressed && OkButton().PtInRect(CPoint(x, y))) End();  // deletes this
}

void dlg_vst_about::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == widget_keys::kEscape || key == widget_keys::kReturn || key == widget_keys::kSpace) {
    End();  // deletes this
    return;
  }
  CPaintObject::DoKeyDown(key, repeat, flags);
}
