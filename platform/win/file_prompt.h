// The file prompt: asks the user for a file to open or save through the
// desktop's file chooser, `zenity` when installed, else `kdialog`, started
// with posix_spawn (no shell) and read from its standard output until it
// exits (a process it leaves running with the pipe is not waited for). The
// call waits while the chooser is open, as a modal dialog does; it is made
// on the GUI thread only, never on the audio thread.
#pragma once

#include <string>

// Shows the chooser for `extension` (bitmaps also offer png) starting at
// `path`. True with the chosen path when the user confirmed; false when
// cancelled, or when no chooser could be started or its answer is longer
// than a path can be (then `error` says why).
bool PromptForFilePath(bool for_reading, const std::string& extension, std::string& path,
                       std::string* error);

// Replaces the chooser programs (tests): `zenity` and `kdialog` are the
// names or paths tried in that order; an empty name is skipped.
void SetFileChooserPrograms(const std::string& zenity, const std::string& kdialog);
