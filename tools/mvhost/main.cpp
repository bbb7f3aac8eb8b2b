// mvhost: a command-line VST 2 host. See app.h; the work is in mvhost_core.
#include <iostream>

#include "platform/gfx/device_context.h"
#include "tools/mvhost/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = mvhost::runMvhost(args, std::cout, std::cerr);
  // The plug-in is gone: the font caches a panel filled go too.
  gfx::ReleaseFontCaches();
  return status;
}
