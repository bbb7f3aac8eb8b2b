#include "platform/ui/window_factory.h"

namespace ui {

namespace {

std::unique_ptr<NativeWindow> NoDisplay(WindowClient*, const CRect&, std::uintptr_t, std::string& error) {
  error = "no display is available for the editor window";
  return nullptr;
}

WindowFactory& Factory() {
  static WindowFactory factory = &NoDisplay;
  return factory;
}

}  // namespace

WindowFactory SetWindowFactory(WindowFactory factory) {
  WindowFactory old = Factory();
  Factory() = factory ? std::move(factory) : WindowFactory(&NoDisplay);
  return old;
}

std::unique_ptr<NativeWindow> CreateChildWindow(WindowClient* client, const CRect& rect, std::uintptr_t parent,
                                                std::string& error) {
  return Factory()(client, rect, parent, error);
}

WindowFactory OffscreenFactory(OffscreenWindow** last_made) {
  return [last_made](WindowClient* client, const CRect& rect, std::uintptr_t, std::string&) {
    auto window = std::make_unique<OffscreenWindow>(client, rect);
    if (last_made != nullptr) *last_made = window.get();
    return window;
  };
}

}  // namespace ui
