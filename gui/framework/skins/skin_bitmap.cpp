// Document records of the skin images.
#include "gui/framework/skins/skin_bitmap.h"

#include "gui/framework/skins/gamma_tables.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/document_version.h"
#include "platform/gfx/png_image.h"

IMPLEMENT_SERIAL(CSkinBitmap, CObject, 1)
IMPLEMENT_SERIAL(CAnimBitmap, CSkinBitmap, 1)

namespace {

// Format versions at which the image records changed.
constexpr int kPngImageVersion = 94961;     // pixels stored as PNG
constexpr int kImageModeVersion = 95163;    // the mode is stored
constexpr int kImageMarginVersion = 95061;  // CAnimBitmap stores margins

// Bytes are skipped in pieces of this size.
constexpr UINT kSkipPiece = 4096;

void SkipBytes(CArchive& ar, std::uint64_t count) {
  ar.CheckBytesLeft(count);
  BYTE scratch[kSkipPiece];
  while (count > 0) {
    const UINT piece = static_cast<UINT>(std::min<std::uint64_t>(count, kSkipPiece));
    ar.EnsureRead(scratch, piece);
    count -= piece;
  }
}

int SaturatedSum(int a, int b, int c) {
  const long long sum = static_cast<long long>(a) + b + c;
  return static_cast<int>(
      std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void CSkinBitmap::SetPixels(gfx::Bitmap pixels) {
  ClearPixels();
  TakePixels(std::move(pixels));
}

void CSkinBitmap::TakePixels(gfx::Bitmap pixels) const {
  m_pixels = std::move(pixels);
  m_linear.clear();
  if (m_pixels.Empty()) return;
  m_width = m_pixels.Width();
  m_height = m_pixels.Height();
  if (m_pixels.Format() != gfx::PixelFormat::Argb32) return;
  const std::size_t plane = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
  m_linear.resize(plane * 3);
  const skin_gamma::Tables& g = skin_gamma::GetTables();
  std::size_t at = 0;
  for (int y = 0; y < m_height; ++y) {
    const std::uint32_t* row = m_pixels.Row32(y);
    for (int x = 0; x < m_width; ++x, ++at) {
      const std::uint32_t p = row[x];
      m_linear[at] = static_cast<std::uint16_t>(g.to_linear[p & 0xff]);
      m_linear[plane + at] = static_cast<std::uint16_t>(g.to_linear[(p >> 8) & 0xff]);
      m_linear[2 * plane + at] = static_cast<std::uint16_t>(g.to_linear[(p >> 16) & 0xff]);
    }
  }
}

void CSkinBitmap::ClearPixels() {
  std::lock_guard lock(m_decode_mutex);
  m_stored_png_pending.store(false, std::memory_order_release);
  m_stored_png.clear();
  m_stored_png.shrink_to_fit();
  m_pixels.Reset();
  m_linear.clear();
}

void CSkinBitmap::DecodeStoredPng() const {
  std::lock_guard lock(m_decode_mutex);
  if (!m_stored_png_pending.load(std::memory_order_relaxed)) return;
  gfx::Bitmap decoded;
  if (gfx::ReadPngFromMemory(m_stored_png.data(), m_stored_png.size(), decoded, IsCoverage()))
    TakePixels(std::move(decoded));
  m_stored_png.clear();
  m_stored_png.shrink_to_fit();
  m_stored_png_pending.store(false, std::memory_order_release);
}

void CSkinBitmap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  ar >> m_height >> m_width >> m_name;
  // A stored size no image can have (negative, or past what a bitmap may
  // hold) is kept as 0: the image then has no pixels, and no caller's
  // arithmetic on the size can overflow.
  if (m_width < 0 || m_width > gfx::Bitmap::kMaxDimension || m_height < 0 ||
      m_height > gfx::Bitmap::kMaxDimension)
    m_width = m_height = 0;
  const int version = GetDocumentVersion();
  if (version >= kImageModeVersion) ar >> m_mode;
  if (version >= kPngImageVersion)
    ReadStoredPng(ar);
  else
    ReadStoredPixels(ar);
}

// The datastream kept from the load while it is not decoded (so a stored
// image is the bytes it was read from), else the pixels encoded; an image
// without pixels stores none. Before PNG images: the 32-bit pixels.
void CSkinBitmap::Store(CArchive& ar) const {
  ar << m_height << m_width << m_name;
  const int version = GetDocumentVersion();
  if (version >= kImageModeVersion) ar << m_mode;
  if (version >= kPngImageVersion) {
    std::vector<BYTE> png;
    {
      std::lock_guard lock(m_decode_mutex);
      if (m_stored_png_pending.load(std::memory_order_acquire)) png = m_stored_png;
    }
    if (png.empty() && !m_pixels.Empty()) png = gfx::EncodePng(m_pixels);
    ar << static_cast<int>(png.size());
    if (!png.empty()) ar.Write(png.data(), static_cast<UINT>(png.size()));
    return;
  }
  const bool colours = !m_pixels.Empty() && m_pixels.Format() == gfx::PixelFormat::Argb32;
  const int count = colours ? m_pixels.Width() * m_pixels.Height() : 0;
  ar << count << 0;
  if (count > 0) ar.Write(m_pixels.Bytes(), static_cast<UINT>(count) * 4);
}

void CSkinBitmap::SetStoredPng(std::vector<BYTE> png, int width, int height) {
  ClearPixels();
  m_width = width;
  m_height = height;
  std::lock_guard lock(m_decode_mutex);
  m_stored_png = std::move(png);
  m_stored_png_pending.store(true, std::memory_order_release);
}

// An int32 byte count, then one PNG datastream of exactly that many bytes,
// kept for the first use. A datastream that does not decode leaves the
// image without pixels.
void CSkinBitmap::ReadStoredPng(CArchive& ar) {
  int count = 0;
  ar >> count;
  if (count < 0)
    throw CArchiveException(CArchiveException::genericException,
                            "skin image: negative PNG byte count");
  ar.CheckBytesLeft(static_cast<ULONGLONG>(count));
  std::vector<BYTE> png(static_cast<std::size_t>(count));
  if (count > 0) ar.EnsureRead(png.data(), static_cast<UINT>(count));
  ClearPixels();
  std::lock_guard lock(m_decode_mutex);
  m_stored_png = std::move(png);
  m_stored_png_pending.store(true, std::memory_order_release);
}

// An int32 pixel count, one int32 not used, then the 32-bit pixels. The
// pixels are kept only when they are exactly width x height; other counts
// would leave the buffer and the size disagreeing, so they are skipped and
// the image stays without pixels.
void CSkinBitmap::ReadStoredPixels(CArchive& ar) {
  int count = 0;
  int unused = 0;
  ar >> count >> unused;
  ClearPixels();
  if (count < 1) return;
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * 4;
  ar.CheckBytesLeft(bytes);
  gfx::Bitmap pixels;
  const bool fits = m_width > 0 && m_height > 0 &&
                    static_cast<std::uint64_t>(m_width) * static_cast<std::uint64_t>(m_height) ==
                        static_cast<std::uint64_t>(count) &&
                    pixels.Allocate(m_width, m_height, gfx::PixelFormat::Argb32);
  if (!fits) {
    SkipBytes(ar, bytes);
    return;
  }
  ar.EnsureRead(pixels.Bytes(), static_cast<UINT>(bytes));
  SetPixels(std::move(pixels));
}

void CAnimBitmap::Serialize(CArchive& ar) {
  CSkinBitmap::Serialize(ar);
  ar.Transfer(m_segmentCount).Transfer(m_mouseResponse);
  ar.Transfer(m_handleRangeEnd).Transfer(m_handleRangeStart);
  ar.Transfer(m_handleRect).Transfer(m_frameSize).Transfer(m_lastFrame).Transfer(m_type);
  if (GetDocumentVersion() >= kImageMarginVersion) {
    ar.Transfer(m_margins.left).Transfer(m_margins.right);
    ar.Transfer(m_margins.top).Transfer(m_margins.bottom);
  } else if (ar.IsLoading()) {
    m_margins = Margins{};
  }
}

void CAnimBitmap::SetGeometry(const Geometry& g) {
  m_segmentCount = g.segment_count;
  m_mouseResponse = g.mouse_response;
  m_handleRangeEnd = g.handle_range_end;
  m_handleRangeStart = g.handle_range_start;
  m_handleRect = g.handle_rect;
  m_frameSize = g.frame_size;
  m_lastFrame = g.last_frame;
  m_type = g.type;
  m_margins = g.margins;
}

CSize CAnimBitmap::GetCellSize() const {
  return {SaturatedSum(m_frameSize.cx, m_margins.left, m_margins.right),
          SaturatedSum(m_frameSize.cy, m_margins.top, m_margins.bottom)};
}
