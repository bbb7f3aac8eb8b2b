// Runs a program to completion for end-to-end tests: an argument vector
// (no shell), extra environment entries, standard output and error captured.
#pragma once

#include <string>
#include <vector>

namespace mvtest {

struct ProcessResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {});

}  // namespace mvtest
