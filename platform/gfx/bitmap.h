// Bitmap: an image held as raw pixels in memory, rows top to bottom, for code
// that reads and writes pixels directly (skin images, their decoders and the
// blits that mix them into a paint surface).
//
// Two pixel forms: 32-bit pixels 0xTTRRGGBB (blue in the lowest byte, the top
// byte the transparency: 0 opaque, 255 fully transparent) and an 8-bit
// coverage plane (one byte per pixel, 255 full, 0 none). Rows are packed:
// width pixels each, no padding.
//
// A bitmap is a plain value owned by one thread at a time; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

enum class PixelFormat {
  Argb32,     // 0xTTRRGGBB, TT = transparency
  Coverage8,  // one coverage byte per pixel
};

class Bitmap {
 public:
  // Largest width or height, and largest pixel count, a bitmap may take;
  // larger requests are refused so a damaged size cannot exhaust memory.
  static constexpr int kMaxDimension = 16384;
  static constexpr std::size_t kMaxPixels = std::size_t{1} << 26;

  Bitmap() = default;

  // Replaces the pixels with a zeroed image of this size; answers false (and
  // leaves the bitmap empty) for a size outside the limits or not positive.
  bool Allocate(int width, int height, PixelFormat format);
  // Drops the pixels.
  void Reset();

  // True when the bitmap holds no pixels.
  bool Empty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  int BytesPerPixel() const { return format_ == PixelFormat::Argb32 ? 4 : 1; }
  // Bytes from one row to the next.
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * BytesPerPixel(); }

  // Raw rows; y must lie inside the image and the form must match.
  std::uint32_t* Row32(int y) { return data_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row32(int y) const {
    return data_.data() + static_cast<std::size_t>(y) * width_;
  }
  std::uint8_t* Row8(int y) { return Bytes() + static_cast<std::size_t>(y) * width_; }
  const std::uint8_t* Row8(int y) const { return Bytes() + static_cast<std::size_t>(y) * width_; }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(data_.data()); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(data_.data()); }

  // Checked probes: 0 when there are no pixels, the point lies outside or
  // the bitmap holds the other form.
  std::uint32_t Pixel32(int x, int y) const;
  std::uint8_t Coverage(int x, int y) const;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Argb32;
  std::vector<std::uint32_t> data_;  // 32-bit units; a coverage plane is packed into them
};

}  // namespace gfx
