// Skin folders as skin records: see skin_folder.h.
#include "tools/docwriter/skin_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_file_text.h"
#include "gui/framework/skins/skin_info.h"
#include "platform/gfx/font_families.h"

namespace docwriter {

namespace {

// Copies pixels and geometry out of the loaded bitmap, so the record stays valid after the bitmap
// is gone.
SkinImageRecord ImageRecord(const CAnimBitmap& image) {
  const gfx::Bitmap& px = image.Pixels();
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(px.Width()) * static_cast<std::size_t>(px.Height()));
  // Going row by row takes exactly Width() pixels from each, which gives the width x height count
  // that ImagePixels in skin_records.cpp insists on.
  for (int y = 0; y < px.Height(); ++y)
    pixels.insert(pixels.end(), px.Row32(y), px.Row32(y) + px.Width());
  SkinImageRecord r =
      SkinImageRecord::FromPixels(image.GetName().str(), px.Width(), px.Height(), pixels);
  r.segment_count = image.SegmentCount();
  r.mouse_response = image.MouseResponse();
  r.handle_range_start = static_cast<std::int32_t>(image.GetHandleRange().x);
  r.handle_range_end = static_cast<std::int32_t>(image.GetHandleRange().y);
  const CRect& h = image.HandleRect();
  r.handle_rect[0] = static_cast<std::int32_t>(h.left);
  r.handle_rect[1] = static_cast<std::int32_t>(h.top);
  r.handle_rect[2] = static_cast<std::int32_t>(h.right);
  r.handle_rect[3] = static_cast<std::int32_t>(h.bottom);
  r.frame_width = static_cast<std::int32_t>(image.FrameSize().cx);
  r.frame_height = static_cast<std::int32_t>(image.FrameSize().cy);
  r.last_frame = image.LastFrameIndex();
  r.type = image.Type();
  // Margins run left, right, top, bottom, unlike the handle rectangle above with its left, top,
  // right, bottom.
  const CAnimBitmap::Margins& m = image.GetMargins();
  r.margins[0] = m.left;
  r.margins[1] = m.right;
  r.margins[2] = m.top;
  r.margins[3] = m.bottom;
  return r;
}

}  // namespace

std::string DefaultSkinFolder() {
  // The source directory is a macro, so the path is fixed when the program is compiled.
  return std::string(MV_DOCWRITER_SOURCE_DIR) + "/data/skins/default";
}

SkinRecord ReadSkinFolder(const std::string& folder, const std::string& skin_name) {
  SkinRecord skin;
  skin.name = skin_name;
  std::vector<std::filesystem::path> pngs;
  // The comparison is exact, so a file ending in ".PNG" is passed over. A folder that cannot be
  // opened makes the iterator throw std::filesystem::filesystem_error.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") pngs.push_back(entry.path());
  // Directory iteration has no specified order; sorting gives the images the same order on each
  // run.
  std::sort(pngs.begin(), pngs.end());
  for (const auto& path : pngs) {
    // The file name without its extension becomes the image name: "knob_med.png" is stored as
    // "knob_med".
    CAnimBitmap image(CString(path.stem().string()), 0);
    // A true result from LoadSkinBitmap counts as failure here.
    if (image.LoadSkinBitmap(path.string()) || !image.HasPixels())
      throw std::runtime_error("skin image does not load: " + path.string());
    skin.images.push_back(ImageRecord(image));
  }
  std::string text;
  // When the text file cannot be read, the skin simply has no fonts; unlike a bad image, this is
  // no error.
  if (skin_text::ReadTextFile(folder + "/global.txt", text)) {
    SkinInfo fonts(nullptr, CString("docwriter"), 0);
    fonts.ReadFontFile(text, gfx::InstalledFontFamilies());
    for (int i = 0; i < fonts.FontCount(); ++i) {
      const SkinFontInfo* f = fonts.FontAt(i);
      skin.fonts.push_back(
          {f->category.str(), f->face.str(), f->size, f->colour, f->background, f->flags});
    }
  }
  return skin;
}

}  // namespace docwriter
