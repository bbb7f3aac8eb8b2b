// The plug-in library's entries: `main` and `VSTPluginMain`, both making one
// MvVst for the calling host.
#include "platform/vst2/vst_entry.h"
#include "platform/win/library_pins.h"
#include "shell/mv_vst.h"

MV_VST_ENTRY_POINTS(CreateMvVstEffect)

namespace {

// At load, before any of them has state to keep: a host that loads and
// unloads the plug-in again and again (scanning, reloading projects) keeps
// one copy of the libraries it needs instead of leaking one cycle's state of
// each. This library itself still unloads.
const int g_pinned = PinNeededLibraries(reinterpret_cast<const void*>(&VSTPluginMain));

}  // namespace
