// Skin images: CSkinBitmap holds the pixels of one image of a skin, in the
// 32-bit form 0xTTRRGGBB (TT the transparency, 0 opaque) or, in coverage
// mode, as an 8-bit coverage plane; CAnimBitmap adds the geometry that tells
// a widget how to use them (animation frames in one column, a slider's
// handle, margins, how the mouse moves it) and is shared by counted
// references.
//
// This file holds the document records of both classes. Stored images are
// PNG datastreams (older documents: raw 32-bit pixels); the bytes are
// untrusted: a count that does not fit the bytes left is an archive error,
// and an image whose pixels do not decode or do not match its size is kept
// without pixels, which every user treats as a missing image.
//
// A stored PNG is decoded at the first use of the image (its size, pixels
// or a blit), not when the document loads: a host that never opens the
// editor never spends the time or the memory. Until then the image holds
// the datastream.
//
// GUI thread only; images shared by instances on several threads decode
// once, under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gui/framework/skins/reference_counted.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/mfc/afx.h"

class CSkinBitmap : public CObject {
  DECLARE_SERIAL(CSkinBitmap)
 public:
  // The mode that holds an image as a coverage plane.
  static constexpr int kCoverageMode = 1;

  CSkinBitmap() = default;
  CSkinBitmap(const CString& name, int mode) : m_mode(mode), m_name(name) {}

  // Height, width, name; from format version 95163 the mode; from 94961 a
  // byte count and that many bytes of PNG, decoded in the form the mode
  // asks for; before that a pixel count, a skipped int32 and the 32-bit
  // pixels. Storing writes a datastream read and not yet decoded as it
  // came, else the pixels encoded.
  void Serialize(CArchive& ar) override;
  // Takes `png` as the image's datastream, decoded on first use (as a
  // load does); stored as it is.
  void SetStoredPng(std::vector<BYTE> png, int width, int height);

  int Width() const {
    Decode();
    return m_width;
  }
  int Height() const {
    Decode();
    return m_height;
  }
  int Mode() const { return m_mode; }
  bool IsCoverage() const { return m_mode == kCoverageMode; }
  const CString& GetName() const { return m_name; }

  // An image without pixels counts as missing.
  bool HasPixels() const {
    Decode();
    return !m_pixels.Empty();
  }
  const gfx::Bitmap& Pixels() const {
    Decode();
    return m_pixels;
  }

  // Checked probes: 0 when there are no pixels, the point lies outside the
  // image or the image holds the other form.
  std::uint32_t GetPixel32(int x, int y) const {
    Decode();
    return m_pixels.Pixel32(x, y);
  }
  std::uint8_t GetCoverage(int x, int y) const {
    Decode();
    return m_pixels.Coverage(x, y);
  }

  // Takes the pixels of a decoded image; width and height follow them.
  void SetPixels(gfx::Bitmap pixels);
  // The colour channels of a 32-bit image in linear light (the gamma
  // tables' scale), three planes of width x height: blue, green, red. Made
  // with the pixels, for the gamma-correct blit; empty for a coverage plane.
  const std::vector<std::uint16_t>& LinearPlanes() const {
    Decode();
    return m_linear;
  }

  // Loads an image file, replacing any pixels held; true when loading
  // failed. A ".png" file (case ignored) decodes with its own alpha (a
  // datastream that does not decode leaves the image without pixels but is
  // no failure). Any other file is a BMP: its transparency comes from the
  // mask file beside it ("<path without extension>_mask.bmp", the mask's
  // red value is the transparency), else from the colour of the pixel
  // (transparent_x, transparent_y) when transparent_x is 0 or more. In
  // coverage mode each byte is (red + green + blue) / 3 and no transparency
  // applies. A file that does not decode fails with a message naming it.
  bool LoadImageFile(const std::string& path, int transparent_x = -1, int transparent_y = -1);
  // Turns 32-bit colours into this image's coverage plane:
  // (red + green + blue) / 3 per pixel.
  void MakeCoveragePlane(const gfx::Bitmap& colours);

  // Blits into an image device context (the paint tile): the source
  // rectangle (src_x, src_y, width, height) of the image lands at logical
  // (x, y). Pixels are written straight into the surface, opaque; the
  // context's clip box and viewport origin apply, and the source rectangle
  // is cut to the image. Nothing is drawn without pixels of the right form.
  //
  // Clips the rectangle to the clip box of `dc`, moving the source corner
  // with it; true when nothing is left to draw.
  static bool ClipToDC(const gfx::CDC& dc, int& x, int& y, int& width, int& height, int& src_x,
                       int& src_y);
  // Linear blend of 32-bit pixels by their transparency.
  void Blit(gfx::CDC& dc, int x, int y, int width, int height, int src_x, int src_y) const;
  // The same blend in linear light (gamma tables).
  void BlitGamma(gfx::CDC& dc, int x, int y, int width, int height, int src_x, int src_y) const;
  // Fills `colour` through the coverage plane, in linear light.
  void BlitCoverage(gfx::CDC& dc, int x, int y, int width, int height, int src_x, int src_y,
                    COLORREF colour) const;
  // Plain copy of the image's opaque form, as views that draw an image
  // without blending use it: fully opaque pixels keep their colour, every
  // other pixel is black.
  void BlitOpaqueForm(gfx::CDC& dc, int x, int y, int width, int height, int src_x,
                      int src_y) const;

 protected:
  void ReadStoredPng(CArchive& ar);
  void ReadStoredPixels(CArchive& ar);
  void Store(CArchive& ar) const;

  // Decodes the datastream that loading kept, once; a datastream that does
  // not decode leaves the image without pixels (and its stored size).
  void Decode() const {
    if (m_stored_png_pending.load(std::memory_order_acquire)) DecodeStoredPng();
  }
  void DecodeStoredPng() const;
  // Drops the pixels (and what is made from them), and a datastream not yet
  // decoded.
  void ClearPixels();

  // Written by the first use's decoding (members read through the
  // accessors, which decode first).
  mutable int m_height = 0;
  mutable int m_width = 0;
  int m_mode = 0;
  mutable gfx::Bitmap m_pixels;
  mutable std::vector<std::uint16_t> m_linear;
  CString m_name;

 private:
  void TakePixels(gfx::Bitmap pixels) const;

  mutable std::vector<BYTE> m_stored_png;
  mutable std::atomic<bool> m_stored_png_pending{false};
  mutable std::mutex m_decode_mutex;
};

// Kinds of skin image.
namespace skin_image {
constexpr int kSlider = 0;
constexpr int kKnob = 1;  // also a plain animation
constexpr int kButton = 2;
constexpr int kBarGraph = 3;
// How the mouse moves a widget; -1 when the image does not say.
constexpr int kMouseUnset = -1;
constexpr int kMouseVertical = 0;
constexpr int kMouseHorizontal = 1;
constexpr int kMouseClick = 2;
constexpr int kMouseRotary = 3;
constexpr int kMouseStep = 4;
}  // namespace skin_image

class CAnimBitmap : public CSkinBitmap, public ReferenceCounted {
  DECLARE_SERIAL(CAnimBitmap)
 public:
  struct Margins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
  };

  CAnimBitmap() = default;
  CAnimBitmap(const CString& name, int mode) : CSkinBitmap(name, mode) {}

  // What a side-car file said besides the geometry it sets.
  struct SideCar {
    bool frame_size_given = false;
    CPoint transparent{-1, -1};
  };
  // Applies the lines of a side-car text (keys "type", "frame_size",
  // "padding", "handle_rect", "handle_range"/"segment",
  // "orientation"/"tiled"/"mouse_response", "line_end_length"/
  // "segment_count", "transparent_pixel"). Unknown keys and lines short of
  // values are ignored; numbers saturate to the int range.
  SideCar ApplySideCarText(std::string_view text);
  // Reads the side-car beside `path` (missing: defaults), then the image;
  // true when loading failed. The frame count follows the frame size.
  bool LoadSkinBitmap(const std::string& path);

  // The CSkinBitmap record, then segment count, mouse response, handle
  // range end and start, handle rectangle, frame size, last frame index,
  // type; from format version 95061 the margins (left, right, top, bottom).
  void Serialize(CArchive& ar) override;

  // The record's fields after the image, with the class's defaults.
  struct Geometry {
    int segment_count = 5;
    int mouse_response = skin_image::kMouseUnset;
    int handle_range_end = 50;
    int handle_range_start = 0;
    CRect handle_rect{0, 0, 10, 10};
    CSize frame_size{10, 10};
    int last_frame = -1;
    int type = skin_image::kKnob;
    Margins margins;
  };
  void SetGeometry(const Geometry& geometry);

  int SegmentCount() const { return m_segmentCount; }
  int MouseResponse() const { return m_mouseResponse; }
  // (start, end) of the handle's travel.
  CPoint GetHandleRange() const { return {m_handleRangeStart, m_handleRangeEnd}; }
  const CRect& HandleRect() const { return m_handleRect; }
  const CSize& FrameSize() const { return m_frameSize; }
  int LastFrameIndex() const { return m_lastFrame; }
  int Type() const { return m_type; }
  const Margins& GetMargins() const { return m_margins; }
  // A frame with its margins.
  CSize GetCellSize() const;
  // Where the frame starts inside its cell.
  CPoint GetFrameOffset() const { return {m_margins.left, m_margins.top}; }

 protected:
  int m_segmentCount = 5;
  int m_mouseResponse = skin_image::kMouseUnset;
  int m_handleRangeEnd = 50;
  int m_handleRangeStart = 0;
  CRect m_handleRect{0, 0, 10, 10};
  CSize m_frameSize{10, 10};
  int m_lastFrame = -1;
  int m_type = skin_image::kKnob;
  Margins m_margins;
};
