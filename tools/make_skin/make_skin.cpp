// Draws the default skin with cairo: the panel background, a knob
// animation, a slider with its handle, a two-state button and LED, and the
// "lines" image panel groups are framed with; each image with its side-car
// geometry file, and the skin's "global.txt" fonts. The output is committed
// under data/skins/default; the docwriter embeds it in documents.
//   make_skin FOLDER
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

namespace {

using Draw = std::function<void(cairo_t*)>;

bool WriteImage(const std::string& folder, const char* name, int width, int height,
                const Draw& draw, const char* side_car) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  const std::string path = folder + "/" + name + ".png";
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "make_skin: cannot write %s\n", path.c_str());
  if (ok && side_car != nullptr) std::ofstream(folder + "/" + name + ".txt") << side_car;
  return ok;
}

void Grey(cairo_t* cr, double v, double a = 1) { cairo_set_source_rgba(cr, v, v, v, a); }

// A 64 x 64 tile of brushed grey.
void Background(cairo_t* cr) {
  Grey(cr, 0.78);
  cairo_paint(cr);
  for (int y = 0; y < 64; y += 2) {
    Grey(cr, (y % 8 == 0) ? 0.80 : 0.76);
    cairo_rectangle(cr, 0, y, 64, 1);
    cairo_fill(cr);
  }
}

constexpr int kKnobSide = 32;
constexpr int kKnobFrames = 31;

// Frame k points from 7:30 (k = 0) to 4:30 (the last frame).
void Knob(cairo_t* cr) {
  for (int k = 0; k < kKnobFrames; ++k) {
    const double cx = kKnobSide / 2.0;
    const double cy = k * kKnobSide + kKnobSide / 2.0;
    cairo_arc(cr, cx, cy, 13, 0, 2 * std::numbers::pi);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, cy - 13, 0, cy + 13);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.55, 0.57, 0.62);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.20, 0.21, 0.24);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    Grey(cr, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const double angle = (0.75 + 1.5 * k / (kKnobFrames - 1)) * std::numbers::pi;
    cairo_move_to(cr, cx + 4 * std::cos(angle), cy + 4 * std::sin(angle));
    cairo_line_to(cr, cx + 11 * std::cos(angle), cy + 11 * std::sin(angle));
    Grey(cr, 0.97);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
}

// A 20 x 100 track, its 20 x 10 handle drawn below it.
void Slider(cairo_t* cr) {
  cairo_rectangle(cr, 8, 4, 4, 92);
  Grey(cr, 0.25);
  cairo_fill(cr);
  cairo_rectangle(cr, 1, 101, 18, 8);
  Grey(cr, 0.9);
  cairo_fill_preserve(cr);
  Grey(cr, 0.2);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, 3, 105.5);
  cairo_line_to(cr, 17, 105.5);
  cairo_stroke(cr);
}

// Two 40 x 20 frames: up, then down.
void Button(cairo_t* cr) {
  for (int k = 0; k < 2; ++k) {
    cairo_rectangle(cr, 0.5, k * 20 + 0.5, 39, 19);
    Grey(cr, k == 0 ? 0.86 : 0.62);
    cairo_fill_preserve(cr);
    Grey(cr, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// Two 12 x 12 frames: off, then on.
void Led(cairo_t* cr) {
  for (int k = 0; k < 2; ++k) {
    cairo_arc(cr, 6, k * 12 + 6, 5, 0, 2 * std::numbers::pi);
    if (k == 0)
      cairo_set_source_rgb(cr, 0.15, 0.30, 0.15);
    else
      cairo_set_source_rgb(cr, 0.20, 0.95, 0.25);
    cairo_fill_preserve(cr);
    Grey(cr, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// Panel group frame: a 21 x 21 corner block (four 10 x 10 corners around a
// middle row and column), a 21 x 4 horizontal strip below it and a 4 x 21
// vertical strip right of it; edges 4 pixels thick, line ends 5 long.
void Lines(cairo_t* cr) {
  Grey(cr, 0.35);
  cairo_set_line_width(cr, 2);
  // Corners: rounded quarter circles meeting the edges' centre line (2).
  const double r = 8;
  cairo_arc(cr, 2 + r, 2 + r, r, std::numbers::pi, 1.5 * std::numbers::pi);  // top left
  cairo_stroke(cr);
  cairo_arc(cr, 19 - r, 2 + r, r, 1.5 * std::numbers::pi, 2 * std::numbers::pi);  // top right
  cairo_stroke(cr);
  cairo_arc(cr, 2 + r, 19 - r, r, 0.5 * std::numbers::pi, std::numbers::pi);  // bottom left
  cairo_stroke(cr);
  cairo_arc(cr, 19 - r, 19 - r, r, 0, 0.5 * std::numbers::pi);  // bottom right
  cairo_stroke(cr);
  // Horizontal strip: right line end (fading in), piece, left line end.
  cairo_rectangle(cr, 5, 22, 11, 2);
  cairo_fill(cr);
  for (int i = 0; i < 5; ++i) {
    Grey(cr, 0.35, (i + 1) / 6.0);
    cairo_rectangle(cr, i, 22, 1, 2);
    cairo_rectangle(cr, 20 - i, 22, 1, 2);
    cairo_fill(cr);
  }
  Grey(cr, 0.35);
  // Vertical strip.
  cairo_rectangle(cr, 22, 0, 2, 21);
  cairo_fill(cr);
}

constexpr const char* kFonts =
    "; Fonts of the default skin\n"
    "FONT_CATEGORY normal\nfont-family 'DejaVu Sans'\nfont-size 12\nfont-color #000000\n"
    "FONT_CATEGORY \"heading 1\"\nfont-family 'DejaVu Sans'\nfont-size 18\nfont-weight bold\n"
    "font-color #000000\n"
    "FONT_CATEGORY \"heading 2\"\nfont-family 'DejaVu Sans'\nfont-size 15\nfont-weight bold\n"
    "font-color #000000\n"
    "FONT_CATEGORY \"heading 3\"\nfont-family 'DejaVu Sans'\nfont-size 13\nfont-weight bold\n"
    "font-color #000000\n"
    "FONT_CATEGORY \"user 1\"\nfont-family 'DejaVu Serif'\nfont-size 12\nfont-color #000000\n"
    "FONT_CATEGORY \"user 2\"\nfont-family 'DejaVu Sans Mono'\nfont-size 12\nfont-color #000000\n"
    "FONT_CATEGORY \"user 3\"\nfont-family 'DejaVu Sans'\nfont-size 10\nfont-color #000000\n"
    "FONT_CATEGORY control_label\nfont-family 'DejaVu Sans'\nfont-size 11\nfont-color #000000\n"
    "text-align center\n"
    "FONT_CATEGORY control_edit\nfont-family 'DejaVu Sans'\nfont-size 11\nfont-color #000000\n"
    "background-color #FFFFFF\n"
    "FONT_CATEGORY panel_group\nfont-family 'DejaVu Sans'\nfont-size 11\nfont-color #202020\n"
    "FONT_CATEGORY module_title\nfont-family 'DejaVu Sans'\nfont-size 11\nfont-weight bold\n"
    "font-color #FFFFFF\n"
    "FONT_CATEGORY plug\nfont-family 'DejaVu Sans'\nfont-size 10\nfont-color #000000\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skin FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = WriteImage(folder, "background", 64, 64, Background, nullptr);
  ok &= WriteImage(folder, "knob", kKnobSide, kKnobSide * kKnobFrames, Knob,
                   "type knob\nframe_size 32 32\nmouse_response rotary\n");
  ok &= WriteImage(folder, "slider", 20, 110, Slider,
                   "type slider\nframe_size 20 100\nhandle_rect 0 100 20 110\n"
                   "handle_range 5 95\nmouse_response vertical\n");
  ok &= WriteImage(folder, "button", 40, 40, Button,
                   "type button\nframe_size 40 20\nmouse_response click\n");
  ok &= WriteImage(folder, "led", 12, 24, Led, "type button\nframe_size 12 12\n");
  ok &= WriteImage(folder, "lines", 25, 25, Lines, "frame_size 21 21\nline_end_length 5\n");
  std::ofstream(folder + "/global.txt") << kFonts;
  return ok ? 0 : 1;
}
