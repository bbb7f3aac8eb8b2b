// Skin records, mirroring the loaders in gui/framework.
#include "tools/docwriter/skin_records.h"

#include <cstring>
#include <stdexcept>

#include "platform/gfx/png_image.h"

namespace docwriter {

SkinImageRecord SkinImageRecord::FromPixels(std::string name, std::int32_t width,
                                            std::int32_t height,
                                            std::vector<std::uint32_t> pixels) {
  SkinImageRecord r;
  r.name = std::move(name);
  r.width = width;
  r.height = height;
  r.pixels = std::move(pixels);
  return r;
}

SkinImageRecord SkinImageRecord::FromCoverage(std::string name, std::int32_t width,
                                              std::int32_t height,
                                              std::vector<std::uint8_t> coverage) {
  SkinImageRecord r;
  r.name = std::move(name);
  r.width = width;
  r.height = height;
  r.mode = 1;
  r.coverage = std::move(coverage);
  return r;
}

std::vector<std::uint8_t> EncodeSkinImage(const SkinImageRecord& image) {
  const bool coverage = image.mode == 1;
  const std::size_t count = static_cast<std::size_t>(image.width > 0 ? image.width : 0) *
                            static_cast<std::size_t>(image.height > 0 ? image.height : 0);
  if (count == 0 || (coverage ? image.coverage.size() : image.pixels.size()) != count) return {};
  gfx::Bitmap bitmap;
  if (!bitmap.Allocate(image.width, image.height,
                       coverage ? gfx::PixelFormat::Coverage8 : gfx::PixelFormat::Argb32))
    return {};
  if (coverage)
    std::memcpy(bitmap.Bytes(), image.coverage.data(), count);
  else
    std::memcpy(bitmap.Bytes(), image.pixels.data(), count * 4);
  return gfx::EncodePng(bitmap);
}

ObjectRef SkinFontInfoObject(ArchiveWriter& w, const SkinFontRecord& font) {
  return w.Object("SkinFontInfo", 1, [&](ArchiveWriter& w) {
    w.String(font.category).String(font.face).Int32(font.size).Int32(font.colour);
    if (w.Version() > 95129) w.Int32(font.background).Int32(font.flags);
  });
}

ObjectRef AnimBitmapObject(ArchiveWriter& w, const SkinImageRecord& image) {
  return w.Object("CAnimBitmap", 1, [&](ArchiveWriter& w) {
    // The CSkinBitmap part.
    w.Int32(image.height).Int32(image.width).String(image.name);
    if (w.Version() >= 95163) w.Int32(image.mode);
    if (w.Version() >= 94961) {
      const std::vector<std::uint8_t> png = image.png ? *image.png : EncodeSkinImage(image);
      w.Int32(static_cast<std::int32_t>(png.size())).Bytes(png.data(), png.size());
    } else {
      const auto count = static_cast<std::int32_t>(image.pixels.size());
      w.Int32(image.stored_pixel_count.value_or(count)).Int32(0);
      w.Bytes(image.pixels.data(), image.pixels.size() * 4);
    }
    // The CAnimBitmap part.
    w.Int32(image.segment_count).Int32(image.mouse_response);
    w.Int32(image.handle_range_end).Int32(image.handle_range_start);
    w.Rect(image.handle_rect[0], image.handle_rect[1], image.handle_rect[2], image.handle_rect[3]);
    w.Size(image.frame_width, image.frame_height).Int32(image.last_frame).Int32(image.type);
    if (w.Version() >= 95061) {
      for (std::int32_t m : image.margins) w.Int32(m);
    }
  });
}

void SkinInfoRecord(ArchiveWriter& w, const SkinRecord& skin) {
  w.String(skin.name);
  for (const auto& image : skin.images) AnimBitmapObject(w, image);
  w.Null();
  w.Count(static_cast<std::uint32_t>(skin.fonts.size()));
  for (const auto& font : skin.fonts) SkinFontInfoObject(w, font);
}

void SkinsBlock(ArchiveWriter& w, const std::vector<SkinRecord>& skins) {
  if (w.Version() >= 59) {
    w.Int32(static_cast<std::int32_t>(skins.size()));
  } else if (skins.size() != 1) {
    throw std::invalid_argument("skins block before version 59 holds exactly one skin");
  }
  for (const auto& skin : skins) SkinInfoRecord(w, skin);
}

}  // namespace docwriter
