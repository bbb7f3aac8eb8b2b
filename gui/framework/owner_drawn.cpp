/*
 * Lets a client object paint and handle input for a rectangle in the visual tree, through either a
 * window-backed area or a windowless one. CreateDrawArea builds the area and hands it to its
 * parent; from then on paint, key, mouse and menu-building events reach the client with the area
 * as first argument. Both kinds hold plain pointers, so the client must outlive the area, while
 * the notifier is dropped as soon as it announces its end. A separate small bar shows a percentage
 * and has no client.
 */
#include "gui/framework/owner_drawn.h"

#include <algorithm>
#include <cmath>

#include "document/doc_ob.h"
#include "platform/ui/menu.h"

namespace {

CSize DefaultSize(hasOwnerDrawn* client) {
  OwnerDrawSize size;
  client->GetDefaultSize(size);
  return {size.width, size.height};
}

// The client's items, with `area` as the menu target; else the parent's.
bool ClientMenu(hasOwnerDrawn* client, CVisualOb* area, CMenu* menu, int x, int y) {
  client->OnContextMenu(area, menu, x, y);
  if (menu->IsEmpty()) return false;
  // Set only once the client has added items; otherwise the base class builds the menu and the
  // target is left as it was.
  CVisualOb::SetMenuTarget(area);
  return true;
}

// A client that is not a CDocOb gets no command.
void ClientCommand(hasOwnerDrawn* client, int command) {
  if (auto* object = dynamic_cast<CDocOb*>(client)) object->OnCommand(command);
}

}  // namespace

// The client must not be null, since both constructors ask it for its default size. The parent's
// style is read once, so changing it later does not alter the size the area asks for.
CVisualOb* CreateDrawArea(hasOwnerDrawn* client, Notifier* notifier, bool windowed,
                          CVisualOb* parent) {
  const bool in_frame = parent->TestStyle(vstyle::kKeepSize);
  CVisualOb* area = windowed
                        ? static_cast<CVisualOb*>(new CMyOwnerDrawn(client, notifier, in_frame))
                        : new CMyOwnerDrawn2(client, notifier, in_frame);
  parent->AddOwnedChild(area, true);
  return area;
}

// --- CMyOwnerDrawn2 ----------------------------------------------------------

CMyOwnerDrawn2::CMyOwnerDrawn2(hasOwnerDrawn* client, Notifier* notifier, bool in_frame)
    : client_(client), notifier_(notifier), in_frame_(in_frame) {
  SetStyle(kDrawAreaStyle, true);
  // Calls CVisualOb directly, which leaves the cached rectangle of CPaintObject untouched; Open
  // copies it later.
  CVisualOb::SetRect(CRect(CPoint(0, 0), DefaultSize(client)));
  if (notifier_ != nullptr) notifier_->AddListener(this);
}

CMyOwnerDrawn2::~CMyOwnerDrawn2() {
  if (notifier_ != nullptr) notifier_->RemoveListener(this);
  Close();
}

void CMyOwnerDrawn2::OnNotify(Notifier* from, int code, void* data) {
  // The null test is needed because notifier_ is null too once dropped, and some senders pass
  // null, as ScrollDecorator does with kScrolled.
  if (from != nullptr && from == notifier_) {
    if (code == notify::kRepaint) {
      InvalidateOwnRect();
      return;
    }
    if (code == notify::kGoingAway || code == notify::kDeleted) {
      notifier_->RemoveListener(this);
      // With null here the destructor does not touch a notifier that is gone.
      notifier_ = nullptr;
      return;
    }
  }
  CPaintObject::OnNotify(from, code, data);
}

void CMyOwnerDrawn2::Open() {
  // Taken before the base call, because afterwards IsOpen cannot tell a first opening from a
  // repeated one.
  const bool was_open = IsOpen();
  CPaintObject::Open();
  if (!was_open) client_->OnDrawAreaOpened(this);
}

void CMyOwnerDrawn2::Close() {
  if (!IsOpen()) return;
  // The client is told while the area is still open. The test above keeps a second Close, such as
  // the destructor's, silent.
  client_->OnDrawAreaClosed(this);
  CPaintObject::Close();
}

CSize CMyOwnerDrawn2::GetDesiredSize() { return in_frame_ ? CSize(1, 1) : DefaultSize(client_); }

void CMyOwnerDrawn2::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  client_->OnKeyDown(this, key, repeat, flags);
  CPaintObject::DoKeyDown(key, repeat, flags);
}

void CMyOwnerDrawn2::DoKeyUp(UINT key, UINT repeat, UINT flags) {
  client_->OnKeyUp(this, key, repeat, flags);
  CPaintObject::DoKeyUp(key, repeat, flags);
}

void CMyOwnerDrawn2::OnDraw(CDC* dc) {
  // The device context is shared with other objects of the window, so the clip and the client's
  // own settings are undone afterwards.
  dc->SaveDC();
  dc->IntersectClipRect(GetClientRect());
  client_->OnPaint(this, dc);
  dc->RestoreDC();
}

void CMyOwnerDrawn2::DoLButtonDown(UINT flags, int x, int y) {
  client_->OnLButtonDown(this, flags, x, y);
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyOwnerDrawn2::DoLButtonUp(UINT flags, int x, int y) {
  client_->OnLButtonUp(this, flags, x, y);
  CPaintObject::DoLButtonUp(flags, x, y);
}

// The base is not called, so mouse moves over the area do not reach DragMove.
void CMyOwnerDrawn2::DoMouseMove(UINT flags, int x, int y) {
  client_->OnMouseMove(this, flags, x, y);
}

void CMyOwnerDrawn2::BuildContextMenu(CMenu* menu, int x, int y) {
  if (!ClientMenu(client_, this, menu, x, y)) CPaintObject::BuildContextMenu(menu, x, y);
}

void CMyOwnerDrawn2::OnMenuCommand(int command, int, int) { ClientCommand(client_, command); }

// --- CMyOwnerDrawn -----------------------------------------------------------

CMyOwnerDrawn::CMyOwnerDrawn(hasOwnerDrawn* client, Notifier* notifier, bool in_frame)
    : client_(client), notifier_(notifier), in_frame_(in_frame) {
  SetStyle(kDrawAreaStyle, true);
  CVisualOb::SetRect(CRect(CPoint(0, 0), DefaultSize(client)));
  if (notifier_ != nullptr) notifier_->AddListener(this);
}

CMyOwnerDrawn::~CMyOwnerDrawn() {
  // Detached before Close, so the notifier cannot call into an area that is being taken down.
  if (notifier_ != nullptr) notifier_->RemoveListener(this);
  Close();
}

void CMyOwnerDrawn::OnNotify(Notifier* from, int code, void* data) {
  if (from != nullptr && from == notifier_) {
    if (code == notify::kRepaint) {
      Invalidate(false);
      return;
    }
    if (code == notify::kGoingAway || code == notify::kDeleted) {
      notifier_->RemoveListener(this);
      notifier_ = nullptr;
      return;
    }
  }
  CWndOb::OnNotify(from, code, data);
}

void CMyOwnerDrawn::Open() {
  const bool was_open = IsOpen();
  CWndOb::Open();
  if (!was_open) {
    Invalidate(true);
    client_->OnDrawAreaOpened(this);
  }
}

void CMyOwnerDrawn::Close() {
  if (!IsOpen()) return;
  client_->OnDrawAreaClosed(this);
  Invalidate(true);
  CWndOb::Close();
}

CSize CMyOwnerDrawn::GetDesiredSize() { return in_frame_ ? CSize(1, 1) : DefaultSize(client_); }

void CMyOwnerDrawn::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  client_->OnKeyDown(this, key, repeat, flags);
  CWndOb::OnKeyDown(key, repeat, flags);
}

void CMyOwnerDrawn::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  client_->OnKeyUp(this, key, repeat, flags);
  CWndOb::OnKeyUp(key, repeat, flags);
}

void CMyOwnerDrawn::OnLButtonDown(UINT flags, int x, int y) {
  client_->OnLButtonDown(this, flags, x, y);
  CWndOb::OnLButtonDown(flags, x, y);
}

void CMyOwnerDrawn::OnLButtonUp(UINT flags, int x, int y) {
  client_->OnLButtonUp(this, flags, x, y);
  CWndOb::OnLButtonUp(flags, x, y);
}

void CMyOwnerDrawn::OnMouseMove(UINT flags, int x, int y) {
  client_->OnMouseMove(this, flags, x, y);
}

void CMyOwnerDrawn::BuildContextMenu(CMenu* menu, int x, int y) {
  if (!ClientMenu(client_, this, menu, x, y)) CWndOb::BuildContextMenu(menu, x, y);
}

void CMyOwnerDrawn::OnMenuCommand(int command, int, int) { ClientCommand(client_, command); }

void CMyOwnerDrawn::PaintBackground(CDC* dc) {
  dc->FillSolidRect(GetClientRect(), kBackground);
  client_->OnPaint(this, dc);
}

// --- CMyCpuLoadWnd -----------------------------------------------------------

void CMyCpuLoadWnd::SetLoad(float percent) {
  if (percent == load_) return;
  load_ = percent;
  Invalidate(false);
}

void CMyCpuLoadWnd::PaintBackground(CDC* dc) {
  dc->FillSolidRect(GetClientRect(), kButtonFace);
  // Truncations as the bar was always drawn: yellow-green at 0 %,
  // orange-red at 100 %.
  const int end = static_cast<int>(std::trunc(load_));
  // At 50 the fill ends at 50, with red 205 and green 155. The clamp matters for loads above 100,
  // where red passes 255 and green later falls below 0.
  const int red = static_cast<int>(std::trunc(load_ + 155.0f));
  const int green = static_cast<int>(std::trunc(255.0f - 2.0f * load_));
  dc->FillSolidRect(CRect(0, kBarTop, end, kBarBottom),
                    RGB(std::clamp(red, 0, 255), std::clamp(green, 0, 255), 0));
  // The column at end keeps the button-face colour as a gap: at 50, black runs from 51 to 99. From
  // 99 on there is no black part.
  if (end + 1 < kBarEnd) dc->FillSolidRect(CRect(end + 1, kBarTop, kBarEnd, kBarBottom), 0);
}
