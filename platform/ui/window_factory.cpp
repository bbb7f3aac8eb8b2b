/*
 * Keeps one process-wide factory in a function-local static and sends each child window request
 * through it, so replacing the factory affects windows made afterwards, while existing windows
 * keep their backend.
 */
#include "platform/ui/window_factory.h"

#include "platform/ui/x11_window.h"

namespace ui {

namespace {

WindowFactory& Factory() {
  static WindowFactory factory = X11Factory();
  return factory;
}

}  // namespace

WindowFactory SetWindowFactory(WindowFactory factory) {
  WindowFactory old = Factory();
  // Calling an empty std::function throws std::bad_function_call, so an empty argument becomes
  // X11Factory() before it is stored.
  Factory() = factory ? std::move(factory) : X11Factory();
  return old;
}

std::unique_ptr<NativeWindow> CreateChildWindow(WindowClient* client, const CRect& rect,
                                                std::uintptr_t parent, std::string& error) {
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
