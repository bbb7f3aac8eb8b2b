/*
 * Compares a bitmap with a stored PNG pixel by pixel, or rewrites that PNG when the environment
 * asks for it. Sizes are checked first, since the pixel loop reads both images at the same
 * coordinates. The loop counts the pixels beyond the tolerance and builds a difference picture as
 * it goes, and both the image and that picture are saved only when the comparison fails.
 */
#include "support/golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/gfx/png_image.h"

namespace testsupport {

namespace {

// The bytes become signed before the subtraction, so 3 against 5 gives 2 and not a wrapped
// unsigned value.
int ChannelDiff(std::uint32_t a, std::uint32_t b, int shift) {
  return std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
}

}  // namespace

::testing::AssertionResult MatchesGolden(const gfx::Bitmap& image, const std::string& name,
                                         int tolerance) {
  const std::string golden_path = std::string(MV_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  const char* update = std::getenv("MV_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    if (!gfx::WritePngFile(golden_path, image))
      return ::testing::AssertionFailure() << "cannot write " << golden_path;
    return ::testing::AssertionSuccess();
  }
  gfx::Bitmap golden;
  if (!gfx::ReadPngFile(golden_path, golden, false))
    return ::testing::AssertionFailure()
           << "no golden image " << golden_path << " (MV_UPDATE_GOLDEN=1 writes it)";
  std::ostringstream why;
  int bad = 0;
  int worst = 0;
  // Stays empty when the sizes differ, and then no diff picture is written below.
  gfx::Bitmap diff;
  if (golden.Width() != image.Width() || golden.Height() != image.Height()) {
    why << "size " << image.Width() << "x" << image.Height() << ", golden " << golden.Width() << "x"
        << golden.Height();
    bad = 1;
  } else {
    diff.Allocate(image.Width(), image.Height(), gfx::PixelFormat::Argb32);
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        const std::uint32_t a = image.Pixel32(x, y), b = golden.Pixel32(x, y);
        std::uint32_t d = 0;
        int pixel_worst = 0;
        // All four bytes count towards the tolerance, the top one (alpha) included, but only the
        // lower three are drawn in the diff.
        for (int shift = 0; shift < 32; shift += 8) {
          const int c = ChannelDiff(a, b, shift);
          pixel_worst = std::max(pixel_worst, c);
          // Scaling makes small errors visible: a difference of 3 is drawn as 48, and from 16
          // upwards it is capped at 255.
          if (shift < 24) d |= static_cast<std::uint32_t>(std::min(255, c * 16)) << shift;
        }
        diff.Row32(y)[x] = d;
        worst = std::max(worst, pixel_worst);
        // A pixel counts once however many of its channels are off. With tolerance 2, a difference
        // of 2 passes and 3 fails.
        if (pixel_worst > tolerance) ++bad;
      }
    }
    why << bad << " pixels differ by more than " << tolerance << " (worst " << worst << ")";
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  const std::filesystem::path out_dir = std::filesystem::path(MV_BINARY_DIR) / "golden_failures";
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  // The assertion fails whether or not these pictures can be written.
  gfx::WritePngFile((out_dir / (name + ".actual.png")).string(), image);
  if (!diff.Empty()) gfx::WritePngFile((out_dir / (name + ".diff.png")).string(), diff);
  return ::testing::AssertionFailure()
         << name << ": " << why.str() << "; actual and diff in " << out_dir.string();
}

}  // namespace testsupport
