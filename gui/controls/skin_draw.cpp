/*
 * Draws parts of skin images through cairo and gives access to the images and fonts of a visual's
 * skin. Both draw functions take the same path: reject the wrong kind of image, clip the source
 * rectangle, build a temporary premultiplied ARGB surface of that size, and let PaintSurface mix
 * it into the context. Callers get an image with AcquireSkinBitmap, may draw from it while they
 * hold the reference, and hand it back with ReleaseSkinBitmap.
 */
#include "gui/controls/skin_draw.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "gui/framework/skin_info.h"
#include "gui/framework/visual_ob.h"

namespace {

// The part of `source` inside the image; `dest` moves with a clipped
// top-left corner.
bool ClipToImage(const CSkinBitmap& image, CRect& source, CPoint& dest) {
  const CRect bounds(0, 0, image.Width(), image.Height());
  const CRect clipped(std::max(source.left, bounds.left), std::max(source.top, bounds.top),
                      std::min(source.right, bounds.right), std::min(source.bottom, bounds.bottom));
  // An empty or inverted rectangle, or one wholly outside the image, ends here, so the callers
  // work with a width and height of at least 1.
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return false;
  // The destination moves by what was cut off, so the remaining pixels stay where they would have
  // been. With source.left = -3 and dest.x = 50, the clipped left edge is 0 and dest.x becomes 53.
  dest.x += clipped.left - source.left;
  dest.y += clipped.top - source.top;
  source = clipped;
  return true;
}

// Paints a premultiplied ARGB surface at a logical point, inside the
// context's clip.
void PaintSurface(gfx::CDC& dc, cairo_surface_t* surface, CPoint dest) {
  // The pixels were written straight into the surface's memory, and cairo has to be told so before
  // it uses the surface as a source.
  cairo_surface_mark_dirty(surface);
  // Cairo is given device coordinates here, so the viewport origin is added to the logical point
  // by hand.
  const CPoint origin = dc.GetViewportOrg();
  cairo_t* cr = dc.Cairo();
  // Save and restore keep the operator and the source surface from leaking into later drawing on
  // the same context.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, surface, dest.x + origin.x, dest.y + origin.y);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

void DrawSkinImage(gfx::CDC& dc, const CSkinBitmap& image, const CRect& source_rect, CPoint dest) {
  // The kind test matters because the loop below reads rows as 32-bit pixels, while a coverage
  // image has one byte per pixel.
  if (!image.HasPixels() || image.IsCoverage()) return;
  CRect source = source_rect;
  if (!ClipToImage(image, source, dest)) return;
  const int w = source.Width();
  const int h = source.Height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo answers a failed creation with an error surface rather than null, so the status is
  // tested, and that surface is destroyed too.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const gfx::Bitmap& pixels = image.Pixels();
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* in = pixels.Row32(source.top + y) + source.left;
    // Rows are found by stride in bytes, since cairo may pad a row beyond w * 4.
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = in[x];
      // The top byte of the image is transparency, the opposite of cairo's alpha: 255 gives alpha
      // 0, 55 gives alpha 200.
      const std::uint32_t alpha = 255u - (p >> 24);
      // Cairo expects colours already multiplied by alpha. Adding 127 rounds to the nearest value:
      // colour 100 at alpha 200 gives 20127 / 255 = 78.
      const auto premultiply = [alpha](std::uint32_t c) { return (c * alpha + 127u) / 255u; };
      out[x] = (alpha << 24) | (premultiply((p >> 16) & 0xffu) << 16) |
               (premultiply((p >> 8) & 0xffu) << 8) | premultiply(p & 0xffu);
    }
  }
  PaintSurface(dc, surface, dest);
  cairo_surface_destroy(surface);
}

void DrawSkinCoverage(gfx::CDC& dc, const CSkinBitmap& image, const CRect& source_rect, CPoint dest,
                      COLORREF colour) {
  if (!image.HasPixels() || !image.IsCoverage()) return;
  CRect source = source_rect;
  if (!ClipToImage(image, source, dest)) return;
  const int w = source.Width();
  const int h = source.Height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A COLORREF holds red in its lowest byte and blue in its third, while the ARGB32 pixel written
  // below has blue lowest, so the channels are taken apart once and packed in the other order.
  const std::uint32_t r = colour & 0xffu;
  const std::uint32_t g = (colour >> 8) & 0xffu;
  const std::uint32_t b = (colour >> 16) & 0xffu;
  const gfx::Bitmap& pixels = image.Pixels();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = pixels.Row8(source.top + y) + source.left;
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      // The coverage byte is the alpha itself, without inversion: 0 leaves the background as it
      // is, 255 paints the full colour.
      const std::uint32_t a = in[x];
      const auto premultiply = [a](std::uint32_t c) { return (c * a + 127u) / 255u; };
      out[x] = (a << 24) | (premultiply(r) << 16) | (premultiply(g) << 8) | premultiply(b);
    }
  }
  PaintSurface(dc, surface, dest);
  cairo_surface_destroy(surface);
}

CAnimBitmap* AcquireSkinBitmap(CVisualOb* visual, const CString& name, int mode) {
  SkinInfo* skin = visual->GetSkin();
  if (skin == nullptr || name.IsEmpty()) return nullptr;
  CAnimBitmap* bitmap = skin->GetBitmap(name.str(), mode);
  // The reference to an image without pixels is given back at once. ReleaseSkinBitmap also nulls
  // the local pointer, so the return below then answers null.
  if (bitmap != nullptr && !bitmap->HasPixels()) ReleaseSkinBitmap(bitmap);
  return bitmap;
}

// The count's base is not the image's first base; the virtual destructor
// deletes the whole image, which g++ 12's optimiser does not see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
void ReleaseSkinBitmap(CAnimBitmap*& bitmap) {
  // The caller's pointer is cleared before the release, so it does not point at the image while
  // that may be deleted. A null pointer is accepted, and a second call does nothing.
  CAnimBitmap* held = bitmap;
  bitmap = nullptr;
  if (held != nullptr) held->Release();
}
#pragma GCC diagnostic pop

const SkinFontInfo& SkinFontFor(CVisualOb* visual, const CString& category) {
  SkinInfo* skin = visual->GetSkin();
  if (skin == nullptr) return SkinFontInfo::Fallback();
  return *skin->GetFontInfo(category.str());
}

void SelectSkinFont(gfx::CDC& dc, const SkinFontInfo& font) {
  // A size of zero or less is replaced by 12 pixels; of the flags, just the bold bit is used.
  dc.SetFont(font.face.str(), font.size > 0 ? font.size : 12, (font.flags & skin_font::kBold) != 0);
}
