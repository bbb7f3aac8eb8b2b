// mvhost: a command-line VST 2 host. See app.h; the work is in mvhost_core.
#include <iostream>

#include "tools/mvhost/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mvhost::runMvhost(args, std::cout, std::cerr);
}
