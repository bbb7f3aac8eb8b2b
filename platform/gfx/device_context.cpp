// Device context on cairo: see device_context.h. Drawing uses device
// coordinates on the cairo side (identity matrix plus the viewport origin)
// so that GDI's pixel rules (half-open rectangles, 1-pixel lines on pixel
// centres) come out exact.
#include "platform/gfx/device_context.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <vector>

#include "platform/win/lazy_libraries.h"

namespace gfx {

namespace {

// Light faces, resolved through fontconfig once per family and slant:
// cairo's own face selection knows only the normal and the bold weight.
// Instances paint on their own GUI threads: the list is guarded.
std::mutex g_light_faces_mutex;
// The list owns one cairo reference per face. It is dropped only in ReleaseFontCaches; callers get
// a borrowed pointer.
struct LightFace {
  std::string family;
  bool italic;
  cairo_font_face_t* face;
};
// Callers must hold g_light_faces_mutex for as long as they use the returned list.
std::vector<LightFace>& LightFaces() {
  static std::vector<LightFace> faces;
  return faces;
}

// Answers a borrowed face, or null when fontconfig or cairo cannot make one. SetFont then falls
// back to the normal weight. A failure is not cached, so the next request for that family and
// slant tries again.
cairo_font_face_t* LightFaceFor(const std::string& family, bool italic) {
  std::lock_guard lock(g_light_faces_mutex);
  for (const LightFace& f : LightFaces())
    if (f.italic == italic && f.family == family) return f.face;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_LIGHT);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // cairo copies the pattern and matches it when the font is first used.
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  // cairo reports failure through an error object rather than a null pointer, so the status has to
  // be asked for.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  LightFaces().push_back({family, italic, face});
  return face;
}

CRect Intersect(const CRect& a, const CRect& b) {
  CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom));
  if (r.IsRectEmpty()) return CRect(0, 0, 0, 0);
  return r;
}

}  // namespace

void ReleaseFontCaches() {
  // Nothing was cached before the drawing libraries were loaded (and they
  // are not loaded for this).
  if (!LazyLibraryLoaded(LazyLibrary::kCairo) && !LazyLibraryLoaded(LazyLibrary::kFontconfig))
    return;
  {
    // The cached faces go first: cairo's static data may be reset only when no cairo object is
    // alive, and fontconfig is shut down last because cairo's font code uses it. Clearing the list
    // keeps a later LightFaceFor from handing out a destroyed face.
    std::lock_guard lock(g_light_faces_mutex);
    for (const LightFace& f : LightFaces()) cairo_font_face_destroy(f.face);
    LightFaces().clear();
  }
  cairo_debug_reset_static_data();
  FcFini();
}

// Clamps while the value is still a long, so the narrowing to int cannot overflow: 0 becomes 1,
// 10000 becomes 8192.
int ClampSurfaceSide(long side) {
  return static_cast<int>(std::clamp<long>(side, 1, kMaxSurfaceSide));
}

std::unique_ptr<CDC> CDC::CreateImage(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, ClampSurfaceSide(width), ClampSurfaceSide(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto dc = std::make_unique<CDC>(surface);
  cairo_surface_destroy(surface);  // the context holds its own reference
  // A new ARGB32 surface is fully transparent. The fill replaces pixels with an opaque source,
  // which leaves each one at 0xff000000.
  dc->FillSolidRect(CRect(0, 0, dc->Width(), dc->Height()), 0);
  return dc;
}

// Takes its own reference, so the caller may drop its one afterwards.
CDC::CDC(cairo_surface_t* surface) : surface_(cairo_surface_reference(surface)) {
  cr_ = cairo_create(surface_);
  if (cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE) {
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
  } else {
    // Other surface types have no common size query. The clip of a fresh context spans the whole
    // surface, so its far corner gives the size.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    width_ = static_cast<int>(x2);
    height_ = static_cast<int>(y2);
  }
  clip_ = CRect(0, 0, width_, height_);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // With metric hinting off, advances stay fractional; GetTextExtent and the underline round them.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  // Hands the default font to cairo, which would otherwise keep its own face and size until the
  // first SetFont.
  SetFont(font_);
}

CDC::~CDC() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Affects later calls only. The clip is kept in device coordinates and stays where it is, while
// its logical position changes: with device clip (0,0,100,100) and origin (10,0), GetClipBox
// answers (-10,0,90,100).
CPoint CDC::SetViewportOrg(CPoint origin) {
  CPoint old = origin_;
  origin_ = origin;
  return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  return SetViewportOrg({origin_.x + dx, origin_.y + dy});
}

// Makes cairo's clip equal to clip_. cairo_clip can only narrow the current clip, so it is reset
// first. An empty clip_ shuts out all drawing.
void CDC::ApplyClip() {
  cairo_reset_clip(cr_);
  cairo_rectangle(cr_, clip_.left, clip_.top, clip_.Width(), clip_.Height());
  cairo_clip(cr_);
}

// Replaces the clip instead of narrowing it, and never reaches past the surface. With origin
// (10,5), logical (0,0,20,20) becomes device (10,5,30,25).
void CDC::SelectClipRect(const CRect* rect) {
  CRect all(0, 0, width_, height_);
  if (rect == nullptr) {
    clip_ = all;
  } else {
    CRect device = *rect;
    device.OffsetRect(origin_.x, origin_.y);
    clip_ = Intersect(all, device);
  }
  ApplyClip();
}

// Starts from the current clip, so it can only shrink. SelectClipRect or RestoreDC widens it
// again.
void CDC::IntersectClipRect(const CRect& rect) {
  CRect device = rect;
  device.OffsetRect(origin_.x, origin_.y);
  clip_ = Intersect(clip_, device);
  ApplyClip();
}

CRect CDC::GetClipBox() const {
  // Answered before the shift, so that an empty clip reads as (0,0,0,0) whatever the origin is.
  if (clip_.IsRectEmpty()) return CRect(0, 0, 0, 0);
  CRect r = clip_;
  r.OffsetRect(-origin_.x, -origin_.y);
  return r;
}

// An empty rectangle, or one that merely touches the edge of the clip, counts as not visible.
bool CDC::RectVisible(const CRect& rect) const {
  CRect device = rect;
  device.OffsetRect(origin_.x, origin_.y);
  return !Intersect(clip_, device).IsRectEmpty();
}

// The values must follow the field order of State: brush and text colour have the same type, so
// swapping them would still compile. The pen position is not part of the saved state.
CDC::State CDC::Capture() const {
  return State{origin_, clip_, pen_, pen_width_, brush_, text_colour_, font_};
}

void CDC::Restore(const State& s) {
  origin_ = s.origin;
  clip_ = s.clip;
  pen_ = s.pen;
  pen_width_ = s.pen_width;
  brush_ = s.brush;
  text_colour_ = s.text_colour;
  // cairo keeps its own copy of clip and font, so both are sent again. Pen, brush and text colour
  // reach cairo with each drawing call.
  ApplyClip();
  SetFont(s.font);
}

void CDC::SaveDC() { saved_.push_back(Capture()); }

void CDC::RestoreDC() {
  // A RestoreDC without a matching SaveDC does nothing.
  if (saved_.empty()) return;
  // Restore reads the entry by reference, so it is popped only afterwards.
  Restore(saved_.back());
  saved_.pop_back();
}

// Widths below 1 become 1, as GDI draws a pen of width 0 one pixel wide.
void CDC::SetPen(COLORREF colour, int width) {
  pen_ = colour;
  pen_width_ = std::max(1, width);
}

// Stores the corrected font and passes face and size to cairo. The argument may be font_ itself,
// as in the constructor. Underline has no counterpart in cairo's face selection; TextOut draws it
// from font_.
void CDC::SetFont(const TextFont& font) {
  font_ = font;
  if (font_.family.empty()) font_.family = TextFont().family;
  font_.height = std::clamp(font_.height, 1, 512);
  cairo_font_face_t* light =
      font_.weight == FontWeight::kLight ? LightFaceFor(font_.family, font_.italic) : nullptr;
  if (light != nullptr) {
    cairo_set_font_face(cr_, light);
  } else {
    // Also serves a light font whose face could not be made: it comes out in the normal weight.
    cairo_select_font_face(
        cr_, font_.family.c_str(), font_.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        font_.weight == FontWeight::kBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_set_font_size(cr_, font_.height);
}

// Starts from a default TextFont, so italic and underline are switched off, not carried over from
// the current font.
void CDC::SetFont(const std::string& family, int pixel_height, bool bold) {
  TextFont font;
  font.family = family;
  font.height = pixel_height;
  font.weight = bold ? FontWeight::kBold : FontWeight::kNormal;
  SetFont(font);
}

// Red sits in the lowest byte: 0x000080ff gives red 255/255, green 128/255 and blue 0. The source
// is opaque.
void CDC::SetSource(COLORREF colour) {
  cairo_set_source_rgb(cr_, (colour & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                       ((colour >> 16) & 0xff) / 255.0);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
  if (rect.IsRectEmpty()) return;
  SetSource(colour);
  // SOURCE overwrites the pixels, alpha included. OVER is put back afterwards because the
  // antialiased shapes and text rely on blending with what lies below.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr_, rect.left + origin_.x, rect.top + origin_.y, rect.Width(), rect.Height());
  cairo_fill(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// The top and bottom rows take the corners and the sides fill the rows between. For (0,0,4,3) that
// is rows 0 and 2 in full, then row 1 at x = 0 and x = 3. In a frame one or two pixels high the
// side strips are empty and FillSolidRect skips them.
void CDC::FrameRect(const CRect& rect, COLORREF colour) {
  if (rect.IsRectEmpty()) return;
  FillSolidRect(CRect(rect.left, rect.top, rect.right, rect.top + 1), colour);
  FillSolidRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), colour);
  FillSolidRect(CRect(rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1), colour);
  FillSolidRect(CRect(rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1), colour);
}

void CDC::Rectangle(const CRect& rect) {
  if (rect.IsRectEmpty()) return;
  // The interior is inset by the one-pixel frame; a 2 x 2 rectangle has none, and only the frame
  // is drawn.
  FillSolidRect(CRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1), brush_);
  FrameRect(rect, pen_);
}

void CDC::LineTo(int x, int y) {
  const CPoint from = pen_pos_;
  // The position moves on before anything is drawn, so consecutive calls form a connected line on
  // either path below.
  pen_pos_ = {x, y};
  if (from.y == y || from.x == x) {  // axis-parallel: exact pixels, end excluded
    const int w = pen_width_;
    // The start pixel is included in both directions. From (5,2) to (2,2) with width 1 the
    // rectangle is (3,2,6,3), pixels 5, 4 and 3. A line to its own start is empty. Wider pens grow
    // downwards or to the right.
    CRect r;
    if (from.y == y)
      r = from.x <= x ? CRect(from.x, y, x, y + w) : CRect(x + 1, y, from.x + 1, y + w);
    else
      r = from.y <= y ? CRect(x, from.y, x + w, y) : CRect(x, y + 1, x + w, from.y + 1);
    FillSolidRect(r, pen_);
    return;
  }
  SetSource(pen_);
  cairo_set_line_width(cr_, pen_width_);
  // Whole coordinates are pixel corners in cairo; half a pixel more puts the line on pixel
  // centres.
  cairo_move_to(cr_, from.x + origin_.x + 0.5, from.y + origin_.y + 0.5);
  cairo_line_to(cr_, x + origin_.x + 0.5, y + origin_.y + 0.5);
  cairo_stroke(cr_);
}

void CDC::Polygon(const std::vector<CPoint>& points) {
  if (points.size() < 2) return;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double px = points[i].x + origin_.x + 0.5, py = points[i].y + origin_.y + 0.5;
    i == 0 ? cairo_move_to(cr_, px, py) : cairo_line_to(cr_, px, py);
  }
  cairo_close_path(cr_);
  SetSource(brush_);
  // The path is kept for the outline, which is stroked second so that it covers the edge of the
  // fill.
  cairo_fill_preserve(cr_);
  SetSource(pen_);
  cairo_set_line_width(cr_, pen_width_);
  cairo_stroke(cr_);
}

// The radii are half of the size less one pixel, so that a one-pixel outline stays inside the
// rectangle: a width of 10 gives a radius of 4.5, and the stroke reaches 5.
void CDC::Ellipse(const CRect& rect) {
  if (rect.IsRectEmpty()) return;
  cairo_save(cr_);
  cairo_translate(cr_, rect.left + origin_.x + rect.Width() / 2.0,
                  rect.top + origin_.y + rect.Height() / 2.0);
  cairo_scale(cr_, (rect.Width() - 1) / 2.0, (rect.Height() - 1) / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  // Undoes the scaling before the stroke, or the pen width would be stretched with it. The path
  // survives because cairo stores it already transformed.
  cairo_restore(cr_);
  SetSource(brush_);
  cairo_fill_preserve(cr_);
  SetSource(pen_);
  cairo_set_line_width(cr_, pen_width_);
  cairo_stroke(cr_);
}

void CDC::TextOut(int x, int y, const std::string& utf8) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  SetSource(text_colour_);
  const double left = x + origin_.x;
  // The ascent is rounded to keep the baseline on a whole pixel row.
  const double baseline = y + origin_.y + std::round(fe.ascent);
  cairo_move_to(cr_, left, baseline);
  cairo_show_text(cr_, utf8.c_str());
  // cairo_show_text leaves a current point after the text. Without this, the arc in a later
  // Ellipse would be joined to it by a line.
  cairo_new_path(cr_);
  if (font_.underline) {
    // A whole-pixel bar below the baseline, a twelfth of the height thick
    // (at least one pixel), half the descent down.
    cairo_text_extents_t te;
    cairo_text_extents(cr_, utf8.c_str(), &te);
    // A height of 24 gives a bar 2 pixels thick; with a descent of 6 it starts 2 pixels below the
    // baseline.
    const double thickness = std::max(1.0, std::round(font_.height / 12.0));
    const double top = baseline + std::max(1.0, std::round(fe.descent / 2 - thickness / 2));
    cairo_rectangle(cr_, left, top, std::round(te.x_advance), thickness);
    cairo_fill(cr_);
  }
}

// The width is the advance, so trailing spaces count. The height is the font's line height,
// whatever the text, and an empty string has it too.
CSize CDC::GetTextExtent(const std::string& utf8) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr_, utf8.c_str(), &te);
  return CSize(static_cast<LONG>(std::lround(te.x_advance)),
               static_cast<LONG>(std::lround(fe.height)));
}

void CDC::DrawText(const std::string& utf8, const CRect& rect, int flags) {
  const CSize size = GetTextExtent(utf8);
  int x = rect.left;
  // When both flags are set, right alignment wins because it is assigned last. Centred text that
  // is too wide sticks out on both sides: 70 pixels in a width of 50 start 10 left of the
  // rectangle, and the clip cuts both ends.
  if (flags & kAlignCentre) x = rect.left + (rect.Width() - size.cx) / 2;
  if (flags & kAlignRight) x = rect.right - size.cx;
  int y = rect.top;
  if (flags & kVCentre) y = rect.top + (rect.Height() - size.cy) / 2;
  // The saved state brings the caller's clip back after the text.
  SaveDC();
  IntersectClipRect(rect);
  TextOut(x, y, utf8);
  RestoreDC();
}

void CDC::BitBlt(int x, int y, int w, int h, CDC& source, int src_x, int src_y) {
  if (w <= 0 || h <= 0) return;
  // Finishes drawing still pending on the source before its pixels are read.
  cairo_surface_flush(source.surface_);
  const double dx = x + origin_.x, dy = y + origin_.y;
  const double sx = src_x + source.origin_.x, sy = src_y + source.origin_.y;
  // The offset brings source pixel (sx, sy) to (dx, dy): with sx = 30 and dx = 100 the surface is
  // shifted by 70. Each context's own viewport origin is already included.
  cairo_set_source_surface(cr_, source.surface_, dx - sx, dy - sy);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr_, dx, dy, w, h);
  cairo_fill(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// Takes device coordinates, so the viewport origin is not added.
COLORREF CDC::GetPixel(int x, int y) {
  if (cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // Direct access to the pixel memory needs a flush first. Rows are addressed by cairo's stride,
  // which may exceed the width in bytes.
  cairo_surface_flush(surface_);
  const auto* row = cairo_image_surface_get_data(surface_) +
                    static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface_);
  const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
  // cairo keeps red in the high byte and COLORREF in the low one: 0xff0000ff, blue, is answered as
  // 0x00ff0000.
  return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
}

bool CDC::ToBitmap(Bitmap& out) {
  if (cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  if (!out.Allocate(width_, height_, PixelFormat::Argb32)) return false;
  cairo_surface_flush(surface_);
  const auto* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    const auto* src =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint32_t* dst = out.Row32(y);
    // Clears cairo's alpha, since a zero top byte means opaque in Bitmap: 0xff102030 becomes
    // 0x00102030.
    for (int x = 0; x < width_; ++x) dst[x] = src[x] & 0x00ffffff;
  }
  return true;
}

}  // namespace gfx
