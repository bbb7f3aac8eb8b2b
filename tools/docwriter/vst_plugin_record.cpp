/*
 * Packs controller assignments into words and builds the function that writes a hosted plug-in's
 * record in the layout of the writer's version.
 */
#include "tools/docwriter/vst_plugin_record.h"

namespace docwriter {

// Each half keeps its low 16 bits: (1, 5) gives 65541 and (-1, -1) gives -1. Without the
// narrowing, a negative `nrpn` would overwrite the controller half.
int32_t VstControllerWord(int controller, int nrpn) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(controller)) << 16 |
                              static_cast<uint16_t>(nrpn));
}

ArchiveWriter::Record VstPluginRecordWriter(VstPluginRecord r) {
  // The closure owns the record, so it can run after the caller's copy is gone.
  return [r = std::move(r)](ArchiveWriter& w) {
    const int v = w.Version();
    w.String(r.plugin_name);
    if (v > 54) w.Int32(r.plugin_id);
    w.Int32(r.chunks ? 1 : 0)
        .Int32(r.param_count)
        .Int32(static_cast<int32_t>(r.programs.size()))
        .Int32(r.current_program);
    if (v > 38 && r.chunks) {
      w.Int32(static_cast<int32_t>(r.bank_chunk.size()));
      w.Bytes(r.bank_chunk.data(), r.bank_chunk.size());
    }
    for (const VstPluginProgram& p : r.programs) {
      w.String(p.name);
      if (!r.chunks) {
        // No count precedes the values, so each program should hold param_count of them.
        for (float f : p.values) w.Float(f);
      } else if (v < 39) {
        w.Int32(static_cast<int32_t>(p.chunk.size()));
        w.Bytes(p.chunk.data(), p.chunk.size());
      }
    }
    if (v > 41) {
      w.Int32(static_cast<int32_t>(r.controller_words.size()));
      for (int32_t word : r.controller_words) w.Int32(word);
    }
  };
}

}  // namespace docwriter
