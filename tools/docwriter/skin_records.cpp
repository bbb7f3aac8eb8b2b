// Skin records: the skin classes of gui/framework made from the
// descriptions and stored through their own Serialize.
#include "tools/docwriter/skin_records.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/document_version.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/gfx/png_image.h"

namespace docwriter {

namespace {

// The image's pixels when they are exactly width x height, else none.
gfx::Bitmap ImagePixels(const SkinImageRecord& image) {
  gfx::Bitmap bitmap;
  const bool coverage = image.mode == 1;
  // Negative sizes count as zero before the cast, since they would otherwise turn into huge
  // unsigned numbers.
  const std::size_t count = static_cast<std::size_t>(image.width > 0 ? image.width : 0) *
                            static_cast<std::size_t>(image.height > 0 ? image.height : 0);
  // A 2 x 1 image needs two entries in the plane its mode selects; with one or three the result is
  // an empty bitmap, not an error.
  if (count == 0 || (coverage ? image.coverage.size() : image.pixels.size()) != count)
    return bitmap;
  if (!bitmap.Allocate(image.width, image.height,
                       coverage ? gfx::PixelFormat::Coverage8 : gfx::PixelFormat::Argb32))
    return bitmap;
  if (coverage)
    std::memcpy(bitmap.Bytes(), image.coverage.data(), count);
  else
    std::memcpy(bitmap.Bytes(), image.pixels.data(), count * 4);
  return bitmap;
}

}  // namespace

// Sizes are not checked here. A pixel count that does not fit the width and height shows up later,
// when ImagePixels yields an empty bitmap.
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
  // Mode 1 makes ImagePixels read `coverage` instead of `pixels`.
  r.mode = 1;
  r.coverage = std::move(coverage);
  return r;
}

// Encodes the planes only and ignores `png`, so for a record with that override the result differs
// from the bytes MakeBitmap stores.
std::vector<std::uint8_t> EncodeSkinImage(const SkinImageRecord& image) {
  const gfx::Bitmap bitmap = ImagePixels(image);
  return bitmap.Empty() ? std::vector<std::uint8_t>{} : gfx::EncodePng(bitmap);
}

namespace {

// Objects stored through the writer live as long as it does: the archive
// knows them by address.
template <class T>
T* Kept(ArchiveWriter& w, T* object) {
  // Ownership passes to the writer, so the caller must not delete the object or hand it to a
  // second owner.
  w.Keep(std::shared_ptr<T>(object));
  return object;
}

// Builds the bitmap with its image and geometry and leaves it in the writer's keeping; the
// returned pointer is for use, not for deletion.
CAnimBitmap* MakeBitmap(ArchiveWriter& w, const SkinImageRecord& image) {
  auto* bitmap = new CAnimBitmap(CString(image.name), image.mode);
  bitmap->AddRef();
  // The bitmap is reference-counted: the writer's share is the AddRef above, and the deleter gives
  // it back with Release. A plain delete would pull the bitmap away from other holders of a
  // reference.
  w.Keep(std::shared_ptr<CAnimBitmap>(bitmap, [](CAnimBitmap* b) { b->Release(); }));
  gfx::Bitmap pixels = ImagePixels(image);
  // An explicit datastream wins over the pixels. An image without usable pixels gets an empty
  // datastream but keeps its stated width and height.
  if (image.png || pixels.Empty())
    bitmap->SetStoredPng(image.png.value_or(std::vector<std::uint8_t>{}), image.width,
                         image.height);
  else
    bitmap->SetPixels(std::move(pixels));
  CAnimBitmap::Geometry g;
  g.segment_count = image.segment_count;
  g.mouse_response = image.mouse_response;
  g.handle_range_end = image.handle_range_end;
  g.handle_range_start = image.handle_range_start;
  g.handle_rect =
      CRect(image.handle_rect[0], image.handle_rect[1], image.handle_rect[2], image.handle_rect[3]);
  g.frame_size = CSize(image.frame_width, image.frame_height);
  g.last_frame = image.last_frame;
  g.type = image.type;
  g.margins = {image.margins[0], image.margins[1], image.margins[2], image.margins[3]};
  bitmap->SetGeometry(g);
  return bitmap;
}

// The caller must take ownership of the result: SkinFontInfoObject gives it to the writer,
// MakeSkin to the skin.
SkinFontInfo* MakeFont(const SkinFontRecord& font) {
  return new SkinFontInfo(CString(font.category), CString(font.face), font.size, font.colour,
                          font.background, font.flags);
}

// The writer keeps the skin and its bitmaps, while the fonts belong to the skin. Images and fonts
// are added in the order of the record.
SkinInfo* MakeSkin(ArchiveWriter& w, const SkinRecord& skin) {
  auto* info = Kept(w, new SkinInfo(CString(skin.name)));
  for (const auto& image : skin.images) info->AddBitmap(MakeBitmap(w, image));
  for (const auto& font : skin.fonts) info->AddFont(std::unique_ptr<SkinFontInfo>(MakeFont(font)));
  return info;
}

// Stores `object` at the writer's version; answers its index.
ObjectRef Store(ArchiveWriter& w, const CObject* object) {
  DocumentVersionScope version(w.Version());
  w.Archive().WriteObject(object);
  // The object just stored took the last index given out: if the next is 8, it has 7. This holds
  // for a new object that stores no further objects inside itself; those would take later indexes.
  return ObjectRef{w.NextIndex() - 1};
}

}  // namespace

ObjectRef SkinFontInfoObject(ArchiveWriter& w, const SkinFontRecord& font) {
  return Store(w, Kept(w, MakeFont(font)));
}

ObjectRef AnimBitmapObject(ArchiveWriter& w, const SkinImageRecord& image) {
  return Store(w, MakeBitmap(w, image));
}

void SkinInfoRecord(ArchiveWriter& w, const SkinRecord& skin) {
  DocumentVersionScope version(w.Version());
  // Calling Serialize directly, not WriteObject, is what leaves out the class tag.
  MakeSkin(w, skin)->Serialize(w.Archive());
}

void SkinsBlock(ArchiveWriter& w, const std::vector<SkinRecord>& skins) {
  // Checked before anything is made or written, so a refused call leaves the archive as it was.
  if (w.Version() < 59 && skins.size() != 1)
    throw std::invalid_argument("skins block before version 59 holds exactly one skin");
  DocumentVersionScope version(w.Version());
  // Plain pointers suffice because MakeSkin has already put each skin in the writer's keeping,
  // which outlasts this function.
  std::vector<SkinInfo*> infos;
  for (const auto& skin : skins) infos.push_back(MakeSkin(w, skin));
  SkinRegistry::StoreSkins(w.Archive(), infos);
}

}  // namespace docwriter
