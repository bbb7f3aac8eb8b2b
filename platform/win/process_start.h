// Starting a command line as a process without a shell: the line is split
// into arguments the way Windows programs split theirs, the program is
// started with posix_spawn (searched on PATH when its name has no '/'), the
// working directory is set in the child only, descriptors above 2 are
// closed in the child, and the caller never waits: finished children are
// reaped by a small reaper thread that lives until the library unloads, or
// until its last child ended when children outlive the library's users.
// Not real-time safe (allocates, starts a process): GUI thread or tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line: arguments separated by blanks or tabs; double
// quotes group (and are removed); 2n backslashes before a quote give n
// backslashes, 2n+1 give n and a literal quote; other backslashes stay; a
// doubled quote inside quotes gives a literal quote. The program name (the
// first argument) ends at its closing quote or first blank and takes no
// backslash escapes.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts argv[0] with the arguments in working_dir (empty: the caller's).
// Returns 0, or the errno of the failure (an empty argv gives ENOENT).
int StartProcess(const std::vector<std::string>& argv, const std::string& working_dir);

// Children started by StartProcess that have not finished yet (tests).
int UnreapedChildren();

// The library's last user is gone (the last plug-in instance closed; the
// host may unload the library next): finished children are reaped now, and
// when some still run, the library keeps itself loaded and the reaper
// thread, detached, reaps them as they end, so none is left a zombie of the
// host. Answers how many still run.
int HandChildrenToDetachedReaper();

// Opens `path` with the desktop's handler (`xdg-open` unless tests set
// another program) through StartProcess: no shell, no wait. False with a
// message text in `error` when it could not be started (no handler
// installed, no path).
bool OpenWithDesktopHandler(const std::string& path, std::string* error);
// The program OpenWithDesktopHandler starts; "xdg-open" by default.
void SetDesktopHandlerProgram(const std::string& program);

// Plays a sound file with the system's simple player (`aplay` unless tests
// set another program) through StartProcess: no shell, no wait. False with
// a message text in `error` when the player could not be started.
bool PlaySoundFile(const std::string& path, std::string* error);
// The program PlaySoundFile starts with the path; "aplay" by default.
void SetSoundPlayerProgram(const std::string& program);
