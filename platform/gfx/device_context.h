// CDC: the 2-D drawing layer the panel code paints with, on cairo. A device
// context draws into a cairo surface: an image surface for off-screen
// painting and tests (`CreateImage`), or the surface of an editor window
// (`CDC(surface)`). It keeps the state the panel code expects of a Windows
// device context: a viewport origin (logical point (0,0) lands there), a
// clip region built from rectangles, a pen, a solid brush and a text colour.
//
// Colours are COLORREF values (0x00BBGGRR, red in the lowest byte). Text goes
// through cairo's font layer (fontconfig and FreeType): a family name that
// is not installed falls back to fontconfig's substitute ("DejaVu Sans" on
// Debian), and a weight or slant the family lacks to its nearest face.
// Antialiasing is grey and hinting is off so that off-screen images are the
// same from run to run.
//
// GUI thread only; a device context is not shared between threads.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/mfc/types.h"

using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}

namespace gfx {

// Largest side of a surface the drawing layer allocates; document sizes
// beyond it are clamped before anything is allocated.
constexpr int kMaxSurfaceSide = 8192;

// Frees the process-wide caches of cairo and fontconfig. Only when no
// device context or surface is alive (test programs at exit, so that leak
// checks see a clean heap).
void ReleaseFontCaches();

// Clamps one side of a surface request to [1, kMaxSurfaceSide].
int ClampSurfaceSide(long side);

enum class FontWeight { kLight, kNormal, kBold };

// The font a device context draws text with.
struct TextFont {
  std::string family = "DejaVu Sans";
  int height = 12;  // pixels
  FontWeight weight = FontWeight::kNormal;
  bool italic = false;
  bool underline = false;
};

class CDC {
 public:
  // An off-screen image of this size (each side clamped to the limit above),
  // cleared to opaque black. Null when cairo cannot make the surface.
  static std::unique_ptr<CDC> CreateImage(int width, int height);
  // Draws into an existing surface (not owned; cairo's reference is taken).
  explicit CDC(cairo_surface_t* surface);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  cairo_t* Cairo() { return cr_; }
  cairo_surface_t* Surface() { return surface_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Viewport origin in device pixels.
  CPoint GetViewportOrg() const { return origin_; }
  CPoint SetViewportOrg(CPoint origin);  // answers the previous origin
  CPoint OffsetViewportOrg(int dx, int dy);

  // Clipping (logical coordinates). SelectClipRect(nullptr) resets the clip
  // to the whole surface; IntersectClipRect narrows it.
  void SelectClipRect(const CRect* rect);
  void IntersectClipRect(const CRect& rect);
  // The clip box in logical coordinates (empty when nothing is drawable).
  CRect GetClipBox() const;
  // True when some part of the rectangle lies inside the clip box.
  bool RectVisible(const CRect& rect) const;
  // Saves and restores origin, clip, pen, brush, font and text colour.
  void SaveDC();
  void RestoreDC();

  // Pen and brush.
  void SetPen(COLORREF colour, int width = 1);
  void SetBrush(COLORREF colour) { brush_ = colour; }
  void SetTextColor(COLORREF colour) { text_colour_ = colour; }
  COLORREF GetTextColor() const { return text_colour_; }
  // Font: an empty family selects "DejaVu Sans"; the height is clamped to
  // 1..512 pixels. The short form takes family, pixel height and bold.
  void SetFont(const TextFont& font);
  void SetFont(const std::string& family, int pixel_height, bool bold = false);
  const TextFont& GetFont() const { return font_; }
  const std::string& GetFontFamily() const { return font_.family; }
  int GetFontHeight() const { return font_.height; }
  bool IsFontBold() const { return font_.weight == FontWeight::kBold; }

  // Shapes. Rectangles cover [left, right) x [top, bottom) like GDI.
  void FillSolidRect(const CRect& rect, COLORREF colour);
  void FrameRect(const CRect& rect, COLORREF colour);
  void Rectangle(const CRect& rect);  // filled with the brush, framed with the pen
  void MoveTo(int x, int y) { pen_pos_ = {x, y}; }
  void LineTo(int x, int y);                        // the end point is not drawn, as in GDI
  void Polygon(const std::vector<CPoint>& points);  // brush fill, pen outline
  void Ellipse(const CRect& rect);

  // Text with its top-left at (x, y) (the baseline is one ascent lower),
  // underlined when the font says so.
  void TextOut(int x, int y, const std::string& utf8);
  // Size of a text in the current font.
  CSize GetTextExtent(const std::string& utf8);
  // Text aligned inside a rectangle; flags as below, clipped to the rectangle.
  enum { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2, kVCentre = 4 };
  void DrawText(const std::string& utf8, const CRect& rect, int flags);

  // Copies a block of pixels from another context (device pixels of the
  // source at logical (src_x, src_y)) to logical (x, y) here; plain copy.
  void BitBlt(int x, int y, int w, int h, CDC& source, int src_x, int src_y);

  // Pixel access for image contexts: the pixel at a device point in the
  // COLORREF form, 0 outside.
  COLORREF GetPixel(int x, int y);
  // The whole image as an opaque 32-bit bitmap (0xTTRRGGBB, TT = 0).
  bool ToBitmap(Bitmap& out);

 private:
  struct State {
    CPoint origin;
    CRect clip;  // device coordinates
    COLORREF pen = 0;
    int pen_width = 1;
    COLORREF brush = 0xffffff;
    COLORREF text_colour = 0;
    TextFont font;
  };
  void ApplyClip();
  void SetSource(COLORREF colour);
  State Capture() const;
  void Restore(const State& state);

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  CPoint origin_;
  CRect clip_;  // device coordinates
  std::vector<State> saved_;
  CPoint pen_pos_;
  COLORREF pen_ = 0;
  int pen_width_ = 1;
  COLORREF brush_ = 0xffffff;
  COLORREF text_colour_ = 0;
  TextFont font_;
};

}  // namespace gfx
