// Popup menus: a menu is a list of items (command id and text) and
// separators that visual objects fill; TrackPopupMenu shows it at a screen
// point and answers the chosen command id, 0 when none was chosen. Showing
// goes through a process-wide presenter, which tests replace to choose
// items; without one no menu can be shown and the answer is 0.
//
// A real window cannot answer at once without holding the host's thread
// until a click, so ShowPopupMenu is the asynchronous form: a popup
// presenter (the X11 backend installs one) keeps the menu up while the host
// gives idle time and calls back once with the choice. With a synchronous
// presenter installed (tests), it answers through that one before it
// returns.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/types.h"

namespace ui {

struct MenuItem {
  int id = 0;  // 0 for a separator
  std::string text;
  bool checked = false;
  bool enabled = true;
};

class Menu {
 public:
  void AppendItem(int id, std::string text, bool checked = false, bool enabled = true) {
    items_.push_back({id, std::move(text), checked, enabled});
  }
  void AppendSeparator() { items_.push_back({}); }
  const std::vector<MenuItem>& Items() const { return items_; }
  bool IsEmpty() const { return items_.empty(); }
  // The text of the item with that command id; empty when there is none.
  std::string TextOf(int id) const;

  // How a list dropped from a control shows (menus keep the defaults): the
  // item lit when it opens (-1 none), the least width, and the height of
  // the control above the point it is shown at, which it moves above when
  // there is no room below.
  void SetHighlight(int index) { highlight_ = index; }
  int Highlight() const { return highlight_; }
  void SetMinWidth(int width) { min_width_ = width; }
  int MinWidth() const { return min_width_; }
  void SetAnchorHeight(int height) { anchor_height_ = height; }
  int AnchorHeight() const { return anchor_height_; }

 private:
  std::vector<MenuItem> items_;
  int highlight_ = -1;
  int min_width_ = 0;
  int anchor_height_ = 0;
};

using MenuPresenter = std::function<int(const Menu& menu, CPoint screen)>;

// Installs a presenter (an empty one removes it) and answers the previous.
MenuPresenter SetMenuPresenter(MenuPresenter presenter);
// The chosen command id (an enabled item's), or 0.
int TrackPopupMenu(const Menu& menu, CPoint screen);

// Called once with the chosen command id (an enabled item's), or 0.
using MenuDone = std::function<void(int chosen)>;

class PopupMenuPresenter {
 public:
  virtual ~PopupMenuPresenter() = default;
  // Shows the menu and returns; `done` runs later from an event, once
  // (at once with 0 when the menu cannot be shown), unless Cancel comes
  // first.
  virtual void Show(const Menu& menu, CPoint screen, MenuDone done) = 0;
  // Takes the showing menu down without calling its `done`.
  virtual void Cancel() = 0;
};

// Installs the popup presenter (null removes it) and answers the previous.
PopupMenuPresenter* SetPopupMenuPresenter(PopupMenuPresenter* presenter);
// Shows `menu` for `owner` (any key; CancelPopupMenu takes it down). One
// menu shows at a time: an earlier one is cancelled first. Without any
// presenter `done` gets 0 at once.
void ShowPopupMenu(const Menu& menu, CPoint screen, const void* owner, MenuDone done);
// Takes down the menu shown for `owner`, if any, without calling back
// (the owner is going away).
void CancelPopupMenu(const void* owner);
bool IsPopupMenuShowing();
// Whether the menu showing was shown for `owner`.
bool IsPopupMenuShownFor(const void* owner);

}  // namespace ui

using CMenu = ui::Menu;
