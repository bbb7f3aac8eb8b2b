// The two entry points of a VST 2 plug-in library. Current Linux hosts look
// up `VSTPluginMain`, older ones `main`; both take the host callback and
// answer the effect record or null. A `main` with this signature cannot be
// defined in C++, so the second entry gets another name in the source and
// the symbol `main` through an asm label. These two are the only symbols
// with default visibility; the plug-in build's version script checks it.
//
// Use once, in one source of the plug-in, with a function
// `AEffect* factory(audioMasterCallback)`:
//   MV_VST_ENTRY_POINTS(createMyEffect)
#pragma once

#include "platform/vst2/aeffect.h"

#define MV_VST_ENTRY_POINTS(factory)                                             \
  extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(      \
      audioMasterCallback host);                                                 \
  extern "C" __attribute__((visibility("default"))) AEffect* mv_vst_legacy_main( \
      audioMasterCallback host) __asm__("main");                                 \
  AEffect* VSTPluginMain(audioMasterCallback host) { return factory(host); }     \
  AEffect* mv_vst_legacy_main(audioMasterCallback host) { return factory(host); }
