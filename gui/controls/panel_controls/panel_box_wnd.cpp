// CPanelBoxWnd: see panel_box_wnd.h.
#include "gui/controls/panel_controls/panel_box_wnd.h"

#include <algorithm>
#include <string>

#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/skins/skin_info.h"

namespace {

constexpr const char* kLinesImage = "lines";
constexpr const char* kTitleFont = "panel_group";
// Distance of the inner edge of the hit band from the frame's edge line.
constexpr int kHitBand = 4;

// Shortens `title` until it is at most `room` pixels wide in the font
// selected into `dc`: whole characters are dropped from its end and an
// ellipsis put in their place; none fits, the title becomes empty. Answers
// the width of what is left.
int FitTitle(CDC& dc, std::string& title, int room) {
  int width = static_cast<int>(dc.GetTextExtent(title).cx);
  if (width <= room) return width;
  static const std::string kEllipsis = "\u2026";
  std::string head = title;
  while (!head.empty()) {
    // One whole character: its continuation bytes, then its first byte.
    while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80)
      head.pop_back();
    if (!head.empty()) head.pop_back();
    while (!head.empty() && head.back() == ' ') head.pop_back();
    const std::string candidate = head + kEllipsis;
    width = static_cast<int>(dc.GetTextExtent(candidate).cx);
    if (width <= room) {
      title = candidate;
      return width;
    }
  }
  title.clear();
  return 0;
}

}  // namespace

CPanelBoxWnd::CPanelBoxWnd(CPanelBox2* box) : CPaintObject(box), box_(box) {
  SetStyle(vstyle::kKeepSize | vstyle::kOwned | vstyle::kMovable | vstyle::kSelectionDrawn, true);
}

CPanelBoxWnd::~CPanelBoxWnd() {
  Close();
  if (lines_ != nullptr) lines_->Release();
}

void CPanelBoxWnd::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kTitleChanged) {
    InvalidateOwnRect();
    return;
  }
  CPaintObject::OnNotify(from, code, data);
}

void CPanelBoxWnd::Open() {
  if (IsOpen()) return;
  if (lines_ == nullptr) {
    SkinInfo* skin = GetSkin();
    if (skin != nullptr) lines_ = skin->GetBitmap(kLinesImage, 0);
  }
  // Without the image the visual stays closed, drawn and hit by nobody;
  // it does not listen either, so nothing is left subscribed.
  if (lines_ == nullptr) return;
  if (!box_->Contains(this)) box_->AddListener(this);
  CPaintObject::Open();
}

CPanelBoxWnd::Geometry CPanelBoxWnd::Measure() {
  Geometry g{};
  g.frame_w = static_cast<int>(lines_->FrameSize().cx);
  g.frame_h = static_cast<int>(lines_->FrameSize().cy);
  g.thickness = lines_->Width() - g.frame_w;
  g.corner_w = g.frame_w / 2;
  g.corner_h = g.frame_h / 2;
  g.end = lines_->SegmentCount();
  const SkinFontInfo* font = &SkinFontOf(GetSkin(), kTitleFont);
  g.top_drop = 2 * (static_cast<int>(font->GetCharSize().cy) / 4);
  return g;
}

bool CPanelBoxWnd::HitTest(CPoint p) {
  const CRect client = GetClientRect();
  if (!client.PtInRect(p) || lines_ == nullptr) return false;
  const Geometry g = Measure();
  const int in = g.thickness + kHitBand;
  const CRect inner(client.left + in, client.top + in + g.top_drop, client.right - in,
                    client.bottom - in);
  if (inner.PtInRect(p)) return false;
  return CPaintObject::HitTest(p);
}

void CPanelBoxWnd::OnDraw(CDC* dc) {
  if (lines_ == nullptr) return;
  const Geometry g = Measure();
  const CRect client = GetClientRect();
  const int t = g.thickness;
  const int left = client.left + t / 2;
  const int right = client.right - t / 2;
  const int bottom = client.bottom - t / 2;
  const int top = client.top + t / 2 + g.top_drop;
  const int cw = g.corner_w;
  const int ch = g.corner_h;
  CAnimBitmap& img = *lines_;

  img.Blit(*dc, left, top, cw, ch, 0, 0);
  img.Blit(*dc, right - cw, top, cw, ch, cw + 1, 0);
  img.Blit(*dc, left, bottom - ch, cw, ch, 0, ch + 1);
  img.Blit(*dc, right - cw, bottom - ch, cw, ch, cw + 1, ch + 1);

  int top_from = left + cw;
  std::string title = box_->GetTitle().str();
  if (!title.empty()) {
    img.Blit(*dc, left + cw, top, g.end, t, g.frame_w - g.end, g.frame_h);
    SkinFontSelect font(GetSkin(), *dc, kTitleFont, text_align::kLeft);
    // The title stays between the two line ends, one line end's length
    // from each: a longer one loses its tail to an ellipsis.
    const int text_x = left + cw + 2 * g.end;
    const int room = right - cw - 2 * g.end - text_x;
    const int width = FitTitle(*dc, title, room);
    if (!title.empty()) dc->TextOut(text_x, 0, title);
    font.Restore(*dc);
    const int after = text_x + width + g.end;
    img.Blit(*dc, std::min(right - cw - g.end, after), top, g.end, t, 0, g.frame_h);
    top_from = after + g.end;
  }

  // Repeating pieces; a frame size that leaves none fills nothing.
  const int piece_w = g.frame_w - 2 * g.end;
  const int piece_h = g.frame_h - 2 * g.end;
  auto fill_row = [&](int from, int y) {
    if (piece_w <= 0) return;
    for (int x = from; x < right - cw; x += piece_w)
      img.Blit(*dc, x, y, std::min(piece_w, right - cw - x), t, g.end, g.frame_h);
  };
  fill_row(top_from, top);
  fill_row(left + cw, bottom - t);
  if (piece_h > 0) {
    for (const int x : {right - t, left}) {
      for (int y = top + ch; y < bottom - ch; y += piece_h)
        img.Blit(*dc, x, y, t, std::min(piece_h, bottom - ch - y), g.frame_w, g.end);
    }
  }
}
