// Pixel storage of Bitmap: one zeroed block of 32-bit units per image.
#include "platform/gfx/bitmap.h"

namespace gfx {

bool Bitmap::Allocate(int width, int height, PixelFormat format) {
  Reset();
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels > kMaxPixels) return false;
  // Four coverage pixels share one 32-bit unit, rounded up: a 5 x 3 plane has 15 pixels and takes
  // (15 + 3) / 4 = 4 units, the last with one spare byte.
  const std::size_t units = format == PixelFormat::Argb32 ? pixels : (pixels + 3) / 4;
  data_.assign(units, 0u);
  width_ = width;
  height_ = height;
  format_ = format;
  return true;
}

void Bitmap::Reset() {
  data_.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory back as well.
  data_.shrink_to_fit();
  width_ = 0;
  height_ = 0;
}

std::uint32_t Bitmap::Pixel32(int x, int y) const {
  if (format_ != PixelFormat::Argb32 || !Inside(x, y)) return 0;
  return Row32(y)[x];
}

std::uint8_t Bitmap::Coverage(int x, int y) const {
  if (format_ != PixelFormat::Coverage8 || !Inside(x, y)) return 0;
  return Row8(y)[x];
}

}  // namespace gfx
