#pragma once
// The game's printed texts, drawn from one bitmap font: the map coordinate line,
// the coordinates in info boxes, the troop counter, the digits typed into the
// teleport fields and the other-region band. The readers' templates are cut from
// these drawings (tools/make_glyph_templates) and the reader tests read them.
//
// Every glyph is laid out on a grid of 11 rows and drawn at whole pixels of the
// layout's client area: a glyph `cap` reference pixels high is floor(cap * scale)
// client rows high, sampled nearest-neighbour, so a glyph looks the same wherever
// it stands, as a hinted game font does.
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "support/scene.hpp"

namespace zelto::testing {

// Client rows of a glyph `cap` reference pixels high at `scale` client pixels per
// reference pixel.
int glyph_rows(double cap, double scale);
// Width in client pixels of a text of glyphs `rows` high (gaps included); `gap`
// columns between glyphs, or the font's own spacing for 0.
int text_width(std::string_view text, int rows, int gap = 0);
// Draws the text with its top-left corner at client pixel (x, y); returns the
// client column right of its last glyph. Characters outside the font are skipped.
int draw_text(Canvas& canvas, std::string_view text, int x, int y, int rows, const cv::Scalar& bgr, int gap = 0);
// Client pixels per reference pixel of a canvas.
double client_scale(const Canvas& canvas);

// The coordinate line as the map shows it: "X:<x> Y:<y>".
std::string coord_text(int x, int y);

// Draws `text` as the coordinate line, centred in the strip at the top of the
// map, and gives the reference column at which the magnifier follows it.
double draw_coord_line(Canvas& canvas, const std::string& text);

// The dark coordinate text right of the most recently drawn info-box label
// ("kaynak_noktasi" or "sehir_etiket"); `text` defaults to coord_text(x, y).
Layer box_coords(int x, int y);
Layer box_text(std::string text);

// The marches counter "n/m" at the right edge of the map screen.
Layer troop_counter(int n, int m);
Layer troop_text(std::string text);

// A teleport input field centred at `center` showing `digits`, optionally with
// the blinking text caret after them.
Layer teleport_field(cv::Point center, std::string digits, bool caret);

// The banner of another map region across the screen centre.
Layer region_banner(std::string text = "BOLGE 1234");

}  // namespace zelto::testing
