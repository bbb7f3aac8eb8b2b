// Draws the default skin with cairo: the panel background, knob animations
// in two sizes, sliders with their handles, two-state buttons (plain and
// with arrows) and an LED, a segmented bar graph, and the "lines" image panel groups are framed
// with; each image with its side-car geometry file, and the skin's "global.txt" fonts. The output
// is committed under data/skins/default; the docwriter embeds it in documents.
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
constexpr int kSmallKnobSide = 24;
constexpr int kKnobFrames = 31;

// Frames `side` x `side`; frame k points from 7:30 (k = 0) to 4:30 (the
// last frame).
void Knob(cairo_t* cr, int side) {
  const double radius = side * 13.0 / 32.0;
  for (int k = 0; k < kKnobFrames; ++k) {
    const double cx = side / 2.0;
    const double cy = k * side + side / 2.0;
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, cy - radius, 0, cy + radius);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.55, 0.57, 0.62);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.20, 0.21, 0.24);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    Grey(cr, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const double angle = (0.75 + 1.5 * k / (kKnobFrames - 1)) * std::numbers::pi;
    cairo_move_to(cr, cx + radius * 4 / 13 * std::cos(angle),
                  cy + radius * 4 / 13 * std::sin(angle));
    cairo_line_to(cr, cx + radius * 11 / 13 * std::cos(angle),
                  cy + radius * 11 / 13 * std::sin(angle));
    Grey(cr, 0.97);
    cairo_set_line_width(cr, side * 2.5 / 32);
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

// Two `w` x `h` frames: up, then down.
void Button(cairo_t* cr, int w, int h) {
  for (int k = 0; k < 2; ++k) {
    cairo_rectangle(cr, 0.5, k * h + 0.5, w - 1, h - 1);
    Grey(cr, k == 0 ? 0.86 : 0.62);
    cairo_fill_preserve(cr);
    Grey(cr, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// A slider track `length` long and 20 wide, the 10 x 20 handle beside it
// (below a vertical track, right of a horizontal one).
constexpr int kSliderLength = 80;
constexpr int kSliderHandle = 10;

void TrackSlider(cairo_t* cr, bool vertical) {
  // Swap x and y for the vertical form.
  if (vertical) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
    cairo_transform(cr, &m);
  }
  const int half = kSliderHandle / 2;
  cairo_rectangle(cr, half, 8, kSliderLength - kSliderHandle, 4);
  Grey(cr, 0.25);
  cairo_fill(cr);
  cairo_rectangle(cr, kSliderLength + 1, 1, kSliderHandle - 2, 18);
  Grey(cr, 0.9);
  cairo_fill_preserve(cr);
  Grey(cr, 0.2);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, kSliderLength + half + 0.5, 3);
  cairo_line_to(cr, kSliderLength + half + 0.5, 17);
  cairo_stroke(cr);
}

// A bar graph of 10 segments of 9 pixels (a 1-pixel gap above each), 12
// wide: the lit frame (green, yellow at the top two, red at the last),
// then the dark one.
constexpr int kBarWidth = 12;
constexpr int kBarSegments = 10;
constexpr int kBarSegment = 9;

void BarGraph(cairo_t* cr) {
  const int height = kBarSegments * kBarSegment;
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < kBarSegments; ++i) {  // i = 0 at the bottom
      const int top = frame * height + height - (i + 1) * kBarSegment + 1;
      cairo_rectangle(cr, 1, top, kBarWidth - 2, kBarSegment - 1);
      const double dim = frame == 0 ? 1.0 : 0.3;
      if (i == kBarSegments - 1)
        cairo_set_source_rgb(cr, 0.95 * dim, 0.15 * dim, 0.1 * dim);
      else if (i >= kBarSegments - 3)
        cairo_set_source_rgb(cr, 0.95 * dim, 0.85 * dim, 0.1 * dim);
      else
        cairo_set_source_rgb(cr, 0.2 * dim, 0.9 * dim, 0.25 * dim);
      cairo_fill(cr);
    }
  }
}

// A 16 x 16 button, up then pressed, with a dark triangle on it pointing
// left (-1), right (1) or down (0).
void ArrowButton(cairo_t* cr, int direction) {
  Button(cr, 16, 16);
  for (int k = 0; k < 2; ++k) {
    const double cx = 8, cy = k * 16 + 8;
    if (direction == 0) {
      cairo_move_to(cr, cx - 4, cy - 2);
      cairo_line_to(cr, cx + 4, cy - 2);
      cairo_line_to(cr, cx, cy + 3);
    } else {
      cairo_move_to(cr, cx - 2.5 * direction, cy - 4);
      cairo_line_to(cr, cx - 2.5 * direction, cy + 4);
      cairo_line_to(cr, cx + 2.5 * direction, cy);
    }
    cairo_close_path(cr);
    Grey(cr, 0.15);
    cairo_fill(cr);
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
  bool ok = WriteImage(folder, "background", 64, 64, Background, "tiled tile\n");
  const char* knob = "type knob\nframe_size 32 32\nmouse_response rotary\n";
  ok &= WriteImage(
      folder, "knob", kKnobSide, kKnobSide * kKnobFrames, [](cairo_t* cr) { Knob(cr, kKnobSide); },
      knob);
  ok &= WriteImage(
      folder, "knob_med", kKnobSide, kKnobSide * kKnobFrames,
      [](cairo_t* cr) { Knob(cr, kKnobSide); }, knob);
  ok &= WriteImage(
      folder, "knob_sm", kSmallKnobSide, kSmallKnobSide * kKnobFrames,
      [](cairo_t* cr) { Knob(cr, kSmallKnobSide); },
      "type knob\nframe_size 24 24\nmouse_response rotary\n");
  ok &= WriteImage(folder, "slider", 20, 110, Slider,
                   "type slider\nframe_size 20 100\nhandle_rect 0 100 20 110\n"
                   "handle_range 5 95\nmouse_response vertical\n");
  ok &= WriteImage(
      folder, "vslider_med", 20, kSliderLength + kSliderHandle,
      [](cairo_t* cr) { TrackSlider(cr, true); },
      "type slider\nframe_size 20 80\nhandle_rect 0 80 20 90\nhandle_range 0 70\n"
      "mouse_response vertical\n");
  ok &= WriteImage(
      folder, "hslider_med", kSliderLength + kSliderHandle, 20,
      [](cairo_t* cr) { TrackSlider(cr, false); },
      "type slider\nframe_size 80 20\nhandle_rect 80 0 90 20\nhandle_range 0 70\n"
      "mouse_response horizontal\n");
  ok &= WriteImage(
      folder, "button", 40, 40, [](cairo_t* cr) { Button(cr, 40, 20); },
      "type animated\nframe_size 40 20\nmouse_response click\n");
  ok &= WriteImage(
      folder, "button_sm", 16, 32, [](cairo_t* cr) { Button(cr, 16, 16); },
      "type animated\nframe_size 16 16\nmouse_response click\n");
  // Buttons and lamps are animations of their states (a skinned control
  // draws no image of type "button").
  const char* arrow = "type animated\nframe_size 16 16\nmouse_response click\n";
  ok &= WriteImage(
      folder, "arrow_left", 16, 32, [](cairo_t* cr) { ArrowButton(cr, -1); }, arrow);
  ok &= WriteImage(
      folder, "arrow_right", 16, 32, [](cairo_t* cr) { ArrowButton(cr, 1); }, arrow);
  ok &= WriteImage(
      folder, "drop_down", 16, 32, [](cairo_t* cr) { ArrowButton(cr, 0); }, arrow);
  ok &= WriteImage(folder, "bar_graph1", kBarWidth, 2 * kBarSegments * kBarSegment, BarGraph,
                   "type bargraph\nframe_size 12 90\nhandle_range 1 9\nsegment_count 10\n");
  ok &= WriteImage(folder, "led", 12, 24, Led, "type animated\nframe_size 12 12\n");
  ok &= WriteImage(folder, "lines", 25, 25, Lines, "frame_size 21 21\nline_end_length 5\n");
  std::ofstream(folder + "/global.txt") << kFonts;
  return ok ? 0 : 1;
}
