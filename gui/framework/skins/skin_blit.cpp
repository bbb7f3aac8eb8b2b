// Skin image blits into the paint tile: a plain linear blend, a blend in
// linear light through the gamma tables, and a colour filled through a
// coverage plane. They write the pixels of the tile's cairo image surface
// directly (native 32-bit 0xAARRGGBB; the tile is opaque, so only the
// colour bytes are read and every written pixel is opaque), so partly
// transparent skin pixels mix with what was painted below.
//
// Each blend is one row routine, chosen at the first blit: vector arithmetic
// where the processor has AVX2 (eight pixels a step for the plain blend,
// four for the gamma-correct ones, whose table look-ups stay scalar), the
// scalar loop for the rest of a row and on other processors. Both give the
// same pixels. Blocks that are all opaque or all transparent skip the
// arithmetic.
//
// GUI thread only; no allocation, integer arithmetic and table look-ups.
#include <algorithm>

#include "gui/framework/skins/gamma_tables.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "platform/cpu/cpu_variants.h"

namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;
constexpr std::uint32_t kFullyTransparent = 255;
constexpr std::uint32_t kFullCoverage = 255;
// Truncating division by kLinearOne (2^14): negative products are biased
// by 2^14 - 1 before the arithmetic shift.
constexpr int kLinearShift = 14;
static_assert(skin_gamma::kLinearOne == 1 << kLinearShift);

inline std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xff; }

// The tile pixel for three blended channels.
inline std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return kOpaque | r << 16 | g << 8 | b;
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

// ---- Scalar rows (the reference; also the tail of every SIMD row).

// One channel mixed in linear light: from + (to - from) x w / 16384,
// truncating, back to the nearest gamma level.
inline std::uint32_t MixLinear(const std::int32_t* to_linear, const std::uint8_t* to_gamma,
                               std::int32_t from_linear, std::uint32_t to, std::int32_t w) {
  const std::int32_t b = to_linear[to];
  return to_gamma[from_linear + (b - from_linear) * w / skin_gamma::kLinearOne];
}

void PlainRowScalar(std::uint32_t* d, const std::uint32_t* src, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = src[i];
    const std::uint32_t t = p >> 24;
    if (t == 0) {
      d[i] = kOpaque | p;
    } else if (t != kFullyTransparent) {
      const std::uint32_t q = d[i];
      const auto w = static_cast<int>(t);
      auto mix = [&](int shift) {
        const auto s = static_cast<int>(Channel(p, shift));
        return static_cast<std::uint32_t>(s + ((static_cast<int>(Channel(q, shift)) - s) * w >> 8));
      };
      d[i] = Pack(mix(16), mix(8), mix(0));
    }
  }
}

// A source row's channels in linear light (CSkinBitmap::LinearPlanes).
struct LinearRow {
  const std::uint16_t* blue;
  const std::uint16_t* green;
  const std::uint16_t* red;
  LinearRow Offset(int i) const { return {blue + i, green + i, red + i}; }
};

void GammaRowScalar(std::uint32_t* d, const std::uint32_t* src, const LinearRow& from, int count,
                    const skin_gamma::Tables& g) {
  const std::int32_t* lin = g.to_linear.data();
  const std::uint8_t* gam = g.to_gamma.data();
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = src[i];
    const std::uint32_t t = p >> 24;
    if (t == 0) {
      d[i] = kOpaque | p;
    } else if (t != kFullyTransparent) {
      // The weight of the tile pixel, on the linear scale.
      const std::int32_t w = g.weight[t];
      const std::uint32_t q = d[i];
      d[i] = Pack(MixLinear(lin, gam, from.red[i], Channel(q, 16), w),
                  MixLinear(lin, gam, from.green[i], Channel(q, 8), w),
                  MixLinear(lin, gam, from.blue[i], Channel(q, 0), w));
    }
  }
}

// The colour of a coverage fill: its tile pixel and its channels in linear
// light.
struct Fill {
  std::uint32_t full;
  std::int32_t red, green, blue;
};

void CoverageRowScalar(std::uint32_t* d, const std::uint8_t* src, int count, const Fill& fill,
                       const skin_gamma::Tables& g) {
  const std::int32_t* lin = g.to_linear.data();
  const std::uint8_t* gam = g.to_gamma.data();
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = src[i];
    if (c == kFullCoverage) {
      d[i] = fill.full;
    } else if (c != 0) {
      const std::int32_t w = g.weight[kFullCoverage - c];
      const std::uint32_t q = d[i];
      d[i] = Pack(MixLinear(lin, gam, fill.red, Channel(q, 16), w),
                  MixLinear(lin, gam, fill.green, Channel(q, 8), w),
                  MixLinear(lin, gam, fill.blue, Channel(q, 0), w));
    }
  }
}

// ---- AVX2 rows: eight pixels per step, the scalar row for the rest.
#if defined(MV_AVX2)

MV_AVX2 inline __m256i ChannelOf(__m256i pixels, int shift) {
  return _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xff));
}

// Tile pixels from three channel vectors.
MV_AVX2 inline __m256i PackChannels(__m256i r, __m256i g, __m256i b) {
  const __m256i rg = _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8));
  return _mm256_or_si256(_mm256_or_si256(rg, b), _mm256_set1_epi32(static_cast<int>(kOpaque)));
}

MV_AVX2 void PlainRowAvx2(std::uint32_t* d, const std::uint32_t* src, int count) {
  const __m256i transparent = _mm256_set1_epi32(static_cast<int>(kFullyTransparent));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i t = _mm256_srli_epi32(p, 24);
    const __m256i keep = _mm256_cmpeq_epi32(t, transparent);
    if (_mm256_movemask_epi8(keep) == -1) continue;
    __m256i mixed[3];
    for (int ch = 0; ch < 3; ++ch) {
      const int shift = 16 - 8 * ch;
      const __m256i s = ChannelOf(p, shift);
      const __m256i diff = _mm256_sub_epi32(ChannelOf(q, shift), s);
      mixed[ch] = _mm256_add_epi32(s, _mm256_srai_epi32(_mm256_mullo_epi32(diff, t), 8));
    }
    // t = 0 blends to the source itself; t = 255 keeps the tile pixel.
    const __m256i out = _mm256_blendv_epi8(PackChannels(mixed[0], mixed[1], mixed[2]), q, keep);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
  }
  PlainRowScalar(d + i, src + i, count - i);
}

// Four table entries as a vector: `index` gives the table index of lane k.
template <typename Index>
MV_AVX2 inline __m128i Lookup4(const std::int32_t* table, Index index) {
  return _mm_setr_epi32(table[index(0)], table[index(1)], table[index(2)], table[index(3)]);
}

// The tile weights of four transparency bytes, (t x 16384 + 127) / 255,
// without a table: the dividend is below 2^22, so it and the quotient are
// exact in single precision up to the quotient's rounding, which never
// crosses an integer (a remainder is at least 1/255, far above half a unit
// in the last place), and truncation gives the integer quotient.
MV_AVX2 inline __m128i Weight4(__m128i t) {
  const __m128i dividend =
      _mm_add_epi32(_mm_slli_epi32(t, kLinearShift), _mm_set1_epi32(kFullyTransparent / 2));
  return _mm_cvttps_epi32(
      _mm_div_ps(_mm_cvtepi32_ps(dividend), _mm_set1_ps(static_cast<float>(kFullyTransparent))));
}

// from + (to - from) x w / 16384 truncating, on the linear scale.
MV_AVX2 inline __m128i MixLinear4(__m128i from, __m128i to, __m128i w) {
  const __m128i product = _mm_mullo_epi32(_mm_sub_epi32(to, from), w);
  const __m128i bias =
      _mm_and_si128(_mm_srai_epi32(product, 31), _mm_set1_epi32(skin_gamma::kLinearOne - 1));
  return _mm_add_epi32(from, _mm_srai_epi32(_mm_add_epi32(product, bias), kLinearShift));
}

// Four opaque tile pixels from the linear values of their blue, green and
// red channels (scalar loads: gathers are slower than single loads on some
// processors).
MV_AVX2 inline __m128i ToGamma4(const std::uint8_t* to_gamma, const __m128i (&linear)[3]) {
  alignas(16) std::int32_t lanes[3][4];
  for (int byte = 0; byte < 3; ++byte)
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[byte]), linear[byte]);
  alignas(16) std::uint32_t pixels[4];
  for (int k = 0; k < 4; ++k)
    pixels[k] = Pack(to_gamma[lanes[2][k]], to_gamma[lanes[1][k]], to_gamma[lanes[0][k]]);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(pixels));
}

// Four linear values from a plane.
MV_AVX2 inline __m128i Load4(const std::uint16_t* plane) {
  return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane)));
}

MV_AVX2 void GammaRowAvx2(std::uint32_t* d, const std::uint32_t* src, const LinearRow& from_row,
                          int count, const skin_gamma::Tables& g) {
  const std::int32_t* lin = g.to_linear.data();
  const std::uint8_t* gam = g.to_gamma.data();
  const __m128i zero = _mm_setzero_si128();
  const __m128i transparent = _mm_set1_epi32(static_cast<int>(kFullyTransparent));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i t = _mm_srli_epi32(p, 24);
    const __m128i take = _mm_cmpeq_epi32(t, zero);
    const __m128i keep = _mm_cmpeq_epi32(t, transparent);
    if (_mm_movemask_epi8(keep) == 0xffff) continue;
    if (_mm_movemask_epi8(take) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(p, opaque));
      continue;
    }
    // Tile channel bytes straight from memory: blue, green, red.
    const auto* d8 = reinterpret_cast<const std::uint8_t*>(d + i);
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i w = Weight4(t);
    const __m128i from[3] = {Load4(from_row.blue + i), Load4(from_row.green + i),
                             Load4(from_row.red + i)};
    __m128i linear[3];
    for (int byte = 0; byte < 3; ++byte) {
      const __m128i to = Lookup4(lin, [d8, byte](int k) { return d8[4 * k + byte]; });
      linear[byte] = MixLinear4(from[byte], to, w);
    }
    __m128i out = ToGamma4(gam, linear);
    out = _mm_blendv_epi8(out, _mm_or_si128(p, opaque), take);
    out = _mm_blendv_epi8(out, q, keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
  GammaRowScalar(d + i, src + i, from_row.Offset(i), count - i, g);
}

MV_AVX2 void CoverageRowAvx2(std::uint32_t* d, const std::uint8_t* src, int count, const Fill& fill,
                             const skin_gamma::Tables& g) {
  const std::int32_t* lin = g.to_linear.data();
  const std::uint8_t* gam = g.to_gamma.data();
  const __m128i zero = _mm_setzero_si128();
  const __m128i full_coverage = _mm_set1_epi32(static_cast<int>(kFullCoverage));
  const __m128i full = _mm_set1_epi32(static_cast<int>(fill.full));
  // Blue, green, red in linear light, in the order of the tile's bytes.
  const __m128i from[3] = {_mm_set1_epi32(fill.blue), _mm_set1_epi32(fill.green),
                           _mm_set1_epi32(fill.red)};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    std::int32_t four;
    __builtin_memcpy(&four, src + i, sizeof four);
    const __m128i c = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
    const __m128i none = _mm_cmpeq_epi32(c, zero);
    const __m128i all = _mm_cmpeq_epi32(c, full_coverage);
    if (_mm_movemask_epi8(none) == 0xffff) continue;
    if (_mm_movemask_epi8(all) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), full);
      continue;
    }
    const auto* d8 = reinterpret_cast<const std::uint8_t*>(d + i);
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i w = Weight4(_mm_sub_epi32(full_coverage, c));
    __m128i linear[3];
    for (int byte = 0; byte < 3; ++byte) {
      const __m128i to = Lookup4(lin, [d8, byte](int k) { return d8[4 * k + byte]; });
      linear[byte] = MixLinear4(from[byte], to, w);
    }
    __m128i out = ToGamma4(gam, linear);
    out = _mm_blendv_epi8(out, full, all);
    out = _mm_blendv_epi8(out, q, none);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
  CoverageRowScalar(d + i, src + i, count - i, fill, g);
}

#else
// Without AVX2 variants the baseline serves for both.
constexpr auto PlainRowAvx2 = &PlainRowScalar;
constexpr auto GammaRowAvx2 = &GammaRowScalar;
constexpr auto CoverageRowAvx2 = &CoverageRowScalar;
#endif  // MV_AVX2

using PlainRow = void (*)(std::uint32_t*, const std::uint32_t*, int);
using GammaRow = void (*)(std::uint32_t*, const std::uint32_t*, const LinearRow&, int,
                          const skin_gamma::Tables&);
using CoverageRow = void (*)(std::uint32_t*, const std::uint8_t*, int, const Fill&,
                             const skin_gamma::Tables&);

std::atomic<PlainRow> chosen_plain_row{
    &FirstCallChoice<PlainRow>::Choose<chosen_plain_row, PlainRowAvx2, PlainRowScalar>};
std::atomic<GammaRow> chosen_gamma_row{
    &FirstCallChoice<GammaRow>::Choose<chosen_gamma_row, GammaRowAvx2, GammaRowScalar>};
std::atomic<CoverageRow> chosen_coverage_row{
    &FirstCallChoice<CoverageRow>::Choose<chosen_coverage_row, CoverageRowAvx2, CoverageRowScalar>};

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
  Decode();
  const gfx::Bitmap& image = m_pixels;
  const PlainRow blend = chosen_plain_row.load(std::memory_order_relaxed);
  ForEachTileRow(image, gfx::PixelFormat::Argb32, dc, x, y, width, height, src_x, src_y,
                 [&image, blend](std::uint32_t* d, int sy, int sx, int count) {
                   blend(d, image.Row32(sy) + sx, count);
                 });
}

void CSkinBitmap::BlitGamma(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                            int src_y) const {
  Decode();
  const gfx::Bitmap& image = m_pixels;
  const skin_gamma::Tables& g = skin_gamma::GetTables();
  const GammaRow blend = chosen_gamma_row.load(std::memory_order_relaxed);
  const std::vector<std::uint16_t>& linear = m_linear;
  const auto columns = static_cast<std::size_t>(image.Width());
  const std::size_t plane = columns * static_cast<std::size_t>(image.Height());
  if (linear.size() != plane * 3) return;
  ForEachTileRow(
      image, gfx::PixelFormat::Argb32, dc, x, y, width, height, src_x, src_y,
      [&image, &g, &linear, columns, plane, blend](std::uint32_t* d, int sy, int sx, int count) {
        const std::size_t at =
            static_cast<std::size_t>(sy) * columns + static_cast<std::size_t>(sx);
        const LinearRow from{linear.data() + at, linear.data() + plane + at,
                             linear.data() + 2 * plane + at};
        blend(d, image.Row32(sy) + sx, from, count, g);
      });
}

void CSkinBitmap::BlitCoverage(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                               int src_y, COLORREF colour) const {
  Decode();
  const gfx::Bitmap& image = m_pixels;
  const skin_gamma::Tables& g = skin_gamma::GetTables();
  // COLORREF 0x00BBGGRR into channels.
  const std::uint32_t red = colour & 0xff;
  const std::uint32_t green = (colour >> 8) & 0xff;
  const std::uint32_t blue = (colour >> 16) & 0xff;
  const Fill fill{Pack(red, green, blue), g.to_linear[red], g.to_linear[green], g.to_linear[blue]};
  const CoverageRow blend = chosen_coverage_row.load(std::memory_order_relaxed);
  ForEachTileRow(image, gfx::PixelFormat::Coverage8, dc, x, y, width, height, src_x, src_y,
                 [&image, &g, &fill, blend](std::uint32_t* d, int sy, int sx, int count) {
                   blend(d, image.Row8(sy) + sx, count, fill, g);
                 });
}

void CSkinBitmap::BlitOpaqueForm(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                                 int src_y) const {
  Decode();
  const gfx::Bitmap& image = m_pixels;
  ForEachTileRow(image, gfx::PixelFormat::Argb32, dc, x, y, width, height, src_x, src_y,
                 [&image](std::uint32_t* d, int sy, int sx, int count) {
                   const std::uint32_t* src = image.Row32(sy) + sx;
                   for (int i = 0; i < count; ++i)
                     d[i] = (src[i] >> 24) == 0 ? kOpaque | src[i] : kOpaque;
                 });
}
