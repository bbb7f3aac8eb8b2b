// mvhost as a function: parses the arguments, loads the plug-in, applies
// chunks, programs and parameters, prints what was asked and renders.
// Returns the exit status: 0 done, 1 failed (the reason on `err`), 2 usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mvhost {

int runMvhost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mvhost
