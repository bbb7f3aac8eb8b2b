// Skin images from files: the side-car text beside an image (its geometry),
// PNG files through the PNG layer, and BMP files with a mask file or a
// transparent pixel. Files come from skin folders on disk and are
// untrusted: numbers saturate, unknown lines are ignored, and an image that
// does not decode is reported and missing.
//
// GUI thread only.
#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_file_text.h"
#include "platform/gfx/bmp_image.h"
#include "platform/gfx/png_image.h"
#include "platform/io/paths.h"
#include "platform/win/message_sink.h"

using namespace std::string_view_literals;

namespace {

// Side-car line tokens: the first blank or comma ends a token (a tab does
// not); a token starting with ";" ends the line; a separator at the very
// start makes the whole rest one token.
std::vector<std::string_view> SideCarTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::string_view rest = line;
  while (!rest.empty()) {
    const std::size_t sep = rest.find_first_of(" ,");
    if (sep == std::string_view::npos || sep == 0) {
      tokens.push_back(rest);
      break;
    }
    const std::string_view token = rest.substr(0, sep);
    rest = skin_text::TrimLeft(rest.substr(sep + 1));
    if (token.front() == ';') break;
    tokens.push_back(token);
  }
  return tokens;
}

// The mouse response (or orientation) a word's first letter names; -2 for
// another letter.
int ResponseOf(std::string_view word) {
  switch (word.empty() ? '\0' : word.front()) {
    case 'v':
    case 't':
      return skin_image::kMouseVertical;
    case 'h':
    case 'f':
      return skin_image::kMouseHorizontal;
    case 'c':
      return skin_image::kMouseClick;
    case 'r':
      return skin_image::kMouseRotary;
    case 's':
      return skin_image::kMouseStep;
    default:
      return -2;
  }
}

bool FileExists(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return file.good();
}

bool HasPngExtension(const std::string& path) {
  const std::string_view ext = skin_text::Extension(path);
  return ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'p' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'n' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'g';
}

}  // namespace

void CSkinBitmap::MakeCoveragePlane(const gfx::Bitmap& colours) {
  gfx::Bitmap plane;
  if (colours.Empty() ||
      !plane.Allocate(colours.Width(), colours.Height(), gfx::PixelFormat::Coverage8)) {
    ClearPixels();
    return;
  }
  for (int y = 0; y < colours.Height(); ++y) {
    const std::uint32_t* src = colours.Row32(y);
    std::uint8_t* dst = plane.Row8(y);
    for (int x = 0; x < colours.Width(); ++x) {
      const std::uint32_t p = src[x];
      dst[x] = static_cast<std::uint8_t>((((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3);
    }
  }
  SetPixels(std::move(plane));
}

bool CSkinBitmap::LoadImageFile(const std::string& path, int transparent_x, int transparent_y) {
  ClearPixels();
  m_width = m_height = 0;
  if (!FileExists(path)) return true;
  if (HasPngExtension(path)) {
    gfx::Bitmap decoded;
    if (gfx::ReadPngFile(path, decoded, IsCoverage())) SetPixels(std::move(decoded));
    return false;
  }
  gfx::Bitmap image;
  std::string error;
  if (!gfx::ReadBmpFile(path, image, &error)) {
    ShowUserMessage("Error Loading Image: " + path + ": " + error);
    return true;
  }
  if (IsCoverage()) {
    MakeCoveragePlane(image);
    return false;
  }
  const std::string mask_path = std::string(skin_text::WithoutExtension(path)) + "_mask.bmp";
  gfx::Bitmap mask;
  if (FileExists(mask_path) && !gfx::ReadBmpFile(mask_path, mask, &error)) {
    ShowUserMessage("Error Loading Image: " + mask_path + ": " + error);
    mask.Reset();
  }
  if (!mask.Empty()) {
    // The mask's red value is the transparency; a mask smaller than the
    // image leaves the rest opaque.
    for (int y = 0; y < image.Height(); ++y) {
      std::uint32_t* row = image.Row32(y);
      for (int x = 0; x < image.Width(); ++x)
        row[x] = (row[x] & 0x00ffffff) | (mask.Pixel32(x, y) & 0x00ff0000) << 8;
    }
  } else if (transparent_x >= 0 && transparent_x < image.Width() && transparent_y >= 0 &&
             transparent_y < image.Height()) {
    const std::uint32_t key = image.Pixel32(transparent_x, transparent_y);
    for (int y = 0; y < image.Height(); ++y) {
      std::uint32_t* row = image.Row32(y);
      for (int x = 0; x < image.Width(); ++x)
        if (row[x] == key) row[x] = 0xff000000u;
    }
  }
  SetPixels(std::move(image));
  return false;
}

CAnimBitmap::SideCar CAnimBitmap::ApplySideCarText(std::string_view text) {
  SideCar result;
  skin_text::ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> t = SideCarTokens(line);
    if (t.empty()) return;
    const std::string_view key = t[0];
    const std::size_t values = t.size() - 1;
    auto num = [&](std::size_t i) { return skin_text::ParseDecimal(t[i]); };
    if (key == "type"sv) {
      if (values < 1) return;
      if (t[1] == "slider"sv) m_type = skin_image::kSlider;
      if (t[1] == "knob"sv || t[1] == "animated"sv) m_type = skin_image::kKnob;
      if (t[1] == "button"sv) m_type = skin_image::kButton;
      if (t[1] == "bargraph"sv) m_type = skin_image::kBarGraph;
    } else if (key == "frame_size"sv) {
      if (values < 2) return;
      m_frameSize = CSize(num(1), num(2));
      result.frame_size_given = true;
    } else if (key == "padding"sv) {
      if (values < 4) return;
      m_margins.top = num(1);
      m_margins.bottom = num(2);
      m_margins.left = num(3);
      m_margins.right = num(4);
    } else if (key == "handle_rect"sv) {
      if (values < 4) return;
      m_handleRect = CRect(num(1), num(2), num(3), num(4));
    } else if (key == "handle_range"sv || key == "segment"sv) {
      if (values < 2) return;
      m_handleRangeStart = num(1);
      m_handleRangeEnd = num(2);
    } else if (key == "orientation"sv || key == "tiled"sv || key == "mouse_response"sv) {
      if (values < 1) return;
      const int response = ResponseOf(t[1]);
      if (response != -2) m_mouseResponse = response;
    } else if (key == "line_end_length"sv || key == "segment_count"sv) {
      if (values < 1) return;
      m_segmentCount = num(1);
    } else if (key == "transparent_pixel"sv) {
      if (values < 2) return;
      result.transparent = CPoint(num(1), num(2));
    }
  });
  return result;
}

bool CAnimBitmap::LoadSkinBitmap(const std::string& path) {
  SideCar side_car;
  std::string text;
  if (skin_text::ReadTextFile(std::string(skin_text::WithoutExtension(path)) + ".txt", text))
    side_car = ApplySideCarText(text);
  if (LoadImageFile(path, side_car.transparent.x, side_car.transparent.y)) return true;
  if (side_car.frame_size_given) {
    // A frame taller than the image still leaves frame 0.
    m_lastFrame = m_frameSize.cy < 1 ? 0 : std::max(0, m_height / m_frameSize.cy - 1);
  } else {
    m_frameSize = CSize(m_width, m_height);
    m_lastFrame = 0;
  }
  return false;
}
