// Helpers of the plug-in library tests: documents embedded into copies of
// mv_vst.so and driven through the in-process host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell_test_util.h"
#include "support/vst_host_double.h"

namespace shelltest {

std::string PluginPath();

// Top container "Root" with the plug-in container "Synth", whose `channels`
// audio inputs pass straight to its outputs through its I/O module.
std::vector<uint8_t> PassThroughDocument(int channels, const docwriter::DocHeader& header);

// A copy of the plug-in library with `document` embedded, loaded by a host.
struct Plugin {
  explicit Plugin(const std::vector<uint8_t>& document);
  AEffect* Create() { return host->create("main"); }

  TempDir dir;
  std::unique_ptr<mvtest::VstHostDouble> host;
};

// Sample rate, block size, then resume.
void Start(mvtest::VstHostDouble& h, AEffect* e, float rate, int block);

// Runs `input` through in blocks of the given sizes (cycled) with
// processReplacing; returns the output.
std::vector<float> RunBlocks(AEffect* e, const std::vector<float>& input,
                             const std::vector<int>& sizes);

}  // namespace shelltest
