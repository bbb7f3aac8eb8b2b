#include "platform/ui/menu.h"

namespace ui {
namespace {
MenuPresenter g_presenter;
}  // namespace

std::string Menu::TextOf(int id) const {
  for (const MenuItem& item : items_)
    if (item.id == id && id != 0) return item.text;
  return {};
}

MenuPresenter SetMenuPresenter(MenuPresenter presenter) {
  MenuPresenter previous = std::move(g_presenter);
  g_presenter = std::move(presenter);
  return previous;
}

int TrackPopupMenu(const Menu& menu, CPoint screen) {
  if (!g_presenter || menu.IsEmpty()) return 0;
  const int chosen = g_presenter(menu, screen);
  // Only an enabled item of this menu can be chosen.
  for (const MenuItem& item : menu.Items())
    if (item.id != 0 && item.id == chosen && item.enabled) return chosen;
  return 0;
}

}  // namespace ui
