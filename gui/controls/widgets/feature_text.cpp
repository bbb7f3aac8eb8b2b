/*
 * Shows text and list features as painted labels and swaps in a real editor or drop-down list for
 * the time of an edit. A press takes the capture; the release finds the nearest container view,
 * creates the editor there over the label's rectangle, attaches it to the label's own variables
 * and opens it. A change made in the editor therefore reaches the label as a notification and
 * needs no copying back. The temporary editor lives until it loses the focus, so it must be
 * attached, opened and focused in that order.
 */
#include "gui/controls/widgets/feature_text.h"

#include <vector>

#include "document/doc_ob.h"
#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "gui/framework/container_view.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/widget_keys.h"
#include "params/feature_rows.h"
#include "params/generic_parameter.h"

namespace {

constexpr std::uint32_t kEdit2Style = 0x10010;
constexpr std::uint32_t kComboBox2Style = 0x10800;
constexpr std::uint32_t kTextLabel2Style = 0x9B0;
constexpr std::uint32_t kListEntryStyle = 0x830;
constexpr int kLabelInset = 3;
const char* const kSizeSample = "8888.8";

// Selects the skin font of a "Style" index in the skin `visual` shows.
SkinFontSelect SelectFontByIndex(CVisualOb* visual, gfx::CDC& dc, int index) {
  return SkinFontSelect(visual->GetSkin(), dc, index, text_align::kDefault);
}

// Splits a text into the lines that fit `width`, breaking at blanks (a
// word longer than a line stays whole) and at line feeds.
std::vector<std::string> WrapText(gfx::CDC& dc, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The test includes the end position, so an empty text gives one empty line and a trailing line
  // feed adds one: "a\n" becomes "a" and "".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line;
    std::size_t pos = start;
    while (pos < end) {
      std::size_t blank = text.find(' ', pos);
      // The search can run past the line feed into the next paragraph, so the word is cut at the
      // end of this one.
      if (blank == std::string::npos || blank > end) blank = end;
      const std::string word = text.substr(pos, blank - pos);
      // Blanks at the start of a paragraph are dropped, because an empty line takes the next word
      // without one; runs of blanks inside a line are kept.
      const std::string candidate = line.empty() ? word : line + " " + word;
      // A word is measured together with the line it would join. If "ab cd" fits and "ab cd ef"
      // does not, the result is "ab cd" and "ef". An empty line accepts its word unmeasured, which
      // keeps overlong words whole.
      if (!line.empty() && dc.GetTextExtent(candidate).cx > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      pos = blank + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ---- in-place edit ---------------------------------------------------------------

CMyEdit2::CMyEdit2() : CMyEdit(datatype::kText) { SetStyle(kEdit2Style, true); }

// multiline_ has no row here; a label that opens the editor attaches it directly.
bool CMyEdit2::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Text", datatype::kText, "", FeatureControl<&CMyEdit2::text_>},
      {"Style", datatype::kEnum, GetFontCategoryList(), FeatureControl<&CMyEdit2::style_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

SkinFontSelect CMyEdit2::SelectEditFont(gfx::CDC& dc) {
  return SelectFontByIndex(this, dc, style_.GetValue());
}

// Replacing the shown text is reserved for the text feature itself, so a change of style or line
// mode does not disturb what is being typed.
void CMyEdit2::OnControlValueChanged(generic_control* control) {
  if (control == &text_)
    ShowText(text_.GetValue().str());
  else
    InvalidateOwnRect();
}

void CMyEdit2::Open() {
  ShowText(text_.GetValue().str());
  CMyEdit::Open();
}

void CMyEdit2::OnKillFocus() {
  CPaintObject::OnKillFocus();
  if (IsModified()) {
    // Cleared before the write, so that a focus change caused by SetValue does not commit the text
    // a second time.
    ClearModified();
    // The limit counts bytes, while a UTF-8 character may take several. If the first byte cut off
    // is a continuation byte, the loop removes bytes until the cut lies before a whole character:
    // "abcé" cut at 4 bytes becomes "abc".
    std::string text = RawText().substr(0, kMaxEditCommit);
    // Never leave half a character at the cut.
    while (text.size() < RawText().size() && !text.empty() &&
           (static_cast<unsigned char>(RawText()[text.size()]) & 0xC0) == 0x80)
      text.pop_back();
    text_.SetValue(CString(text));
  }
  InvalidateOwnRect();
  // This has to stay the last statement, because no member may be touched after it.
  if (temporary_ && GetParent() != nullptr) GetParent()->DeleteChild(this);  // deletes this
}

void CMyEdit2::DoChar(UINT key, UINT repeat, UINT flags) {
  // A multiline editor keeps Enter for itself.
  if (key == widget_keys::kReturn && multiline_.GetValue() && !TestStyle(vstyle::kReadOnly)) {
    // The line feed goes in at the selection and the base class does not see the key. Read-only or
    // single-line editors pass Enter on.
    ReplaceSelection("\n");
    return;
  }
  CMyEdit::DoChar(key, repeat, flags);
}

// ---- in-place drop-down list ------------------------------------------------------

CMyComboBox2::CMyComboBox2() : CMyCombobox(CRect()) {
  SetStyle(vstyle::kFillColumn, false);
  SetStyle(kComboBox2Style, true);
}

bool CMyComboBox2::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"List", datatype::kEnum, "", FeatureControl<&CMyComboBox2::list_>},
      {"Style", datatype::kEnum, GetFontCategoryList(), FeatureControl<&CMyComboBox2::style_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

SkinFontSelect CMyComboBox2::SelectEditFont(gfx::CDC& dc) {
  return SelectFontByIndex(this, dc, style_.GetValue());
}

// The entries come from the metadata of the attached variable, so list_ needs a variable before
// this runs.
void CMyComboBox2::Fill() { FillFromList(list_.Var()->GetMetaData()->list); }

void CMyComboBox2::WriteChoice(int value) {
  // Writing may move the focus; the box must outlive its own choice.
  const bool temporary = temporary_;
  // A focus loss during SetValue reaches OnKillFocus, which deletes a temporary box. With the flag
  // down the box survives, and the line that restores the flag still has an object to write to.
  temporary_ = false;
  list_.SetValue(static_cast<short>(value));
  temporary_ = temporary;
}

void CMyComboBox2::OnControlValueChanged(generic_control* control) {
  if (control == &list_)
    SelectValue(list_.GetValue());
  else
    InvalidateOwnRect();
}

void CMyComboBox2::OnControlAttached(generic_control* control) {
  // The entries change with the variable, so they are read again on each attach. This also puts
  // them in place before Open selects the current one.
  if (control == &list_) Fill();
}

void CMyComboBox2::Open() {
  CMyCombobox::Open();
  SelectValue(list_.GetValue());
}

void CMyComboBox2::OnKillFocus() {
  // The list is closed while the box still exists; the deletion below comes last for the same
  // reason as in CMyEdit2.
  CloseDropDown();
  CPaintObject::OnKillFocus();
  if (temporary_ && GetParent() != nullptr) GetParent()->DeleteChild(this);  // deletes this
}

void CMyComboBox2::DoLButtonDown(UINT flags, int x, int y) {
  // The box needs the focus to lose it later: closing the list and removing a temporary box both
  // hang on OnKillFocus.
  RequestFocusFromParent();
  CMyCombobox::DoLButtonDown(flags, x, y);
}

// ---- text label -------------------------------------------------------------------

CMyTextLabel2::CMyTextLabel2() { SetStyle(kTextLabel2Style, true); }

bool CMyTextLabel2::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Text", datatype::kText, "", FeatureControl<&CMyTextLabel2::text_>},
      {"Style", datatype::kEnum, GetFontCategoryList(), FeatureControl<&CMyTextLabel2::style_>},
      {"Mode", datatype::kEnum, "Normal,Read-Only", FeatureControl<&CMyTextLabel2::mode_>},
      {"Multiline", datatype::kBool, "", FeatureControl<&CMyTextLabel2::multiline_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void CMyTextLabel2::OnControlValueChanged(generic_control* /*control*/) { InvalidateOwnRect(); }

SkinFontSelect CMyTextLabel2::SelectStyleFont(gfx::CDC& dc) {
  return SelectFontByIndex(this, dc, style_.GetValue());
}

CSize CMyTextLabel2::ExtentOfSample() {
  // Measuring needs a device context and none is passed in for layout, so a one-pixel image
  // supplies it. The size comes from a fixed sample in the current font, so it does not vary with
  // the text. If no image can be made, 40 by 14 stands in.
  auto dc = gfx::CDC::CreateImage(1, 1);
  if (dc == nullptr) return {40, 14};
  SkinFontSelect font = SelectStyleFont(*dc);
  const CSize extent = dc->GetTextExtent(kSizeSample);
  font.Restore(*dc);
  return extent;
}

CSize CMyTextLabel2::GetDesiredSize() {
  // On a panel the label asks for next to nothing, so its size there is not held up by the font.
  if (GetViewType() == kPanelView) return {4, 4};
  return ExtentOfSample();
}

void CMyTextLabel2::DrawLabelText(CDC* dc, const std::string& text) {
  // Brackets the text colour and the clip region set below, so that neither leaks into what is
  // painted next.
  dc->SaveDC();
  SkinFontSelect select = SelectStyleFont(*dc);
  const SkinFontInfo& font = select.Info();
  dc->SetTextColor(static_cast<COLORREF>(font.colour));
  CRect r = GetClientRect();
  r = CRect(r.left + kLabelInset, r.top + kLabelInset, r.right - kLabelInset,
            r.bottom - kLabelInset);
  // A negative background means the style has none, and what lies behind the label stays visible.
  if (font.background >= 0) dc->FillSolidRect(r, static_cast<COLORREF>(font.background));
  int align = gfx::CDC::kAlignLeft;
  // Centring wins when a style sets both alignment flags.
  if ((font.flags & skin_font::kCentred) != 0)
    align = gfx::CDC::kAlignCentre;
  else if ((font.flags & skin_font::kRightAligned) != 0)
    align = gfx::CDC::kAlignRight;
  if (multiline_.GetValue()) {
    // The last line may start inside the rectangle and end below it; the clip cuts it off there.
    dc->IntersectClipRect(r);
    // One sample with a tall and a descending letter sets the pitch, so empty lines take the same
    // height. With 14-pixel lines between 3 and 37, lines start at 3, 17 and 31, and the loop
    // stops at 45.
    const int line_height = dc->GetTextExtent("Ag").cy;
    int y = r.top;
    for (const std::string& line : WrapText(*dc, text, r.Width())) {
      if (y >= r.bottom) break;
      dc->DrawText(line, CRect(r.left, y, r.right, r.bottom), align);
      y += line_height;
    }
  } else {
    // One line: line feeds show as blanks.
    std::string line = text;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    dc->DrawText(line, r, align);
  }
  // The font is put back before the saved state, in the reverse order of the setup.
  select.Restore(*dc);
  dc->RestoreDC();
}

void CMyTextLabel2::OnDraw(CDC* dc) { DrawLabelText(dc, text_.GetValue().str()); }

CVisualOb* CMyTextLabel2::FindEditorParent(CRect& rect) {
  // The direct parent is the fallback when no ancestor is a container view. With no parent the
  // result is null and rect stays as it was, so callers test the result first.
  CVisualOb* view = GetParent();
  for (CVisualOb* p = GetParent(); p != nullptr; p = p->GetParent())
    if (dynamic_cast<CMyView_base*>(p) != nullptr) {
      view = p;
      break;
    }
  if (view == nullptr) return nullptr;
  const CRect mine = GetClientRect();
  const CPoint top_left = MapPointTo(view, mine.TopLeft());
  rect = CRect(top_left.x, top_left.y, top_left.x + mine.Width(), top_left.y + mine.Height());
  return view;
}

void CMyTextLabel2::DoLButtonDown(UINT flags, int x, int y) {
  // The capture doubles as the permission to edit: DoLButtonUp opens an editor only if it finds
  // it, so a read-only label is refused here.
  if (!TestStyle(vstyle::kReadOnly) && mode_.GetValue() == kModeNormal) SetCapture();
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyTextLabel2::DoLButtonUp(UINT flags, int x, int y) {
  if (GetCapture() != this) {
    CPaintObject::DoLButtonUp(flags, x, y);
    return;
  }
  ReleaseCapture();
  CRect rect;
  CVisualOb* view = FindEditorParent(rect);
  if (view == nullptr) return;
  auto* editor = new CMyEdit2();
  // Marks the editor to delete itself through its parent when the focus leaves, so no pointer to
  // it is kept here.
  editor->SetTemporary(true);
  editor->SetRect(rect);
  // Both controls now share one variable, so the editor's commit is the label's new text. This
  // precedes Open, which shows the attached text.
  editor->text_.Attach(text_.Var());
  editor->style_.Attach(style_.Var());
  editor->multiline_.Attach(multiline_.Var());
  view->AddOwnedChild(editor, true);
  editor->Open();
  // Focus comes last and is essential: without it the editor would get no focus loss, and so
  // neither commit its text nor go away.
  editor->RequestFocusFromParent();
}

// ---- fixed-size label ---------------------------------------------------------------

CMyTextLabel3::CMyTextLabel3() { SetStyle(vstyle::kFillRow, false); }

CSize CMyTextLabel3::GetDesiredSize() {
  const CSize s = ExtentOfSample();
  // Adds the 3-pixel inset of DrawLabelText on both sides, so a 40 by 14 sample asks for 46 by 20
  // and fits unclipped.
  return {s.cx + 6, s.cy + 6};
}

// ---- list entry ----------------------------------------------------------------------

CMyListEntry::CMyListEntry() { SetStyle(kListEntryStyle | vstyle::kFillRow, true); }

// The list takes the place of the text. The inherited text_, mode_ and multiline_ have no rows, so
// they are not offered as features of an entry.
bool CMyListEntry::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"List", datatype::kEnum, "", FeatureControl<&CMyListEntry::list_>},
      {"Style", datatype::kEnum, GetFontCategoryList(), FeatureControl<&CMyListEntry::style_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void CMyListEntry::OnControlValueChanged(generic_control* control) {
  CMyTextLabel2::OnControlValueChanged(control);
}

std::string CMyListEntry::GetShownText() {
  // The text is looked up at each call rather than stored, so a repaint after a change of list_ is
  // enough to show the new entry.
  return EnumValueToText(list_.Var()->GetMetaData()->list, list_.GetValue());
}

void CMyListEntry::OnDraw(CDC* dc) { DrawLabelText(dc, GetShownText()); }

void CMyListEntry::DoLButtonDown(UINT flags, int x, int y) {
  // Mode is not a feature of this class, so it is not consulted before the capture is taken.
  SetCapture();
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyListEntry::DoLButtonUp(UINT flags, int x, int y) {
  if (GetCapture() != this) {
    CPaintObject::DoLButtonUp(flags, x, y);
    return;
  }
  ReleaseCapture();
  CRect rect;
  CVisualOb* view = FindEditorParent(rect);
  if (view == nullptr) return;
  auto* box = new CMyComboBox2();
  box->SetTemporary(true);
  box->SetRect(rect);
  // Attaching list_ also fills the box through OnControlAttached, so the entries exist when Open
  // selects the current value.
  box->list_.Attach(list_.Var());
  box->style_.Attach(style_.Var());
  view->AddOwnedChild(box, true);
  box->Open();
  // The focus is taken before the list drops down, since a focus loss closes it. One click on the
  // entry thus leads straight to the open list.
  box->SetFocus();
  box->OpenDropDown();
}
