// Whole documents for the docwriter: the archive header (format version,
// embedded files, document texts and flags, skins block) followed by a
// DocTree's top container, written the way the document loader reads them
// at any format version. Fields that the version does not have are left
// out; the skipped fields of old versions are written with filler values.
//
//   docwriter::DocTree t;
//   int root = t.AddContainer(-1, "Container", "Root");
//   docwriter::DocHeader h;
//   h.unique_id = "MvSy";
//   h.files.push_back({"Bass.wav", bytes});
//   std::vector<uint8_t> doc = docwriter::WriteDocument(t, root, h, 95710);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/docwriter/archive_writer.h"
#include "tools/docwriter/document_records.h"

namespace docwriter {

struct DocEmbeddedFile {
  std::string name;
  std::vector<uint8_t> data;
};

struct DocHeader {
  std::vector<DocEmbeddedFile> files;  // versions above 82
  std::string document_text;
  int32_t document_flag = 0;                  // above 8
  int32_t private_plugin_copies = 0;          // above 44
  std::string unique_id;                      // above 55
  std::string stand_alone_text_62;            // above 61
  int32_t option_flag = 0;                    // above 57
  std::string option_text;                    // above 57
  int32_t can_mono = 1;                       // above 63
  int32_t panel_width = 0, panel_height = 0;  // above 56
  int32_t flags = 0;                          // above 68
  int32_t program_count = 16;                 // above 68
  std::string vendor;                         // above 70
  std::string stand_alone_text_86;            // above 85
  std::string product;                        // above 68
  int32_t skins_word = 0;                     // above 55
  // Writes the skins block when skins_word is non-zero.
  std::function<void(ArchiveWriter&)> skins;
  uint8_t trailing_byte = 0;  // above 95272
};

// Everything before the top container, at the writer's version.
void WriteDocumentHeader(ArchiveWriter& w, const DocHeader& header);
// Everything after it (versions 11 to 15 have a text there).
void WriteDocumentTrailer(ArchiveWriter& w);

// A whole document: header, the top container `root` of `tree`, trailer.
std::vector<uint8_t> WriteDocument(const DocTree& tree, int root, const DocHeader& header,
                                   int version);

}  // namespace docwriter
