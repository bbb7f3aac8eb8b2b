// BMP reader: see bmp_image.h. The file is parsed from a byte span whose
// every read is bounds-checked; the pixel array is decoded row by row into
// a freshly allocated Bitmap, which replaces the output only on success.
#include "platform/gfx/bmp_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fstream>
#include <iterator>
#include <utility>

namespace gfx {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Files larger than this are not skin images.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
// An RLE code of two bytes draws at most 255 pixels; an image that those
// codes could not cover from the bytes at hand is refused before it is
// allocated (a few bytes of "end of bitmap" would otherwise stand for an
// image of any size). The slack lets small images leave areas undrawn.
constexpr std::uint64_t kMaxRlePixelsPerByte = 128;
constexpr std::uint64_t kRleSlackPixels = std::uint64_t{256} * 256;

// These are the numbers stored in the file's compression field, so ReadHeader compares the raw
// value with them directly.
enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// Thrown by the parsing helpers at the first problem and turned into a false answer by
// ReadBmpFromMemory. `why` points at a string literal, so nothing owns or frees it.
struct Failure {
  const char* why;
};

// A view of the caller's bytes, which must outlive it. The U8, U16 and U32 reads are little-endian
// and throw when they would pass the end.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Has(std::size_t offset, std::size_t count) const {
    // Comparing with what is left after `offset`, rather than adding the two, keeps a huge offset
    // or count from wrapping round to a small sum.
    return offset <= size_ && count <= size_ - offset;
  }
  std::uint8_t U8(std::size_t at) const {
    if (!Has(at, 1)) throw Failure{"truncated"};
    return data_[at];
  }
  std::uint16_t U16(std::size_t at) const {
    if (!Has(at, 2)) throw Failure{"truncated"};
    return static_cast<std::uint16_t>(data_[at] | data_[at + 1] << 8);
  }
  std::uint32_t U32(std::size_t at) const {
    if (!Has(at, 4)) throw Failure{"truncated"};
    return static_cast<std::uint32_t>(data_[at]) | static_cast<std::uint32_t>(data_[at + 1]) << 8 |
           static_cast<std::uint32_t>(data_[at + 2]) << 16 |
           static_cast<std::uint32_t>(data_[at + 3]) << 24;
  }
  // Not checked here: the caller must already have tested the range with Has.
  const std::uint8_t* At(std::size_t at) const { return data_ + at; }
  std::size_t Size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// One channel described by a bit mask, scaled to 8 bits.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit MaskChannel(std::uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
    // A wider channel keeps its top eight bits. The mask 0x3FF00000 starts with shift 20 and 10
    // bits and ends with shift 22 and 8 bits.
    if (bits > 8) {
      shift += bits - 8;
      bits = 8;
    }
  }
  std::uint32_t Get(std::uint32_t v) const {
    // An absent channel reads as 0; without this exit `max` would be 0 and the division below
    // would divide by it.
    if (bits == 0) return 0;
    const std::uint32_t max = (1u << bits) - 1;
    const std::uint32_t raw = (v & mask) >> shift & max;
    // Scales 0..max to 0..255, rounding to nearest. With 5 bits max is 31: 16 gives (4080 + 15) /
    // 31 = 132, and 31 gives exactly 255.
    return (raw * 255 + max / 2) / max;
  }
};

struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool top_down = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  std::size_t palette_at = 0;
  std::size_t palette_entry = 4;  // 3 for the core header
  std::size_t pixels_at = 0;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
};

// Bytes of one stored row of an uncompressed image, padded to 32 bits.
std::size_t RowBytes(const Header& h) {
  // Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4 units, so 16 bytes, of which 15 carry
  // pixels.
  return (static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.bits) + 31) / 32 * 4;
}

// Bytes an uncompressed image needs; the last row need not be padded out.
std::size_t UncompressedBytes(const Header& h) {
  const std::size_t last_row =
      (static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.bits) + 7) / 8;
  // A 5 x 2 image of 24 bits needs 16 + 15 = 31 bytes. The height must be at least 1, or the
  // subtraction wraps; ReadHeader checks that first.
  return RowBytes(h) * (static_cast<std::size_t>(h.height) - 1) + last_row;
}

// Gathers the fields, then checks them in an order where each test relies on the ones before it. A
// header that comes back has a size within the Bitmap limits, a depth that fits its compression
// and, when uncompressed, all its pixel bytes present; the decoders depend on this.
Header ReadHeader(const Reader& r) {
  if (r.U8(0) != 'B' || r.U8(1) != 'M') throw Failure{"not a BMP file (no \"BM\" signature)"};
  Header h;
  h.pixels_at = r.U32(10);
  const std::uint32_t header_size = r.U32(kFileHeaderSize);
  if (header_size == kCoreHeaderSize) {
    h.width = r.U16(18);
    h.height = r.U16(20);
    if (r.U16(22) != 1) throw Failure{"plane count is not 1"};
    h.bits = r.U16(24);
    h.palette_entry = 3;
  } else if (header_size >= kInfoHeaderSize && header_size <= 124) {
    h.width = static_cast<std::int32_t>(r.U32(18));
    const auto height = static_cast<std::int32_t>(r.U32(22));
    h.top_down = height < 0;
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart in 32 bits.
    // The range check below then refuses it.
    h.height = h.top_down ? -static_cast<std::int64_t>(height) : height;
    if (r.U16(26) != 1) throw Failure{"plane count is not 1"};
    h.bits = r.U16(28);
    h.compression = r.U32(30);
    h.colours_used = r.U32(46);
    if (h.compression == kBitFields) {
      // The masks follow a 40-byte header, or sit inside a longer one.
      const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
      // Offset 54 serves both layouts: it is the first byte after a 40-byte header and the first
      // byte past the common fields of a longer one.
      h.masks = {r.U32(at), r.U32(at + 4), r.U32(at + 8)};
    }
  } else {
    throw Failure{"unknown header size"};
  }
  h.palette_at = kFileHeaderSize + header_size;
  if (h.compression == kBitFields && header_size == kInfoHeaderSize) h.palette_at += 12;
  // Has to come before the pixel count: the casts to an unsigned type and the product below need
  // positive, bounded sides.
  if (h.width < 1 || h.height < 1 || h.width > Bitmap::kMaxDimension ||
      h.height > Bitmap::kMaxDimension)
    throw Failure{"image size out of range"};
  if (static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) > Bitmap::kMaxPixels)
    throw Failure{"image size out of range"};
  switch (h.compression) {
    case kRgb:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        throw Failure{"unsupported bit depth"};
      break;
    case kRle8:
    case kRle4:
      if (h.bits != (h.compression == kRle8 ? 8 : 4))
        throw Failure{"RLE compression does not match the bit depth"};
      if (h.top_down) throw Failure{"a compressed image cannot be top-down"};
      break;
    case kBitFields:
      if (h.bits != 16 && h.bits != 32) throw Failure{"bit fields need 16 or 32 bits"};
      break;
    default:
      throw Failure{"unsupported compression"};
  }
  // Also keeps the subtraction for the RLE check below from wrapping.
  if (h.pixels_at >= r.Size()) throw Failure{"pixel data offset past the end of the file"};
  if (h.compression == kRle8 || h.compression == kRle4) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    const std::uint64_t bytes = r.Size() - h.pixels_at;
    // A 1000 x 1000 image exceeds the slack of 65536 by 934464 pixels, so it needs at least 7301
    // bytes of data. An image of up to 256 x 256 pixels passes with any amount.
    if (pixels > bytes * kMaxRlePixelsPerByte + kRleSlackPixels)
      throw Failure{"RLE image larger than its data could describe"};
  } else if (!r.Has(h.pixels_at, UncompressedBytes(h))) {
    // Checked before the image is allocated: a short file cannot claim a
    // large image.
    throw Failure{"pixel data truncated"};
  }
  return h;
}

// The colour table as 0x00RRGGBB; entries the file lacks stay black.
std::vector<std::uint32_t> ReadPalette(const Reader& r, const Header& h) {
  // Deeper pixels hold their colours directly, so a table is neither needed nor read.
  if (h.bits > 8) return {};
  const std::size_t max_entries = std::size_t{1} << h.bits;
  std::size_t count = h.colours_used == 0 ? max_entries : h.colours_used;
  // The file's count may exceed what the depth can index; at 8 bits a count of 1000 is read as
  // 256.
  count = std::min(count, max_entries);
  // Sized for the depth and not for the file's count, so every index the decoders can form lies
  // inside the table.
  std::vector<std::uint32_t> palette(max_entries, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = h.palette_at + i * h.palette_entry;
    // Only the three colour bytes are required; the fourth byte of a 4-byte entry is skipped
    // unread.
    if (!r.Has(at, 3)) throw Failure{"colour table truncated"};
    palette[i] = static_cast<std::uint32_t>(r.U8(at + 2)) << 16 |
                 static_cast<std::uint32_t>(r.U8(at + 1)) << 8 | r.U8(at);
  }
  return palette;
}

// Reads the rows through unchecked pointers, relying on ReadHeader having found UncompressedBytes
// at pixels_at.
void DecodeUncompressed(const Reader& r, const Header& h, const std::vector<std::uint32_t>& palette,
                        Bitmap& out) {
  const auto width = static_cast<std::size_t>(h.width);
  const std::size_t row_bytes = RowBytes(h);
  const auto rows = static_cast<std::size_t>(h.height);
  std::array<MaskChannel, 3> channels;
  if (h.compression == kBitFields) {
    channels = {MaskChannel(h.masks[0]), MaskChannel(h.masks[1]), MaskChannel(h.masks[2])};
  } else if (h.bits == 16) {
    channels = {MaskChannel(0x7C00), MaskChannel(0x03E0), MaskChannel(0x001F)};
  }
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint8_t* src = r.At(h.pixels_at + row * row_bytes);
    // Stored rows run from the bottom unless the height was negative: of three rows, stored row 0
    // becomes y = 2.
    const int y = static_cast<int>(h.top_down ? row : rows - 1 - row);
    std::uint32_t* dst = out.Row32(y);
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      switch (h.bits) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 takes bit 5 of the second byte.
          pixel = palette[(src[x / 8] >> (7 - x % 8)) & 1];
          break;
        case 4:
          pixel = palette[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xf];
          break;
        case 8:
          pixel = palette[src[x]];
          break;
        case 16: {
          const std::uint32_t v = src[2 * x] | src[2 * x + 1] << 8;
          pixel = channels[0].Get(v) << 16 | channels[1].Get(v) << 8 | channels[2].Get(v);
          break;
        }
        case 24:
          pixel = static_cast<std::uint32_t>(src[3 * x + 2]) << 16 |
                  static_cast<std::uint32_t>(src[3 * x + 1]) << 8 | src[3 * x];
          break;
        case 32: {
          const std::uint32_t v = static_cast<std::uint32_t>(src[4 * x]) |
                                  static_cast<std::uint32_t>(src[4 * x + 1]) << 8 |
                                  static_cast<std::uint32_t>(src[4 * x + 2]) << 16 |
                                  static_cast<std::uint32_t>(src[4 * x + 3]) << 24;
          // Both forms leave the top byte 0, which this Bitmap reads as opaque.
          pixel = h.compression == kBitFields
                      ? channels[0].Get(v) << 16 | channels[1].Get(v) << 8 | channels[2].Get(v)
                      : v & 0x00ffffff;
          break;
        }
      }
      dst[x] = pixel;
    }
  }
}

// RLE8 / RLE4: runs and absolute stretches of palette indices; escapes end
// a line, end the image or move the position. Writes outside the image are
// dropped; a stream that ends without its end mark keeps what it drew.
void DecodeRle(const Reader& r, const Header& h, const std::vector<std::uint32_t>& palette,
               Bitmap& out) {
  const bool four = h.compression == kRle4;
  const std::int64_t width = h.width;
  const std::int64_t height = h.height;
  std::int64_t x = 0;
  std::int64_t line = 0;  // counted from the bottom
  // Moves on even when the pixel is dropped, so that the position stays in step with the stream. A
  // run past the right edge does not wrap; only an escape changes the line.
  auto put = [&](std::uint32_t index) {
    if (x < width && line < height)
      out.Row32(static_cast<int>(height - 1 - line))[x] = palette[index & (four ? 0xf : 0xff)];
    ++x;
  };
  std::size_t at = h.pixels_at;
  while (r.Has(at, 2) && line < height) {
    const std::uint8_t count = r.U8(at);
    const std::uint8_t value = r.U8(at + 1);
    at += 2;
    if (count > 0) {
      // In RLE4 the two halves of the value alternate: count 5 with value 0x3A draws 3, A, 3, A,
      // 3.
      for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0xf) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++line;
    } else if (value == 1) {  // end of image
      return;
    } else if (value == 2) {  // move
      if (!r.Has(at, 2)) throw Failure{"RLE stream truncated"};
      // The move is relative and goes only right and up. The pixels it passes keep the zero that
      // Allocate gave them.
      x += r.U8(at);
      line += r.U8(at + 1);
      at += 2;
    } else {  // absolute stretch of `value` indices, padded to 16 bits
      // Five RLE4 indices take 3 bytes, and `at` then advances by 4 to stay on an even distance.
      const std::size_t bytes = four ? (value + 1u) / 2 : value;
      if (!r.Has(at, bytes)) throw Failure{"RLE stream truncated"};
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = r.U8(at + (four ? static_cast<std::size_t>(i / 2) : i));
        put(four ? (i % 2 == 0 ? b >> 4 : b & 0xf) : b);
      }
      // The padding byte may be absent at the end of the data. `at` then lies past the end, Has
      // answers false and the loop stops.
      at += (bytes + 1) & ~std::size_t{1};
    }
  }
}

}  // namespace

bool ReadBmpFromMemory(const std::uint8_t* data, std::size_t size, Bitmap& out,
                       std::string* error) {
  try {
    // 26 bytes are the two smallest headers together. The null test also covers an empty file, for
    // which ReadBmpFile may pass a null pointer.
    if (data == nullptr || size < kFileHeaderSize + kCoreHeaderSize) throw Failure{"truncated"};
    const Reader r(data, size);
    const Header h = ReadHeader(r);
    const std::vector<std::uint32_t> palette = ReadPalette(r, h);
    // Decoded into a local image because DecodeRle can still throw after drawing a part.
    Bitmap image;
    if (!image.Allocate(static_cast<int>(h.width), static_cast<int>(h.height), PixelFormat::Argb32))
      throw Failure{"image size out of range"};
    if (h.compression == kRle8 || h.compression == kRle4)
      DecodeRle(r, h, palette, image);
    else
      DecodeUncompressed(r, h, palette, image);
    out = std::move(image);
    return true;
  } catch (const Failure& f) {
    if (error != nullptr) *error = f.why;
    return false;
  }
}

bool ReadBmpFile(const std::string& path, Bitmap& out, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error != nullptr) *error = "cannot open the file";
    return false;
  }
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // tellg answers -1 on failure, so the sign is tested before the cast would turn it into a huge
  // size.
  if (length < 0 || static_cast<std::size_t>(length) > kMaxFileBytes) {
    if (error != nullptr) *error = "file too large";
    return false;
  }
  file.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  // An empty file skips the read and is refused as truncated by ReadBmpFromMemory.
  if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), length)) {
    if (error != nullptr) *error = "cannot read the file";
    return false;
  }
  return ReadBmpFromMemory(bytes.data(), bytes.size(), out, error);
}

// Writes 54 bytes of headers and then the rows. The order of the calls below is the file layout,
// so none can be moved or left out.
std::vector<std::uint8_t> EncodeBmp24(const Bitmap& image) {
  if (image.Empty() || image.Format() != PixelFormat::Argb32) return {};
  const auto width = static_cast<std::uint32_t>(image.Width());
  const auto height = static_cast<std::uint32_t>(image.Height());
  const std::uint32_t row_bytes = (width * 3 + 3) / 4 * 4;
  // Fits 32 bits: kMaxPixels bounds the colour bytes to about 201 million, and padding adds at
  // most 3 bytes a row.
  const std::uint32_t pixel_bytes = row_bytes * height;
  const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(offset + pixel_bytes);
  auto u16 = [&](std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  bytes.push_back('B');
  bytes.push_back('M');
  u32(offset + pixel_bytes);
  u32(0);
  u32(offset);
  u32(kInfoHeaderSize);
  u32(width);
  // Written as a positive number, which marks the rows as bottom-up and matches the loop below.
  u32(height);
  u16(1);
  u16(24);
  u32(kRgb);
  u32(pixel_bytes);
  u32(2835);  // 72 dpi
  u32(2835);
  u32(0);
  u32(0);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint32_t* src = image.Row32(static_cast<int>(height - 1 - row));
    for (std::uint32_t x = 0; x < width; ++x) {
      // Blue goes first, as DecodeUncompressed reads it back; the transparency byte is not
      // written.
      bytes.push_back(static_cast<std::uint8_t>(src[x]));
      bytes.push_back(static_cast<std::uint8_t>(src[x] >> 8));
      bytes.push_back(static_cast<std::uint8_t>(src[x] >> 16));
    }
    // Fills the row to a multiple of four: a width of 5 has 15 colour bytes and gets one zero.
    for (std::uint32_t pad = width * 3; pad < row_bytes; ++pad) bytes.push_back(0);
  }
  return bytes;
}

}  // namespace gfx
