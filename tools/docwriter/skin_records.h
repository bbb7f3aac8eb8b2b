// Skin records for the docwriter: the skins block of a document header
// with its SkinInfo, CAnimBitmap and SkinFontInfo records, at the writer's
// format version. The descriptions below are made into the skin classes,
// which store themselves (SkinRegistry::StoreSkins, their Serialize).
//
//   docwriter::SkinRecord skin{"default"};
//   skin.fonts.push_back({"normal", "Arial"});
//   skin.images.push_back(docwriter::SkinImageRecord::FromPixels("knob", 2, 1, {0xFF0000,
//   0xFF00FF00})); docwriter::SkinsBlock(w, {skin});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/docwriter/archive_writer.h"

namespace docwriter {

struct SkinFontRecord {
  std::string category;
  std::string face;
  std::int32_t size = 12;
  std::int32_t colour = 0xFFFFFF;
  std::int32_t background = -1;
  std::int32_t flags = 0;
};

struct SkinImageRecord {
  std::string name;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t mode = 0;  // 1: coverage plane
  // The image: 32-bit pixels 0xTTRRGGBB, or coverage bytes in mode 1,
  // width x height of them, rows top to bottom.
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> coverage;
  // When set, these bytes are stored as the PNG datastream instead of the
  // encoded image (damaged images for tests).
  std::optional<std::vector<std::uint8_t>> png;

  // CAnimBitmap geometry, with the class's defaults.
  std::int32_t segment_count = 5;
  std::int32_t mouse_response = -1;
  std::int32_t handle_range_end = 50;
  std::int32_t handle_range_start = 0;
  std::int32_t handle_rect[4] = {0, 0, 10, 10};  // left, top, right, bottom
  std::int32_t frame_width = 10;
  std::int32_t frame_height = 10;
  std::int32_t last_frame = -1;
  std::int32_t type = 1;
  std::int32_t margins[4] = {0, 0, 0, 0};  // left, right, top, bottom

  static SkinImageRecord FromPixels(std::string name, std::int32_t width, std::int32_t height,
                                    std::vector<std::uint32_t> pixels);
  static SkinImageRecord FromCoverage(std::string name, std::int32_t width, std::int32_t height,
                                      std::vector<std::uint8_t> coverage);
};

struct SkinRecord {
  std::string name;
  std::vector<SkinImageRecord> images;
  std::vector<SkinFontRecord> fonts;
};

// A SkinFontInfo object (class tag and record).
ObjectRef SkinFontInfoObject(ArchiveWriter& w, const SkinFontRecord& font);
// A CAnimBitmap object (class tag and record).
ObjectRef AnimBitmapObject(ArchiveWriter& w, const SkinImageRecord& image);
// The record of one SkinInfo as the skins block holds it (no class tag).
void SkinInfoRecord(ArchiveWriter& w, const SkinRecord& skin);
// The skins block: from version 59 a count and the skins; before it exactly
// one skin (std::invalid_argument otherwise).
void SkinsBlock(ArchiveWriter& w, const std::vector<SkinRecord>& skins);

// The PNG datastream the writer stores for an image (empty when the image
// has no pixels).
std::vector<std::uint8_t> EncodeSkinImage(const SkinImageRecord& image);

}  // namespace docwriter
