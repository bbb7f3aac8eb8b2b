// Keeping the libraries a plug-in library needs in memory after the host
// unloads the plug-in. Some of them keep process-wide state on the heap
// that no call frees: pixman's constructor builds its implementation
// tables, cairo and fontconfig cache fonts and glyphs, the C++ runtime keeps
// its exception pool. Unloaded with the plug-in and loaded again with its
// next load, each cycle would leave that state behind. Pinned, they load
// once per process and their state is reused.
#pragma once

// Marks every library that the shared object holding `address` names as
// needed (its DT_NEEDED entries) as never to be unloaded; the object itself
// stays unloadable. Answers the number pinned. Any thread; load time.
int PinNeededLibraries(const void* address);
