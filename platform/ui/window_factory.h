// Chooses the backend of the editor's top window. The process-wide factory
// makes the child window of a host's window, by default on X11; when it
// cannot (no display, no such host window) creation fails with a reason the
// caller shows to the user. Tests install the off-screen backend.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window.h"

namespace ui {

// Makes a window for `client` inside the host window `parent` (an X11
// window id, or 0), of the given size; null with `error` set on failure.
using WindowFactory = std::function<std::unique_ptr<NativeWindow>(
    WindowClient* client, const CRect& rect, std::uintptr_t parent, std::string& error)>;

// Installs a factory (an empty one restores the default) and answers the
// previous one.
WindowFactory SetWindowFactory(WindowFactory factory);
std::unique_ptr<NativeWindow> CreateChildWindow(WindowClient* client, const CRect& rect,
                                                std::uintptr_t parent, std::string& error);

// A factory that makes off-screen windows; the last one made is kept for
// the caller to drive (tests and snapshots).
WindowFactory OffscreenFactory(OffscreenWindow** last_made);

}  // namespace ui
