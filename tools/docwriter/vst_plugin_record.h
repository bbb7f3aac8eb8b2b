// The record of a hosted VST 2 plug-in module ("VST Plugin", class
// Ctl_VST_Plugin) after its module record: the library's file name, its
// programs (an opaque bank chunk or parameter values) and the controller
// assignments of its parameters, at the writer's format version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/docwriter/document_records.h"

namespace docwriter {

struct VstPluginProgram {
  std::string name;
  std::vector<float> values;   // parameter kind
  std::vector<uint8_t> chunk;  // chunk kind, versions below 39
};

struct VstPluginRecord {
  std::string plugin_name;  // a file name (before version 55 a path is usual)
  int32_t plugin_id = 0;
  bool chunks = false;
  int32_t param_count = 0;
  int32_t current_program = 0;
  std::vector<uint8_t> bank_chunk;  // chunk kind, versions above 38
  std::vector<VstPluginProgram> programs;
  std::vector<int32_t> controller_words;  // controller << 16 | (N)RPN number
};

// Controller word of one hosted parameter: -1 for no controller.
int32_t VstControllerWord(int controller, int nrpn);

ArchiveWriter::Record VstPluginRecordWriter(VstPluginRecord record);

}  // namespace docwriter
