// The document header, field by field, in the order the loader reads it.
#include "tools/docwriter/document_header.h"

namespace docwriter {

// Serializes a whole document through one ArchiveWriter: the header fields, the tree's top
// container, then a trailer. The version given to the writer decides which fields appear, and
// nothing marks a field that is left out. The order and bounds of these writes are therefore the
// format itself, and moving one shifts everything after it.
void WriteDocumentHeader(ArchiveWriter& w, const DocHeader& h) {
  const int v = w.Version();
  w.Int32(v);
  if (v > 82) {
    w.Count(static_cast<uint32_t>(h.files.size()));
    for (const DocEmbeddedFile& f : h.files) {
      w.Object("imbedded_file", 1, [&](ArchiveWriter& o) {
        o.String(f.name);
        o.Int32(static_cast<int32_t>(f.data.size()));
        o.Bytes(f.data.data(), f.data.size());
      });
    }
  }
  if (v > 15 && v < 49) w.String("old text");
  // Versions 21 to 47 have three 60-byte blocks here, 180 bytes of 0x20 in all.
  if (v > 20 && v < 48) {
    const std::vector<uint8_t> block(60, 0x20);
    for (int i = 0; i < 3; ++i) w.Bytes(block.data(), block.size());
  }
  w.String(h.document_text);
  if (v > 8) w.Int32(h.document_flag);
  if (v > 19 && v < 94960) w.Int32(0);
  if (v > 44) w.Int32(h.private_plugin_copies);
  if (v > 55) w.String(h.unique_id);
  if (v > 61) w.String(h.stand_alone_text_62);
  if (v > 57) {
    w.Int32(h.option_flag);
    w.String(h.option_text);
  }
  if (v > 63) w.Int32(h.can_mono);
  if (v > 56) w.Int32(h.panel_width).Int32(h.panel_height);
  if (v > 68) w.Int32(h.flags).Int32(h.program_count);
  if (v > 70) w.String(h.vendor);
  if (v > 85) w.String(h.stand_alone_text_86);
  if (v > 68 && v < 94400) w.String("old text");
  if (v > 68) w.String(h.product);
  // The word is written even when it is zero; the callback, when set, runs only for a non-zero
  // word.
  if (v > 55) {
    w.Int32(h.skins_word);
    if (h.skins_word != 0 && h.skins) h.skins(w);
  }
  if (v > 95272) w.Byte(h.trailing_byte);
}

void WriteDocumentTrailer(ArchiveWriter& w) {
  const int v = w.Version();
  if (v > 10 && v < 16) w.String("old text");
}

std::vector<uint8_t> WriteDocument(const DocTree& tree, int root, const DocHeader& header,
                                   int version) {
  ArchiveWriter w(version);
  WriteDocumentHeader(w, header);
  tree.WriteContainerRef(w, root);
  WriteDocumentTrailer(w);
  return w.Take();
}

}  // namespace docwriter
