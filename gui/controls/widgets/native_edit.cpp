/*
 * Paints and runs an editable text field and a drop-down list, both tied to a parameter's value
 * text. In the edit, keys and mouse move caret_ and anchor_, byte offsets into text_; typing and
 * deleting go through ReplaceSelection, which marks the text modified, and OnKillFocus commits
 * text so marked. Text coming from the parameter passes through ShowText, which clears the mark.
 * OnDraw also updates the scroll offsets, which OffsetAt needs to turn a click into a text offset.
 * The list fills items_ from the parameter's enum list, and both mouse and key choices reach the
 * parameter through ChooseItem.
 */
#include "gui/controls/widgets/native_edit.h"

#include <algorithm>

#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/list_label.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/widget_keys.h"
#include "gui/framework/wnd_ob.h"
#include "platform/ui/menu.h"

namespace {

constexpr std::uint32_t kEditTextStyle = 0x10010;
constexpr std::uint32_t kEditNumberStyle = 0x10004;
constexpr COLORREF kFieldColour = RGB(255, 255, 255);
constexpr COLORREF kFieldTextColour = RGB(0, 0, 0);
constexpr COLORREF kBorderColour = RGB(122, 122, 122);
constexpr COLORREF kSelectionColour = RGB(51, 153, 255);
constexpr COLORREF kSelectedTextColour = RGB(255, 255, 255);
constexpr COLORREF kDisabledFieldColour = RGB(240, 240, 240);
constexpr int kTextMargin = 2;  // border and the edit's one-pixel margin
constexpr std::string_view kEditFontCategory = "control_edit";

// The first byte of the UTF-8 character before / after a byte offset.
int PreviousChar(const std::string& s, int i) {
  // Nothing lies before offset 0, so Backspace there finds an empty range to delete.
  if (i <= 0) return 0;
  // Continuation bytes look like 10xxxxxx, so masking with 0xC0 leaves 0x80. In "é" (C3 A9) the
  // step back from offset 2 lands on A9 and walks on to 0.
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) & 0xC0) == 0x80) --i;
  return i;
}
// The end of the text is its own successor, so a loop over this function needs its own stop at the
// end.
int NextChar(const std::string& s, int i) {
  const int n = static_cast<int>(s.size());
  if (i >= n) return n;
  ++i;
  while (i < n && (static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) & 0xC0) == 0x80) ++i;
  return i;
}

// Width of the average character of a font (the width of "x" is close
// enough for sizing fields in characters) and the line height.
// `select` selects the font into a scratch context and answers its record.
template <typename Select>
CSize AverageCharSize(Select select) {
  // One pixel is enough because the text is only measured, never drawn. Without an image a
  // character of 7 by 14 pixels is assumed.
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return {7, 14};
  SkinFontSelect font = select(*dc);
  const CSize all = dc->GetTextExtent(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");  // as Windows averages
  font.Restore(*dc);
  // Rounds the average over 52 letters: 390 pixels give 390 / 26 = 15 and (15 + 1) / 2 = 8, for an
  // exact 7.5.
  return {(all.cx / 26 + 1) / 2, all.cy};
}

}  // namespace

// ---- edit --------------------------------------------------------------------

CMyEdit::CMyEdit(int kind) : kind_(kind) {
  SetStyle(kind == datatype::kText ? kEditTextStyle : kEditNumberStyle, true);
}

CMyEdit::CMyEdit(const CRect& rect, int kind) : CMyEdit(kind) { CVisualOb::SetRect(rect); }

// Replaces the text from outside, as opposed to typing. With the focus the whole new text ends up
// selected (anchor 0, caret at the end); without it both offsets return to 0, so neither can point
// past a shorter text.
void CMyEdit::ShowText(const std::string& text) {
  text_ = text;
  caret_ = anchor_ = HasFocus() ? static_cast<int>(text_.size()) : 0;
  if (HasFocus()) anchor_ = 0;
  scroll_x_ = 0;
  // Text set by the program is not a user's edit, so leaving the field does not write it back to
  // the parameter.
  modified_ = false;
  InvalidateOwnRect();
}

void CMyEdit::SetText(const CString& text) { ShowText(text.str()); }

void CMyEdit::SetInt(int n) { ShowText(IntToString(n)); }

int CMyEdit::GetInt() const { return StringToInt(text_); }

void CMyEdit::SetReadOnly(bool on) {
  SetStyle(vstyle::kReadOnly, on);
  InvalidateOwnRect();
}

void CMyEdit::CommitText() {
  generic_parameter* p = GetParameter();
  if (p == nullptr) return;
  // The cut counts bytes, so it can fall inside a character. With 254 ASCII bytes followed by "é",
  // 255 bytes would keep only C3; the next byte, A9, is a continuation byte, so C3 is dropped as
  // well and 254 bytes are written.
  std::string text = text_.substr(0, kMaxEditCommit);
  // Never leave half a character at the cut.
  while (text.size() < text_.size() && !text.empty() &&
         (static_cast<unsigned char>(text_[text.size()]) & 0xC0) == 0x80)
    text.pop_back();
  p->SetValueText(CString(text));
}

void CMyEdit::SetParameter(generic_parameter* parameter) {
  SetStyle(vstyle::kHasToolTip, true);
  ParamWatcher::SetParameter(parameter);
  // The parameter's type replaces the kind given to the constructor, which decides the default
  // width in GetDesiredSize.
  if (parameter != nullptr) kind_ = parameter->GetDataType();
}

void CMyEdit::OnValueChanged() {
  if (GetParameter() != nullptr) ShowText(GetParameter()->GetValueText().str());
}

void CMyEdit::OnEditableChanged() {
  if (GetParameter() != nullptr) SetReadOnly(!GetParameter()->IsEditable());
}

SkinFontSelect CMyEdit::SelectEditFont(gfx::CDC& dc) {
  return SkinFontSelect(GetSkin(), dc, kEditFontCategory, text_align::kDefault);
}

CString CMyEdit::GetToolTipText() { return ParameterHint(GetParameter()); }

void CMyEdit::Open() {
  if (GetParameter() != nullptr) {
    ShowText(GetParameter()->GetValueText().str());
    OnEditableChanged();
  }
  CPaintObject::Open();
}

CSize CMyEdit::GetDesiredSize() {
  const CSize c = AverageCharSize([this](gfx::CDC& dc) { return SelectEditFont(dc); });
  // A width of -1 means none was set: text then gets 6 characters and other kinds 4. At 7 pixels a
  // character, a number field is 4 * 7 + 2 = 30 wide.
  const int n = width_chars_ != -1 ? width_chars_ : (kind_ == datatype::kText ? 6 : 4);
  return {n * c.cx + 2, c.cy};
}

// Yields at least one range, even for empty text, so callers may index the first line unchecked.
// With several lines "ab\ncd" gives (0, 2) and (3, 5), and a trailing break adds an empty last
// line. Without them the whole text is one range, breaks included.
std::vector<std::pair<int, int>> CMyEdit::Lines() const {
  std::vector<std::pair<int, int>> lines;
  int start = 0;
  if (IsMultiline()) {
    for (std::size_t nl = text_.find('\n'); nl != std::string::npos;
         nl = text_.find('\n', static_cast<std::size_t>(start))) {
      lines.emplace_back(start, static_cast<int>(nl));
      start = static_cast<int>(nl) + 1;
    }
  }
  lines.emplace_back(start, static_cast<int>(text_.size()));
  return lines;
}

int CMyEdit::OffsetAt(int x, int y) {
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return 0;
  SkinFontSelect font = SelectEditFont(*dc);
  const std::vector<std::pair<int, int>> lines = Lines();
  const int line_height = std::max(1, static_cast<int>(dc->GetTextExtent("Ag").cy));
  // Points above the first or below the last line count as that line, so a drag that leaves the
  // control still finds an offset. The one pixel taken off matches the top inset of the text in
  // OnDraw.
  const int row =
      std::clamp((y - 1 + scroll_y_) / line_height, 0, static_cast<int>(lines.size()) - 1);
  const auto [first, last] = lines[static_cast<std::size_t>(row)];
  const std::string line =
      text_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
  // Undoes the drawing offset: OnDraw starts the text at the margin minus scroll_x_.
  const int target = x - kTextMargin + scroll_x_;
  int best = 0;
  int best_distance = std::abs(target);
  // Measures each prefix and keeps the boundary nearest to the point. With boundaries at 0, 7 and
  // 14, a target of 10 picks 7; a tie stays with the earlier one. On an empty line NextChar
  // returns 0, and the test i > best ends the loop at once.
  for (int i = NextChar(line, 0); i <= static_cast<int>(line.size()) && i > best;
       i = NextChar(line, i)) {
    const int w = dc->GetTextExtent(line.substr(0, static_cast<std::size_t>(i))).cx;
    if (std::abs(target - w) < best_distance) {
      best = i;
      best_distance = std::abs(target - w);
    }
    // NextChar stays at the end of the line, so without this the loop might never finish.
    if (i == static_cast<int>(line.size())) break;
  }
  font.Restore(*dc);
  return first + best;
}

void CMyEdit::OnDraw(CDC* dc) {
  const CRect r = GetClientRect();
  const bool read_only = TestStyle(vstyle::kReadOnly);
  dc->FillSolidRect(r, read_only ? kDisabledFieldColour : kFieldColour);
  dc->FrameRect(r, kBorderColour);
  // The clip below must not outlast the text, hence the saved state; the font goes back before
  // that state is restored.
  dc->SaveDC();
  CRect inner(r.left + kTextMargin, r.top + 1, r.right - kTextMargin, r.bottom - 1);
  dc->IntersectClipRect(inner);
  SkinFontSelect font = SelectEditFont(*dc);
  const std::vector<std::pair<int, int>> lines = Lines();
  // An offset equal to a line's end still belongs to that line: in "ab\ncd" caret 2 is on the
  // first row and caret 3 on the second. LineStep uses the same rule.
  std::size_t caret_row = 0;
  while (caret_row + 1 < lines.size() && caret_ > lines[caret_row].second) ++caret_row;
  auto part = [this](int from, int to) {
    return text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  const int caret_x = dc->GetTextExtent(part(lines[caret_row].first, caret_)).cx;
  // Keep the caret in view (automatic horizontal and, with several lines,
  // vertical scrolling).
  if (caret_x - scroll_x_ > inner.Width() - 1) scroll_x_ = caret_x - inner.Width() + 1;
  // Scrolls back when the caret lies left of the view. To the right, with 36 pixels of room and
  // the caret at 50, the line above sets 50 - 36 + 1 = 15, which puts the caret on the last
  // visible column, 35.
  if (caret_x < scroll_x_) scroll_x_ = caret_x;
  // Height 0 stands for a single line: the vertical scroll then falls back to 0 and the line's
  // marks fill the whole inner height.
  const int line_height =
      lines.size() > 1 ? std::max(1, static_cast<int>(dc->GetTextExtent("Ag").cy)) : 0;
  const int caret_top = static_cast<int>(caret_row) * line_height;
  if (caret_top + line_height - scroll_y_ > inner.Height())
    scroll_y_ = caret_top + line_height - inner.Height();
  // Runs after the downward correction so that, in a box lower than one line, the top of the
  // caret's line stays visible.
  if (caret_top < scroll_y_) scroll_y_ = caret_top;
  const int x0 = inner.left - scroll_x_;
  const bool focused = HasFocus();
  const int sel_start = GetSelectionStart(), sel_end = GetSelectionEnd();
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const auto [first, last] = lines[row];
    const int y = inner.top + static_cast<int>(row) * line_height - scroll_y_;
    const int bottom = line_height > 0 ? y + line_height : inner.bottom;
    if (bottom <= inner.top || y >= inner.bottom) continue;
    dc->SetTextColor(kFieldTextColour);
    dc->TextOut(x0, y, part(first, last));
    // Cuts the selection down to this line. In "ab\ncd" with 1 to 4 selected, the first row marks
    // 1 to 2 and the second 3 to 4. Rows outside the selection get from > to.
    const int from = std::max(sel_start, first), to = std::min(sel_end, last);
    // Equality is let through so that an empty line inside the selection still shows its selected
    // break.
    if (focused && sel_start != sel_end && from <= to) {
      const int sx = x0 + dc->GetTextExtent(part(first, from)).cx;
      // A selected line break shows as a little room after the line.
      const int sw = dc->GetTextExtent(part(from, to)).cx + (sel_end > last ? 4 : 0);
      if (sw > 0) {
        // The line was already drawn in the normal colour; the selected part is covered and drawn
        // again on top.
        dc->FillSolidRect(CRect(sx, y, sx + sw, bottom), kSelectionColour);
        dc->SetTextColor(kSelectedTextColour);
        dc->TextOut(sx, y, part(from, to));
      }
    }
    if (focused && !read_only && row == caret_row)
      dc->FillSolidRect(CRect(x0 + caret_x, y, x0 + caret_x + 1, bottom), kFieldTextColour);
  }
  font.Restore(*dc);
  dc->RestoreDC();
}

void CMyEdit::SetFocus() {
  // Keeps a repeated call from selecting everything again, which would undo a caret just placed by
  // a click.
  if (HasFocus()) return;
  CPaintObject::SetFocus();
  // Gaining the focus selects the whole text.
  anchor_ = 0;
  caret_ = static_cast<int>(text_.size());
  InvalidateOwnRect();
}

void CMyEdit::OnKillFocus() {
  CPaintObject::OnKillFocus();
  if (modified_) {
    // Cleared before the commit, so that if writing the value leads back here, the text is not
    // written a second time.
    modified_ = false;
    CommitText();
  }
  modified_ = false;
  // Drops the selection but keeps the caret's place.
  anchor_ = caret_;
  InvalidateOwnRect();
}

// The click that brings the focus does not place the caret, because SetFocus selects the whole
// text. Only a click in a field that already has the focus sets both offsets and captures the
// mouse for dragging.
void CMyEdit::DoLButtonDown(UINT flags, int x, int y) {
  if (HasFocus()) {
    caret_ = anchor_ = OffsetAt(x, y);
    SetCapture();
    LastMousePoint() = {x, y};
    InvalidateOwnRect();
  }
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyEdit::DoMouseMove(UINT /*flags*/, int x, int y) {
  if (GetCapture() != this) return;
  const int at = OffsetAt(x, y);
  if (at == caret_) return;
  // Only the caret moves; the anchor stays where the button went down, and the range between them
  // is the selection.
  caret_ = at;
  InvalidateOwnRect();
}

void CMyEdit::DoLButtonUp(UINT flags, int x, int y) { CPaintObject::DoLButtonUp(flags, x, y); }

// With an empty selection this inserts, and with an empty string it deletes. It does not look at
// the read-only style, so callers check that first.
void CMyEdit::ReplaceSelection(const std::string& with) {
  const int start = GetSelectionStart();
  text_.replace(static_cast<std::size_t>(start),
                static_cast<std::size_t>(GetSelectionEnd() - start), with);
  caret_ = anchor_ = start + static_cast<int>(with.size());
  modified_ = true;
  InvalidateOwnRect();
}

int CMyEdit::LineStep(int direction) const {
  const std::vector<std::pair<int, int>> lines = Lines();
  int row = 0;
  while (row + 1 < static_cast<int>(lines.size()) && caret_ > lines[row].second) ++row;
  const int target = row + direction;
  if (target < 0 || target >= static_cast<int>(lines.size())) return caret_;
  // The same character column, or the end of a shorter line.
  int column = 0;
  // Columns count characters, not bytes or pixels. In "abcd\nef", Down from offset 4 wants column
  // 4 but stops at 7, the end of the second line; Up from there gives column 2, as the earlier
  // column is not remembered.
  for (int at = lines[row].first; at < caret_; at = NextChar(text_, at)) ++column;
  int at = lines[target].first;
  for (; column > 0 && at < lines[target].second; --column) at = NextChar(text_, at);
  return at;
}

void CMyEdit::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool read_only = TestStyle(vstyle::kReadOnly);
  const int n = static_cast<int>(text_.size());
  switch (key) {
    case widget_keys::kLeft:
      // A selection collapses to its near edge instead of moving the caret: with 0 to 3 selected,
      // Left goes to 0 and Right to 3.
      caret_ = anchor_ = GetSelectionStart() != GetSelectionEnd() ? GetSelectionStart()
                                                                  : PreviousChar(text_, caret_);
      break;
    case widget_keys::kRight:
      caret_ = anchor_ =
          GetSelectionStart() != GetSelectionEnd() ? GetSelectionEnd() : NextChar(text_, caret_);
      break;
    case widget_keys::kUp:
    case widget_keys::kDown:
      // A single line has no use for these keys, so they go on to the base class.
      if (!IsMultiline()) {
        CPaintObject::DoKeyDown(key, repeat, flags);
        return;
      }
      caret_ = anchor_ = LineStep(key == widget_keys::kUp ? -1 : 1);
      break;
    case widget_keys::kHome:
      caret_ = anchor_ = 0;
      break;
    case widget_keys::kEnd:
      caret_ = anchor_ = n;
      break;
    case widget_keys::kBackspace:
      if (read_only) break;
      // Without a selection the character before the caret is selected first, so one path deletes
      // both. Delete does the same with the character after it.
      if (GetSelectionStart() == GetSelectionEnd()) anchor_ = PreviousChar(text_, caret_);
      ReplaceSelection("");
      break;
    case widget_keys::kDelete:
      if (read_only) break;
      if (GetSelectionStart() == GetSelectionEnd()) anchor_ = NextChar(text_, caret_);
      ReplaceSelection("");
      break;
    default:
      CPaintObject::DoKeyDown(key, repeat, flags);
      return;
  }
  InvalidateOwnRect();
}

void CMyEdit::DoChar(UINT key, UINT repeat, UINT flags) {
  // The visual tree sees every character first; Enter and Tab move on.
  CPaintObject::DoChar(key, repeat, flags);
  if (key == widget_keys::kReturn || key == widget_keys::kTab) return;
  // Control codes are not text; deleting is handled in DoKeyDown.
  if (key < 0x20 || TestStyle(vstyle::kReadOnly)) return;
  std::string utf8;
  // Encodes the code point as UTF-8, the form text_ is kept in. 0xE9 becomes C3 A9 and 0x20AC
  // becomes E2 82 AC; codes from 0x10000 up are ignored.
  if (key < 0x80) {
    utf8.push_back(static_cast<char>(key));
  } else if (key < 0x800) {
    utf8.push_back(static_cast<char>(0xC0 | (key >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (key & 0x3F)));
  } else if (key < 0x10000) {
    utf8.push_back(static_cast<char>(0xE0 | (key >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((key >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (key & 0x3F)));
  } else {
    return;
  }
  ReplaceSelection(utf8);
}

// ---- drop-down list ------------------------------------------------------------

CMyCombobox::CMyCombobox(const CRect& rect) {
  CVisualOb::SetRect(rect);
  SetStyle(kEditTextStyle, true);
}

// The popup's callback holds a pointer to this object, so the popup must be cancelled before the
// object goes.
CMyCombobox::~CMyCombobox() { CloseDropDown(); }

SkinFontSelect CMyCombobox::SelectEditFont(gfx::CDC& dc) {
  return SkinFontSelect(GetSkin(), dc, kEditFontCategory, text_align::kDefault);
}

void CMyCombobox::Fill() {
  items_.clear();
  if (GetParameter() != nullptr) FillFromList(GetParameter()->GetEnumList().str());
}

void CMyCombobox::WriteChoice(int value) {
  if (GetParameter() != nullptr) GetParameter()->SetValueText(CString(IntToString(value)));
}

void CMyCombobox::FillFromList(const std::string& list) {
  items_.clear();
  EnumListCursor it(list);
  for (bool more = it.First(); more; more = it.Next()) {
    std::string name = ListLabel(it.GetName());
    // Entries that come from a range are shown as their number instead of a label.
    if (it.IsRange()) name = IntToString(it.GetValue());
    items_.push_back({name, it.GetValue()});
    if (items_.size() >= 100000) break;  // a range as long as a damaged list may claim
  }
}

// Shows the first entry with this value, or the first entry of all when none has it; -1 only when
// the list is empty. Nothing is written to the parameter.
void CMyCombobox::SelectValue(int value) {
  int index = items_.empty() ? -1 : 0;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].value == value) {
      index = static_cast<int>(i);
      break;
    }
  if (index == selected_) return;
  selected_ = index;
  InvalidateOwnRect();
}

void CMyCombobox::ChooseItem(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Set before the write, so that if the parameter answers through OnValueChanged the box already
  // shows the choice.
  selected_ = index;
  InvalidateOwnRect();
  WriteChoice(items_[static_cast<std::size_t>(index)].value);
}

void CMyCombobox::OnValueChanged() {
  if (GetParameter() == nullptr) return;
  if (items_.empty()) Fill();
  SelectValue(StringToInt(GetParameter()->GetValueText().str()));
}

void CMyCombobox::OnListChanged() {
  if (GetParameter() == nullptr) return;
  // Carries the shown value, not its index, over to the new list: value 2 at index 2 of 0, 1, 2
  // moves to index 1 when the list becomes 1, 2.
  const int value = selected_ >= 0 && selected_ < GetCount()
                        ? items_[static_cast<std::size_t>(selected_)].value
                        : StringToInt(GetParameter()->GetValueText().str());
  Fill();
  // Makes SelectValue see a change and redraw, even when the index stays the same but the entry's
  // text differs.
  selected_ = -1;
  SelectValue(value);
}

CString CMyCombobox::GetToolTipText() { return ParameterHint(GetParameter()); }

void CMyCombobox::Open() {
  Fill();
  selected_ = -1;
  if (GetParameter() != nullptr) SelectValue(StringToInt(GetParameter()->GetValueText().str()));
  SetStyle(vstyle::kHasToolTip, true);
  CPaintObject::Open();
}

void CMyCombobox::Close() {
  CloseDropDown();
  CPaintObject::Close();
}

CSize CMyCombobox::GetDesiredSize() {
  const CSize c = AverageCharSize([this](gfx::CDC& dc) { return SelectEditFont(dc); });
  constexpr int kEdgeHeight = 2;  // the system's edge height
  return {width_chars_ * c.cx, c.cy + 4 * kEdgeHeight};
}

void CMyCombobox::OnDraw(CDC* dc) {
  const CRect r = GetClientRect();
  dc->FillSolidRect(r, kFieldColour);
  dc->FrameRect(r, kBorderColour);
  // The drop button with its arrow.
  const int bw = std::min(r.Width(), std::max(9, r.Height() - 2));
  const CRect button(r.right - bw, r.top + 1, r.right - 1, r.bottom - 1);
  dc->FillSolidRect(button, RGB(225, 225, 225));
  const int cx = (button.left + button.right) / 2;
  const int cy = (button.top + button.bottom) / 2;
  dc->SetPen(RGB(0, 0, 0));
  dc->SetBrush(RGB(0, 0, 0));
  dc->Polygon({CPoint(cx - 3, cy - 1), CPoint(cx + 3, cy - 1), CPoint(cx, cy + 2)});
  // Without a valid selection only the empty box and its button are drawn.
  if (selected_ < 0 || selected_ >= GetCount()) return;
  dc->SaveDC();
  CRect text_area(r.left + kTextMargin, r.top + 1, button.left - 1, r.bottom - 1);
  const bool focused = GetFocusObject() == this;
  if (focused) dc->FillSolidRect(text_area, kSelectionColour);
  dc->IntersectClipRect(text_area);
  SkinFontSelect font = SelectEditFont(*dc);
  dc->SetTextColor(focused ? kSelectedTextColour : kFieldTextColour);
  dc->DrawText(items_[static_cast<std::size_t>(selected_)].name, text_area, gfx::CDC::kVCentre);
  font.Restore(*dc);
  dc->RestoreDC();
}

bool CMyCombobox::IsDropped() const { return ui::IsPopupMenuShownFor(this); }

void CMyCombobox::OpenDropDown() {
  if (FindHostWndOb() == nullptr || IsDropped() || items_.empty()) return;
  // One item per entry (its index + 1: 0 chooses nothing), the shown one
  // ticked and lit, at least as wide as the box, below it or, without room
  // there, above it.
  CMenu menu;
  for (std::size_t i = 0; i < items_.size(); ++i)
    menu.AppendItem(static_cast<int>(i) + 1, items_[i].name, static_cast<int>(i) == selected_);
  const CRect mine = GetClientRect();
  menu.SetHighlight(selected_);
  menu.SetMinWidth(mine.Width());
  menu.SetAnchorHeight(mine.Height());
  // The callback runs once the popup answers, possibly long after this call returns. It relies on
  // this object still existing, which is why Close and the destructor cancel the popup.
  ui::ShowPopupMenu(menu, ClientToScreen(CPoint(0, mine.Height())), this, [this](int chosen) {
    InvalidateOwnRect();
    if (chosen > 0) ChooseItem(chosen - 1);
  });
}

void CMyCombobox::CloseDropDown() { ui::CancelPopupMenu(this); }

void CMyCombobox::DoLButtonDown(UINT flags, int x, int y) {
  CPaintObject::DoLButtonDown(flags, x, y);  // takes the focus
  // A read-only box still takes the focus but does not drop its list.
  if (!TestStyle(vstyle::kReadOnly)) OpenDropDown();
}

void CMyCombobox::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  // The arrows choose the neighbouring entry at once (the dropped list
  // takes the keys itself).
  if (key == widget_keys::kUp || key == widget_keys::kLeft) {
    if (selected_ > 0) ChooseItem(selected_ - 1);
    return;
  }
  if (key == widget_keys::kDown || key == widget_keys::kRight) {
    if (selected_ + 1 < GetCount()) ChooseItem(selected_ + 1);
    return;
  }
  CPaintObject::DoKeyDown(key, repeat, flags);
}

void CMyCombobox::DoChar(UINT key, UINT repeat, UINT flags) {
  CPaintObject::DoChar(key, repeat, flags);
}
