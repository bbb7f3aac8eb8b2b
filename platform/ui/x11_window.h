// The X11 backend: the editor's window is a child of the host's window (the
// X11 window id handed to the editor's open). One display connection per
// process, opened on first use; events are read when the host gives the
// editor idle time (Update), never on another thread, so XInitThreads is not
// needed. Errors from the server (a host window that has gone) are caught
// around each request batch instead of ending the process.
//
// GUI thread only.
#pragma once

#include "platform/ui/window_factory.h"

namespace ui {

// A factory that makes X11 child windows; creation fails with a reason when
// the display cannot be opened or the parent window does not exist.
WindowFactory X11Factory();

}  // namespace ui
