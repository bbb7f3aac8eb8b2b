// The plug-in library's entries: `main` and `VSTPluginMain`, both making one
// MvVst for the calling host.
#include "platform/vst2/vst_entry.h"
#include "shell/mv_vst.h"

MV_VST_ENTRY_POINTS(CreateMvVstEffect)
