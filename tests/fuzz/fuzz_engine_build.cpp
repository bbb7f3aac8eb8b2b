// Fuzzes what a hostile document can do to the engine: a container tree
// read from the input (the first byte picks the format version) is built
// into an engine for a host and run for a few small blocks, then torn down.
// Any input must end in a running, stopped or refused engine with no crash,
// leak, overread or hang. See engine_build_run.h for the limits.
#include <cstddef>
#include <cstdint>

#include "engine_build_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)enginerun::Run(data, size);
  return 0;
}
