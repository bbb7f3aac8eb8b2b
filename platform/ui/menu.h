// Popup menus: a menu is a list of items (command id and text) and
// separators that visual objects fill; TrackPopupMenu shows it at a screen
// point and answers the chosen command id, 0 when none was chosen. Showing
// goes through a process-wide presenter, which tests replace to choose
// items; without one no menu can be shown and the answer is 0.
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

 private:
  std::vector<MenuItem> items_;
};

using MenuPresenter = std::function<int(const Menu& menu, CPoint screen)>;

// Installs a presenter (an empty one removes it) and answers the previous.
MenuPresenter SetMenuPresenter(MenuPresenter presenter);
// The chosen command id (an enabled item's), or 0.
int TrackPopupMenu(const Menu& menu, CPoint screen);

}  // namespace ui

using CMenu = ui::Menu;
