// The entry of a VST 2 plug-in library, for the hosting sides (hosted
// plug-ins in a patch, mvhost).
#pragma once

#include "platform/vst2/aeffect.h"
#include "platform/win/library.h"

// `VSTPluginMain`, else the older `main`; null when the library has neither.
inline VstPluginMainProc FindVstEntry(const LibraryHandle& library) {
  if (auto entry = FindLibraryFunction<VstPluginMainProc>(library, "VSTPluginMain")) return entry;
  return FindLibraryFunction<VstPluginMainProc>(library, "main");
}
