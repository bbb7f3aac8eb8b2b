#include "platform/ui/menu.h"

#include "platform/ui/gesture.h"

namespace ui {
namespace {
MenuPresenter g_presenter;
PopupMenuPresenter* g_popup = nullptr;
const void* g_popup_owner = nullptr;
bool g_popup_showing = false;

// The id if it names an enabled item of the menu, else 0.
int Checked(const Menu& menu, int chosen) {
  for (const MenuItem& item : menu.Items())
    if (item.id != 0 && item.id == chosen && item.enabled) return chosen;
  return 0;
}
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
  // Only an enabled item of this menu can be chosen.
  return Checked(menu, g_presenter(menu, screen));
}

PopupMenuPresenter* SetPopupMenuPresenter(PopupMenuPresenter* presenter) {
  PopupMenuPresenter* previous = g_popup;
  if (previous != nullptr && g_popup_showing) previous->Cancel();
  g_popup_showing = false;
  g_popup_owner = nullptr;
  g_popup = presenter;
  return previous;
}

void ShowPopupMenu(const Menu& menu, CPoint screen, const void* owner, MenuDone done) {
  if (g_popup_showing) {
    g_popup_showing = false;
    g_popup_owner = nullptr;
    if (g_popup != nullptr) g_popup->Cancel();
  }
  // A choice is a gesture of its own: it arrives from the popup's event.
  if (g_presenter || g_popup == nullptr || menu.IsEmpty()) {
    InputEventScope choice;
    done(TrackPopupMenu(menu, screen));
    return;
  }
  auto finish = [menu, done = std::move(done)](int chosen) {
    InputEventScope choice;
    g_popup_showing = false;
    g_popup_owner = nullptr;
    done(Checked(menu, chosen));
  };
  g_popup_owner = owner;
  g_popup_showing = true;
  // The popup takes the pointer: the press that opened it is over.
  EndHeldPresses();
  g_popup->Show(menu, screen, std::move(finish));
}

void CancelPopupMenu(const void* owner) {
  if (!g_popup_showing || g_popup_owner != owner) return;
  g_popup_showing = false;
  g_popup_owner = nullptr;
  if (g_popup != nullptr) g_popup->Cancel();
}

bool IsPopupMenuShowing() { return g_popup_showing; }

bool IsPopupMenuShownFor(const void* owner) { return g_popup_showing && g_popup_owner == owner; }

}  // namespace ui
