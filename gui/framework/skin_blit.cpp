// Skin image blits into the paint tile: a plain linear blend, a blend in
// linear light through the gamma tables, and a colour filled through a
// coverage plane. They write the pixels of the tile's cairo image surface
// directly (native 32-bit 0xAARRGGBB; the tile is opaque, so only the
// colour bytes are read and every written pixel is opaque), so partly
// transparent skin pixels mix with what was painted below.
//
// GUI thread only; no allocation, integer arithmetic and table look-ups.
#include <algorithm>

#include "gui/framework/gamma_tables.h"
#include "gui/framework/skin_bitmap.h"

namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;
constexpr std::uint32_t kFullyTransparent = 255;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// The tile pixel for three blended channels.
std::uint32_t Pack(int r, int g, int b) {
  return kOpaque | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// Cuts the source rectangle to the image, moving the destination with it:
// a frame or handle rectangle from a side-car may reach past the pixels.
bool ClipToImage(const gfx::Bitmap& image, int& x, int& y, int& width, int& height, int& src_x,
                 int& src_y) {
  if (src_x < 0) {
    width += src_x;
    x -= src_x;
    src_x = 0;
  }
  if (src_y < 0) {
    height += src_y;
    y -= src_y;
    src_y = 0;
  }
  width = std::min(width, image.Width() - src_x);
  height = std::min(height, image.Height() - src_y);
  return width <= 0 || height <= 0;
}

// Clips, then calls row(tile pixels, source row, source column, count) for
// every row of the rectangle. `form` is the pixel form the blit needs.
template <typename Row>
void ForEachTileRow(const gfx::Bitmap& image, gfx::PixelFormat form, gfx::CDC& dc, int x, int y,
                    int width, int height, int src_x, int src_y, Row row) {
  if (image.Empty() || image.Format() != form) return;
  cairo_surface_t* surface = dc.Surface();
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return;
  if (CSkinBitmap::ClipToDC(dc, x, y, width, height, src_x, src_y)) return;
  if (ClipToImage(image, x, y, width, height, src_x, src_y)) return;
  const CPoint origin = dc.GetViewportOrg();
  const int left = x + origin.x;
  const int top = y + origin.y;
  // The clip box lies inside the surface; this guards the raw writes anyway.
  if (left < 0 || top < 0 || left + width > dc.Width() || top + height > dc.Height()) return;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  for (int r = 0; r < height; ++r) {
    auto* tile =
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(top + r) * stride);
    row(tile + left, src_y + r, src_x, width);
  }
  cairo_surface_mark_dirty_rectangle(surface, left, top, width, height);
}

// One channel mixed in linear light: from + (to - from) x w / 16384,
// truncating, back to the nearest gamma level.
inline int MixLinear(const skin_gamma::Tables& g, int from, int to, int w) {
  const int a = g.to_linear[static_cast<std::size_t>(from)];
  const int b = g.to_linear[static_cast<std::size_t>(to)];
  return g.to_gamma[static_cast<std::size_t>(a + (b - a) * w / skin_gamma::kLinearOne)];
}

}  // namespace

bool CSkinBitmap::ClipToDC(const gfx::CDC& dc, int& x, int& y, int& width, int& height, int& src_x,
                           int& src_y) {
  const CRect clip = dc.GetClipBox();
  height = std::min(height, clip.bottom - y);
  if (height < 0) return true;
  width = std::min(width, clip.right - x);
  if (width < 0) return true;
  if (x < clip.left) {
    const int end = std::min(clip.left, x + width);
    if (end == x + width) return true;
    width -= end - x;
    src_x += end - x;
    x = clip.left;
  }
  if (y < clip.top) {
    const int end = std::min(clip.top, y + height);
    if (end == y + height) return true;
    height -= end - y;
    src_y += end - y;
    y = clip.top;
  }
  return width == 0 || height == 0;
}

void CSkinBitmap::Blit(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                       int src_y) const {
  const gfx::Bitmap& image = m_pixels;
  ForEachTileRow(image, gfx::PixelFormat::Argb32, dc, x, y, width, height, src_x, src_y,
                 [&image](std::uint32_t* d, int sy, int sx, int count) {
                   const std::uint32_t* src = image.Row32(sy) + sx;
                   for (int i = 0; i < count; ++i) {
                     const std::uint32_t p = src[i];
                     const std::uint32_t t = p >> 24;
                     if (t == 0) {
                       d[i] = kOpaque | p;
                     } else if (t != kFullyTransparent) {
                       const int w = static_cast<int>(t);
                       const std::uint32_t q = d[i];
                       auto mix = [&](int shift) {
                         const int s = Channel(p, shift);
                         return s + (((Channel(q, shift) - s) * w) >> 8);
                       };
                       d[i] = Pack(mix(16), mix(8), mix(0));
                     }
                   }
                 });
}

void CSkinBitmap::BlitGamma(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                            int src_y) const {
  const gfx::Bitmap& image = m_pixels;
  const skin_gamma::Tables& g = skin_gamma::GetTables();
  ForEachTileRow(image, gfx::PixelFormat::Argb32, dc, x, y, width, height, src_x, src_y,
                 [&image, &g](std::uint32_t* d, int sy, int sx, int count) {
                   const std::uint32_t* src = image.Row32(sy) + sx;
                   for (int i = 0; i < count; ++i) {
                     const std::uint32_t p = src[i];
                     const std::uint32_t t = p >> 24;
                     if (t == 0) {
                       d[i] = kOpaque | p;
                     } else if (t != kFullyTransparent) {
                       // The weight of the tile pixel, on the linear scale.
                       const int w = g.weight[t];
                       const std::uint32_t q = d[i];
                       d[i] = Pack(MixLinear(g, Channel(p, 16), Channel(q, 16), w),
                                   MixLinear(g, Channel(p, 8), Channel(q, 8), w),
                                   MixLinear(g, Channel(p, 0), Channel(q, 0), w));
                     }
                   }
                 });
}

void CSkinBitmap::BlitCoverage(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                               int src_y, COLORREF colour) const {
  const gfx::Bitmap& image = m_pixels;
  const skin_gamma::Tables& g = skin_gamma::GetTables();
  // COLORREF 0x00BBGGRR into channels.
  const int red = static_cast<int>(colour & 0xff);
  const int green = static_cast<int>((colour >> 8) & 0xff);
  const int blue = static_cast<int>((colour >> 16) & 0xff);
  const std::uint32_t full = Pack(red, green, blue);
  ForEachTileRow(image, gfx::PixelFormat::Coverage8, dc, x, y, width, height, src_x, src_y,
                 [&](std::uint32_t* d, int sy, int sx, int count) {
                   const std::uint8_t* src = image.Row8(sy) + sx;
                   for (int i = 0; i < count; ++i) {
                     const int c = src[i];
                     if (c == 255) {
                       d[i] = full;
                     } else if (c != 0) {
                       const int w = g.weight[static_cast<std::size_t>(255 - c)];
                       const std::uint32_t q = d[i];
                       d[i] = Pack(MixLinear(g, red, Channel(q, 16), w),
                                   MixLinear(g, green, Channel(q, 8), w),
                                   MixLinear(g, blue, Channel(q, 0), w));
                     }
                   }
                 });
}

void CSkinBitmap::BlitOpaqueForm(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                                 int src_y) const {
  const gfx::Bitmap& image = m_pixels;
  ForEachTileRow(image, gfx::PixelFormat::Argb32, dc, x, y, width, height, src_x, src_y,
                 [&image](std::uint32_t* d, int sy, int sx, int count) {
                   const std::uint32_t* src = image.Row32(sy) + sx;
                   for (int i = 0; i < count; ++i)
                     d[i] = (src[i] >> 24) == 0 ? kOpaque | src[i] : kOpaque;
                 });
}
