// Writes the engine-build fuzz target's seeds, one file a seed:
//   make_engine_seeds FOLDER   (FOLDER/<name>.bin; tests/fuzz/corpus/engine_build)
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/docwriter/engine_seeds.h"

// Writes each seed to its own file, stopping with status 1 at the first failure and keeping files
// already written; the folder must exist, since opening a stream creates none.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_engine_seeds FOLDER\n");
    return 2;
  }
  for (const auto& [name, bytes] : docwriter::EngineBuildSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + name + ".bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open; without the flush, errors on buffered bytes would go unnoticed
    // in the destructor.
    if (!out.flush()) {
      std::fprintf(stderr, "make_engine_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
