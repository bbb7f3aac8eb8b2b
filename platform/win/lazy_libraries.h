// Libraries loaded on first use instead of with the plug-in: the drawing
// libraries (cairo, Xlib, fontconfig, libpng) and FFTW. A host that only
// scans the plug-in, or plays a patch without an editor or a spectrum
// module, maps none of them. Every function of theirs that the code calls
// is a small local stub (lazy_symbols.inc); the first call of any of a
// library's functions loads the library and points every stub of that
// library straight at its function, so later calls (the audio thread's
// too) go there without a lookup. The libraries stay loaded for the rest
// of the process.
#pragma once

#include <string>

enum class LazyLibrary { kCairo, kX11, kFontconfig, kPng, kFftw };

// Loads `library` (once); false with the loader's reason in `error` when it
// is missing. Paths that can fail cleanly (opening an editor) ask first; a
// stub whose library cannot be loaded ends the process with the reason, as
// a library missing at load time would have. Never on the audio thread.
bool LoadLazyLibrary(LazyLibrary library, std::string& error);

// Loads the drawing libraries (cairo, Xlib, fontconfig, libpng).
bool LoadDrawingLibraries(std::string& error);

// Loads every library of those that something else (an add-on, a hosted
// plug-in) has brought into the process, so it stays as long as the
// plug-in does.
void AdoptLazyLibraries();

// Whether `library` is in the process, loaded by the plug-in or by anyone
// else (a host, an add-on): a cleanup of a library not there has nothing to
// release.
bool LazyLibraryLoaded(LazyLibrary library);
