// Opening a file with the desktop's handler: `xdg-open` started through
// posix_spawn with an argument vector (no shell), descriptors above 2
// closed in the child, never waited for. Children that finished are reaped
// at the next call and by ReapFinishedChildren, so none is left behind.
// Any thread; not real-time safe.
#pragma once

#include <string>

// Starts the handler for `path`; false with a message text in `error` when
// it could not be started (no handler installed, no path).
bool OpenWithDesktopHandler(const std::string& path, std::string* error);
// Reaps the children started here that have finished; the number still
// running.
int ReapFinishedChildren();
// The program started (tests point it elsewhere); "xdg-open" by default.
void SetDesktopHandlerProgram(const std::string& program);
