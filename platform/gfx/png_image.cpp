// PNG decoding and encoding over libpng 1.6.
//
// libpng reports errors by calling our error routine, which jumps back to
// the setjmp point of the call in progress. Everything that owns memory
// (C++ objects) lives in a context object created before setjmp, outside
// the frame that jumps, so a jump skips no destructor; the frames between
// the jump and its target are libpng's and our plain callbacks.
#include "platform/gfx/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

namespace gfx {
namespace {

// Deflate cannot expand data by more than about 1032 to 1; an image whose
// raw rows could not come out of the input is refused before its rows are
// allocated. The margin covers zlib and chunk framing.
constexpr std::uint64_t kMaxInflateRatio = 1100;
constexpr std::uint64_t kInflateSlack = 4096;
// Ancillary chunks (text, profiles) are never needed; keep them small.
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;
// Largest PNG file read into memory.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

// libpng does not allow its error routine to return. The jump value 1 makes setjmp answer
// non-zero, so Decode or Encode returns false.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Given instead of a null pointer, with which libpng would print warnings itself.
void OnPngWarning(png_structp, png_const_charp) {}

// pos never exceeds size; ReadFromMemory relies on this for its subtraction.
struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Compares with the bytes left, since pos + count could wrap around. png_error does not return,
  // so nothing is copied on a short input.
  if (count > in->size - in->pos) png_error(png, "datastream cut short");
  std::memcpy(out, in->data + in->pos, count);
  in->pos += count;
}

// What a decode builds; owned outside the jumping frame.
struct DecodeContext {
  std::vector<std::uint8_t> rows;
  // These point into rows, which must not be resized once they are set.
  std::vector<png_bytep> row_pointers;
  Bitmap image;
};

// The libpng part of a decode. Only plain values live in this frame.
bool Decode(png_structp png, png_infop info, MemoryInput& input, bool coverage_only,
            DecodeContext& ctx) {
  // Must come before any libpng call that can fail: each later error in this function lands here.
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, &input, ReadFromMemory);
  png_set_user_limits(png, Bitmap::kMaxDimension, Bitmap::kMaxDimension);
  png_set_chunk_cache_max(png, 256);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Widened before multiplying, as the product of two 32-bit sides may not fit in 32 bits.
  if (static_cast<std::uint64_t>(width) * height > Bitmap::kMaxPixels) return false;
  // Each raw row carries one filter byte: 100 x 50 RGB pixels at 8 bits make (300 + 1) * 50 =
  // 15050 bytes. An input of 100 bytes may claim at most 100 * 1100 + 4096 = 114096.
  const std::uint64_t raw_bytes =
      (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) * height;
  if (raw_bytes > static_cast<std::uint64_t>(input.size) * kMaxInflateRatio + kInflateSlack)
    return false;

  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_bgr(png);
  png_set_invert_alpha(png);
  png_set_interlace_handling(png);
  // Applies the requested transformations to the header data, so that the queries below describe
  // the rows as delivered, not as stored.
  png_read_update_info(png, info);

  const int colour_type = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) != 8) return false;
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::size_t channels = png_get_channels(png, info);
  // Ensures tightly packed rows of the layout ConvertPngRows expects, such as 40 bytes for 10 RGBA
  // pixels.
  if (channels == 0 || channels > 4 || row_bytes != channels * width) return false;

  if (!ctx.image.Allocate(static_cast<int>(width), static_cast<int>(height),
                          coverage_only ? PixelFormat::Coverage8 : PixelFormat::Argb32))
    return false;
  // A failed allocation throws from here to ReadPngFromMemory without crossing a libpng frame.
  ctx.rows.resize(row_bytes * height);
  ctx.row_pointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) ctx.row_pointers[y] = ctx.rows.data() + row_bytes * y;
  png_read_image(png, ctx.row_pointers.data());
  // Reads on to the end chunk, so a datastream cut off after its pixels is refused too.
  png_read_end(png, nullptr);

  return ConvertPngRows(ctx.rows.data(), row_bytes, colour_type, ctx.image);
}

struct EncodeContext {
  // Borrowed from the caller of WritePngToStream and valid during that call only.
  const PngWriteFn* write;
  std::vector<png_bytep> row_pointers;
};

void WriteToStream(png_structp png, png_bytep data, png_size_t count) {
  auto* ctx = static_cast<EncodeContext*>(png_get_io_ptr(png));
  // The error is raised after the handler has ended: jumping out of a catch block would skip the
  // release of the exception.
  bool failed = false;
  try {
    (*ctx->write)(data, count);
  } catch (...) {
    failed = true;  // never unwind through libpng
  }
  if (failed) png_error(png, "write failed");
}
// With a null flush routine libpng may fall back to its own, which treats the I/O pointer as a C
// stream; here it is an EncodeContext.
void FlushNothing(png_structp) {}

bool Encode(png_structp png, png_infop info, const Bitmap& image, EncodeContext& ctx) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool coverage = image.Format() == PixelFormat::Coverage8;
  png_set_write_fn(png, &ctx, WriteToStream, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
               static_cast<png_uint_32>(image.Height()), 8,
               coverage ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Only the pointers are handed over, so the image must stay unchanged until png_write_png is
  // done.
  png_set_rows(png, info, ctx.row_pointers.data());
  // On a little-endian machine the pixel 0x40112233 lies in memory as 33 22 11 40. The two
  // transformations write it as red 11, green 22, blue 33 and alpha bf, which is 255 - 0x40.
  png_write_png(
      png, info,
      coverage ? PNG_TRANSFORM_IDENTITY : (PNG_TRANSFORM_BGR | PNG_TRANSFORM_INVERT_ALPHA),
      nullptr);
  return true;
}

}  // namespace

bool ConvertPngRows(const std::uint8_t* rows, std::size_t row_bytes, int colour_type, Bitmap& out) {
  std::size_t channels = 0;
  switch (colour_type) {
    case kPngGrey:
      channels = 1;
      break;
    case kPngGreyAlpha:
      channels = 2;
      break;
    case kPngRgb:
      channels = 3;
      break;
    case kPngRgba:
      channels = 4;
      break;
    default:
      return false;
  }
  // Longer rows are accepted and their padding is skipped. The caller must supply out.Height()
  // rows, as their number cannot be checked here.
  if (out.Empty() || row_bytes < channels * static_cast<std::size_t>(out.Width())) return false;
  const bool coverage = out.Format() == PixelFormat::Coverage8;
  // The coverage byte of each type: grey, grey, blue, green.
  const std::size_t coverage_byte = colour_type == kPngRgba ? 1 : 0;
  const int width = out.Width();
  for (int y = 0; y < out.Height(); ++y) {
    const std::uint8_t* s = rows + row_bytes * static_cast<std::size_t>(y);
    if (coverage) {
      std::uint8_t* d = out.Row8(y);
      for (int x = 0; x < width; ++x, s += channels) d[x] = s[coverage_byte];
      continue;
    }
    std::uint32_t* d = out.Row32(y);
    for (int x = 0; x < width; ++x, s += channels) {
      switch (colour_type) {
        case kPngGrey:
          // Repeats the grey byte in all three colours: 0x80 becomes 0x808080, with the top byte 0
          // for opaque.
          d[x] = s[0] * 0x010101u;
          break;
        case kPngGreyAlpha:
          // Widened first, because a byte of 0x80 or more shifted by 24 would not fit in an int.
          d[x] = static_cast<std::uint32_t>(s[1]) << 24 | s[0] * 0x010101u;
          break;
        case kPngRgb:
          // Bytes 10 20 30 (hex), in blue, green, red order, become 0x00302010.
          d[x] = static_cast<std::uint32_t>(s[2]) << 16 | s[1] << 8 | s[0];
          break;
        // Only kPngRgba is left here; unknown types were refused by the first switch.
        default:
          d[x] = static_cast<std::uint32_t>(s[3]) << 24 | static_cast<std::uint32_t>(s[2]) << 16 |
                 s[1] << 8 | s[0];
          break;
      }
    }
  }
  return true;
}

bool ReadPngFromMemory(const std::uint8_t* data, std::size_t size, Bitmap& out,
                       bool coverage_only) {
  // The size is tested first because the signature check reads 8 bytes.
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryInput input{data, size, 0};
  DecodeContext ctx;
  bool ok = false;
  try {
    ok = Decode(png, info, input, coverage_only, ctx);
  } catch (const std::bad_alloc&) {
    ok = false;  // the image did not fit in memory
  }
  png_destroy_read_struct(&png, &info, nullptr);
  // Moved only after a complete decode, which is what keeps `out` untouched on failure.
  if (ok) out = std::move(ctx.image);
  return ok;
}

bool ReadPngFile(const std::string& path, Bitmap& out, bool coverage_only) {
  // Opened at the end, so that the position is the file's length.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff length = file.tellg();
  // Also catches the -1 that tellg gives on failure.
  if (length <= 0 || static_cast<std::uintmax_t>(length) > kMaxFileBytes) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) return false;
  return ReadPngFromMemory(bytes.data(), bytes.size(), out, coverage_only);
}

bool WritePngToStream(const Bitmap& image, const PngWriteFn& write) {
  if (image.Empty()) return false;
  EncodeContext ctx{&write, {}};
  // Filled before libpng's structures exist, so an allocation failure here leaves none of them
  // behind.
  ctx.row_pointers.resize(static_cast<std::size_t>(image.Height()));
  for (int y = 0; y < image.Height(); ++y)
    ctx.row_pointers[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(image.Bytes() + image.Stride() * y);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool ok = Encode(png, info, image, ctx);
  png_destroy_write_struct(&png, &info);
  return ok;
}

std::vector<std::uint8_t> EncodePng(const Bitmap& image) {
  std::vector<std::uint8_t> bytes;
  const bool ok = WritePngToStream(image, [&](const std::uint8_t* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  // Drops the pieces already collected, so a partial datastream is never returned.
  if (!ok) bytes.clear();
  return bytes;
}

bool WritePngFile(const std::string& path, const Bitmap& image) {
  // Encoded before the file is opened: an image that fails to encode leaves an existing file as it
  // was.
  std::vector<std::uint8_t> bytes = EncodePng(image);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and the close counts too, since buffered data may
  // fail only then.
  return std::fclose(f) == 0 && written;
}

}  // namespace gfx
