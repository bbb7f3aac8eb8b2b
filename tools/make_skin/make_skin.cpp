// Draws the default skin with cairo, in the colours of document/panel_palette.h:
// the panel background, knob animations in two sizes (a value arc over a
// scale), sliders with their tracks, scales and thumbs, two-state buttons
// (plain and with arrows) and an LED, a segmented bar graph, and the "lines"
// image panel groups are framed with; each image with its side-car geometry
// file, and the skin's "global.txt" fonts. The output is committed under
// data/skins/default; the docwriter embeds it in documents.
//   make_skin FOLDER
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

#include "document/panel_palette.h"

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

// A palette colour (0x00BBGGRR), with `alpha`.
void Colour(cairo_t* cr, COLORREF c, double alpha = 1) {
  cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        ((c >> 16) & 0xFF) / 255.0, alpha);
}

// `c` with each channel scaled by `f` (below 1 darker, above lighter).
COLORREF Shade(COLORREF c, double f) {
  auto channel = [&](int shift) {
    const double v = ((c >> shift) & 0xFF) * f;
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
  };
  return RGB(channel(0), channel(8), channel(16));
}

// A skin file's colour: "#" and the COLORREF in hexadecimal (red lowest).
std::string Hex(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return text;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 1.5 * pi);
  cairo_close_path(cr);
}

// A 64 x 64 tile of the panel colour, a faint line every fourth row.
void Background(cairo_t* cr) {
  Colour(cr, palette::kPanel);
  cairo_paint(cr);
  for (int y = 0; y < 64; y += 4) {
    Colour(cr, Shade(palette::kPanel, 0.985));
    cairo_rectangle(cr, 0, y, 64, 1);
    cairo_fill(cr);
  }
}

constexpr int kKnobSide = 32;
constexpr int kSmallKnobSide = 24;
constexpr int kKnobFrames = 31;

// Frames `side` x `side`: a scale arc from 7:30 to 4:30 lit in the accent
// up to the value, a dark body and a white pointer at the value (frame 0 at
// 7:30, the last at 4:30).
void Knob(cairo_t* cr, int side) {
  const double pi = std::numbers::pi;
  const double start = 0.75 * pi, sweep = 1.5 * pi;
  const double scale_radius = side * 0.42;
  const double body_radius = side * 0.29;
  const double scale_width = std::max(2.0, side / 12.0);
  for (int k = 0; k < kKnobFrames; ++k) {
    const double cx = side / 2.0;
    const double cy = k * side + side / 2.0;
    const double angle = start + sweep * k / (kKnobFrames - 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, scale_width);
    cairo_arc(cr, cx, cy, scale_radius, start, start + sweep);
    Colour(cr, palette::kTrack);
    cairo_stroke(cr);
    if (k > 0) {
      cairo_arc(cr, cx, cy, scale_radius, start, angle);
      Colour(cr, palette::kAccent);
      cairo_stroke(cr);
    }
    cairo_arc(cr, cx, cy, body_radius, 0, 2 * pi);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, cy - body_radius, 0, cy + body_radius);
    const COLORREF top = Shade(palette::kBody, 1.45), bottom = palette::kBody;
    cairo_pattern_add_color_stop_rgb(shade, 0, (top & 0xFF) / 255.0, ((top >> 8) & 0xFF) / 255.0,
                                     ((top >> 16) & 0xFF) / 255.0);
    cairo_pattern_add_color_stop_rgb(shade, 1, (bottom & 0xFF) / 255.0,
                                     ((bottom >> 8) & 0xFF) / 255.0,
                                     ((bottom >> 16) & 0xFF) / 255.0);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    Colour(cr, Shade(palette::kBody, 0.6));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_move_to(cr, cx + body_radius * 0.2 * std::cos(angle),
                  cy + body_radius * 0.2 * std::sin(angle));
    cairo_line_to(cr, cx + body_radius * 0.9 * std::cos(angle),
                  cy + body_radius * 0.9 * std::sin(angle));
    Grey(cr, 1.0);
    cairo_set_line_width(cr, std::max(1.5, side * 2.0 / 32));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
}

// A thumb `w` x `h` at (x, y): the body colour with an accent line across
// its middle (along `vertical_line`).
void Thumb(cairo_t* cr, double x, double y, double w, double h, bool vertical_line) {
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 2);
  Colour(cr, palette::kBody);
  cairo_fill_preserve(cr);
  Colour(cr, Shade(palette::kBody, 0.6));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Colour(cr, palette::kAccent);
  if (vertical_line)
    cairo_rectangle(cr, x + w / 2 - 1, y + 2, 2, h - 4);
  else
    cairo_rectangle(cr, x + 2, y + h / 2 - 1, w - 4, 2);
  cairo_fill(cr);
}

// A groove from (x0, y0) to (x1, y1), 4 pixels wide.
void Groove(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  Colour(cr, Shade(palette::kTrack, 0.8));
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  Colour(cr, palette::kTrack);
  cairo_stroke(cr);
}

// A 20 x 100 track with scale ticks every tenth of its travel, its 20 x 10
// thumb drawn below it.
void Slider(cairo_t* cr) {
  Groove(cr, 10, 5, 10, 95);
  Colour(cr, palette::kFrame);
  for (int i = 0; i <= 10; ++i) {
    const double y = 5 + 9 * i;
    const double len = i % 5 == 0 ? 4 : 2;
    cairo_rectangle(cr, 5 - len, y - 0.5, len, 1);
    cairo_rectangle(cr, 15, y - 0.5, len, 1);
  }
  cairo_fill(cr);
  Thumb(cr, 0, 100, 20, 10, false);
}

// Two `w` x `h` frames: off (the field colour, framed), then on (the
// accent).
void Button(cairo_t* cr, int w, int h) {
  for (int k = 0; k < 2; ++k) {
    RoundedRect(cr, 0.5, k * h + 0.5, w - 1, h - 1, 3);
    Colour(cr, k == 0 ? palette::kField : palette::kAccent);
    cairo_fill_preserve(cr);
    Colour(cr, k == 0 ? palette::kFrame : Shade(palette::kAccent, 0.7));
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
  Groove(cr, half, 10, kSliderLength - half, 10);
  Colour(cr, palette::kFrame);
  for (int i = 0; i <= 10; ++i) {
    const double x = half + (kSliderLength - kSliderHandle) * i / 10.0;
    const double len = i % 5 == 0 ? 4 : 2;
    cairo_rectangle(cr, x - 0.5, 5 - len, 1, len);
    cairo_rectangle(cr, x - 0.5, 15, 1, len);
  }
  cairo_fill(cr);
  Thumb(cr, kSliderLength, 0, kSliderHandle, 20, true);
}

// A bar graph of 10 segments of 9 pixels (a 1-pixel gap above each), 12
// wide: the lit frame (the accent, red at the top segment), then the dark
// one.
constexpr int kBarWidth = 12;
constexpr int kBarSegments = 10;
constexpr int kBarSegment = 9;
constexpr COLORREF kBarOver = RGB(0xE2, 0x3B, 0x3B);

void BarGraph(cairo_t* cr) {
  const int height = kBarSegments * kBarSegment;
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < kBarSegments; ++i) {  // i = 0 at the bottom
      const int top = frame * height + height - (i + 1) * kBarSegment + 1;
      cairo_rectangle(cr, 1, top, kBarWidth - 2, kBarSegment - 1);
      const COLORREF lit = i == kBarSegments - 1 ? kBarOver : palette::kAccent;
      Colour(cr, frame == 0 ? lit : palette::kBody);
      cairo_fill(cr);
    }
  }
}

// A 16 x 16 button, off then on, with a triangle on it pointing left (-1),
// right (1) or down (0).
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
    Colour(cr, palette::kPanelText);
    cairo_fill(cr);
  }
}

// Two 12 x 12 frames: off (dark), then on (the accent, with a lit centre).
void Led(cairo_t* cr) {
  for (int k = 0; k < 2; ++k) {
    const double cy = k * 12 + 6;
    cairo_arc(cr, 6, cy, 5, 0, 2 * std::numbers::pi);
    Colour(cr, k == 0 ? Shade(palette::kBody, 1.3) : palette::kAccent);
    cairo_fill_preserve(cr);
    Colour(cr, Shade(palette::kBody, 0.6));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (k == 1) {
      cairo_arc(cr, 5, cy - 1, 2, 0, 2 * std::numbers::pi);
      Colour(cr, Shade(palette::kAccent, 1.5));
      cairo_fill(cr);
    }
  }
}

// Panel group frame: a 21 x 21 corner block (four 10 x 10 corners around a
// middle row and column), a 21 x 4 horizontal strip below it and a 4 x 21
// vertical strip right of it; edges 4 pixels thick, line ends 5 long.
constexpr COLORREF kGroupLine = RGB(0xA8, 0xAF, 0xB8);

void Lines(cairo_t* cr) {
  Colour(cr, kGroupLine);
  cairo_set_line_width(cr, 2);
  // Corners: rounded quarter circles meeting the edges' centre line (2).
  const double r = 6;
  cairo_arc(cr, 2 + r, 2 + r, r, std::numbers::pi, 1.5 * std::numbers::pi);  // top left
  cairo_stroke(cr);
  cairo_arc(cr, 19 - r, 2 + r, r, 1.5 * std::numbers::pi, 2 * std::numbers::pi);  // top right
  cairo_stroke(cr);
  cairo_arc(cr, 2 + r, 19 - r, r, 0.5 * std::numbers::pi, std::numbers::pi);  // bottom left
  cairo_stroke(cr);
  cairo_arc(cr, 19 - r, 19 - r, r, 0, 0.5 * std::numbers::pi);  // bottom right
  cairo_stroke(cr);
  // The arcs reach on to the corners' inner edges, where the edges join.
  cairo_rectangle(cr, 2 + r - 1, 1, 19 - 2 - 2 * r + 2, 2);   // top
  cairo_rectangle(cr, 2 + r - 1, 18, 19 - 2 - 2 * r + 2, 2);  // bottom
  cairo_rectangle(cr, 1, 2 + r - 1, 2, 19 - 2 - 2 * r + 2);   // left
  cairo_rectangle(cr, 18, 2 + r - 1, 2, 19 - 2 - 2 * r + 2);  // right
  cairo_fill(cr);
  // Horizontal strip: right line end (fading in), piece, left line end.
  cairo_rectangle(cr, 5, 22, 11, 2);
  cairo_fill(cr);
  for (int i = 0; i < 5; ++i) {
    Colour(cr, kGroupLine, (i + 1) / 6.0);
    cairo_rectangle(cr, i, 22, 1, 2);
    cairo_rectangle(cr, 20 - i, 22, 1, 2);
    cairo_fill(cr);
  }
  Colour(cr, kGroupLine);
  // Vertical strip.
  cairo_rectangle(cr, 22, 0, 2, 21);
  cairo_fill(cr);
}

// The skin's fonts: the panel's texts in the panel text colour, group
// titles bold in the frame colour, and "tty" (the displays' screens) light
// on the screen colour. The user categories suit a control's caption
// (centred), its value (right-aligned, fixed digits) and its unit (left).
std::string Fonts() {
  const std::string text = Hex(palette::kPanelText);
  auto category = [&](const char* name, const char* family, int size, bool bold,
                      const std::string& colour, const char* extra = "") {
    return std::string("FONT_CATEGORY ") + name + "\nfont-family '" + family + "'\nfont-size " +
           std::to_string(size) + "\n" + (bold ? "font-weight bold\n" : "") + "font-color " +
           colour + "\n" + extra;
  };
  return "; Fonts of the default skin\n" + category("normal", "DejaVu Sans", 12, false, text) +
         category("\"heading 1\"", "DejaVu Sans", 18, true, text) +
         category("\"heading 2\"", "DejaVu Sans", 15, true, text) +
         category("\"heading 3\"", "DejaVu Sans", 13, true, text) +
         category("\"user 1\"", "DejaVu Sans", 11, false, text, "text-align center\n") +
         category("\"user 2\"", "DejaVu Sans Mono", 11, false, text, "text-align right\n") +
         category("\"user 3\"", "DejaVu Sans", 11, false, text) +
         category("control_label", "DejaVu Sans", 11, false, text, "text-align center\n") +
         category("control_edit", "DejaVu Sans", 11, false, text,
                  ("background-color " + Hex(palette::kField) + "\n").c_str()) +
         category("selector_text", "DejaVu Sans", 11, false, text) +
         category("switch_label", "DejaVu Sans", 10, false, text) +
         category("panel_group", "DejaVu Sans", 11, true, Hex(palette::kFrame)) +
         category("module_title", "DejaVu Sans", 11, true, "#FFFFFF") +
         category("plug", "DejaVu Sans", 10, false, "#000000") +
         category("tty", "DejaVu Sans Mono", 10, false, Hex(palette::kScreenText),
                  ("background-color " + Hex(palette::kScreen) + "\n").c_str());
}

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
  std::ofstream(folder + "/global.txt") << Fonts();
  return ok ? 0 : 1;
}
