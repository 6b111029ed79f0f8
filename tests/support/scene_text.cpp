// The bitmap font of the game's printed texts and the elements drawn with it.
#include "support/scene_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace zelto::testing {

namespace {

// Image pixels per client pixel of the scene canvas (its supersampling).
constexpr int kSupersample = 2;
constexpr int kGridRows = 11;

using Bitmap = std::array<const char*, kGridRows>;

// Bold digits and the few letters and marks the game's texts need, two pixels
// wide strokes on an 11-row grid. Single-row bars stand only on rows 0, 4 and
// 10, which every scaled size keeps.
const std::map<char, Bitmap>& font() {
    static const std::map<char, Bitmap> table = {
        {'0',
         {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##",
          ".#####."}},
        {'1',
         {"..##..", ".###..", "####..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..",
          "######"}},
        {'2',
         {".#####.", "##...##", ".....##", ".....##", "....###", "...###.", "..###..", ".###...", "###....", "##.....",
          "#######"}},
        {'3',
         {"######.", ".....##", ".....##", ".....##", "..####.", ".....##", ".....##", ".....##", ".....##", ".....##",
          "######."}},
        {'4',
         {"....##.", "...###.", "..####.", ".##.##.", "##..##.", "##..##.", "#######", "#######", "....##.", "....##.",
          "....##."}},
        {'5',
         {"#######", "##.....", "##.....", "##.....", "#####..", "....##.", ".....##", ".....##", ".....##", "....##.",
          "#####.."}},
        {'6',
         {".#####.", "##.....", "##.....", "##.....", "######.", "##...##", "##...##", "##...##", "##...##", "##...##",
          ".#####."}},
        {'7',
         {"#######", ".....##", ".....##", "....##.", "....##.", "...##..", "...##..", "..##...", "..##...", "..##...",
          "..##..."}},
        {'8',
         {".#####.", "##...##", "##...##", ".##.##.", "..###..", ".##.##.", "##...##", "##...##", "##...##", "##...##",
          ".#####."}},
        {'9',
         {".#####.", "##...##", "##...##", "##...##", ".######", ".....##", ".....##", ".....##", ".....##", ".....##",
          ".#####."}},
        {'X',
         {"##...##", "##...##", ".##.##.", ".##.##.", "..###..", "..###..", "..###..", ".##.##.", ".##.##.", "##...##",
          "##...##"}},
        {'Y',
         {"##...##", "##...##", ".##.##.", "..###..", "..###..", "..###..", "..###..", "..###..", "..###..", "..###..",
          "..###.."}},
        {'C',
         {".######", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....",
          ".######"}},
        {':', {"..", "..", "..", "##", "##", "##", "..", "..", "##", "##", "##"}},
        {'#',
         {".##.##.", ".##.##.", "#######", ".##.##.", "#######", ".##.##.", ".##.##.", "#######", ".##.##.", ".##.##.",
          ".##.##."}},
        {'/', {"..##", "..##", "..##", ".##.", ".##.", ".##.", ".##.", ".##.", "##..", "##..", "##.."}},
        {'B',
         {"######.", "##...##", "##...##", "##...##", "######.", "##...##", "##...##", "##...##", "##...##", "##...##",
          "######."}},
        {'O',
         {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##",
          ".#####."}},
        {'L',
         {"##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....",
          "#######"}},
        {'G',
         {".######", "##.....", "##.....", "##.....", "##..###", "##...##", "##...##", "##...##", "##...##", "##...##",
          ".#####."}},
        {'E',
         {"#######", "##.....", "##.....", "##.....", "######.", "##.....", "##.....", "##.....", "##.....", "##.....",
          "#######"}},
    };
    return table;
}

int grid_cols(const Bitmap& b) { return static_cast<int>(std::char_traits<char>::length(b[0])); }

int glyph_cols(const Bitmap& b, int rows) {
    const double w = grid_cols(b) * double(rows) / kGridRows;
    // Marks of two columns (the colon) shrink to one pixel below full size.
    return std::max(1, static_cast<int>(grid_cols(b) <= 2 ? std::floor(w) : std::lround(w)));
}

int gap_cols(int rows) { return std::max(2, static_cast<int>(std::lround(rows * 1.5 / kGridRows))); }
int space_cols(int rows) { return std::max(2, static_cast<int>(std::lround(rows * 4.0 / kGridRows))); }

void set_client_px(Canvas& c, int x, int y, const cv::Scalar& bgr) {
    const cv::Rect r(x * kSupersample, y * kSupersample, kSupersample, kSupersample);
    const cv::Rect box = r & cv::Rect(0, 0, c.image().cols, c.image().rows);
    if (!box.empty()) c.image()(box).setTo(bgr);
}

// Client pixel of a reference point (the scene's shift included).
cv::Point client_at(const Canvas& c, cv::Point2d ref) {
    const cv::Point2d p = c.to_image(ref);
    return {static_cast<int>(std::lround(p.x / kSupersample)), static_cast<int>(std::lround(p.y / kSupersample))};
}

// The most recent placement of any of the names, in reference pixels without the
// scene's shift.
std::optional<cv::Rect> last_placement(const Canvas& c, std::initializer_list<std::string_view> names) {
    const auto& ps = c.placements();
    const cv::Point2d shift = -c.to_ref({0.0, 0.0});
    const cv::Point off(static_cast<int>(std::lround(shift.x)), static_cast<int>(std::lround(shift.y)));
    for (auto it = ps.rbegin(); it != ps.rend(); ++it)
        for (auto n : names)
            if (it->name == n) return it->rect - off;
    return std::nullopt;
}

}  // namespace

double client_scale(const Canvas& canvas) { return canvas.px() / kSupersample; }

int glyph_rows(double cap, double scale) { return std::max(1, static_cast<int>(std::floor(cap * scale + 1e-6))); }

int text_width(std::string_view text, int rows, int gap) {
    if (gap <= 0) gap = gap_cols(rows);
    int w = 0;
    bool first = true;
    for (char ch : text) {
        if (ch == ' ') {
            w += space_cols(rows);
            continue;
        }
        const auto it = font().find(ch);
        if (it == font().end()) continue;
        if (!first) w += gap;
        w += glyph_cols(it->second, rows);
        first = false;
    }
    return w;
}

int draw_text(Canvas& canvas, std::string_view text, int x, int y, int rows, const cv::Scalar& bgr, int gap) {
    if (gap <= 0) gap = gap_cols(rows);
    bool first = true;
    for (char ch : text) {
        if (ch == ' ') {
            x += space_cols(rows);
            continue;
        }
        const auto it = font().find(ch);
        if (it == font().end()) continue;
        if (!first) x += gap;
        first = false;
        const Bitmap& b = it->second;
        const int src_cols = grid_cols(b), cols = glyph_cols(b, rows);
        // A pixel is inked when the glyph cells under it are at least 45 %
        // ink: small sizes stay bold instead of losing thin strokes.
        const double sx = double(src_cols) / cols, sy = double(kGridRows) / rows;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col) {
                double ink = 0.0;
                for (int gr = static_cast<int>(r * sy); gr < kGridRows && gr < (r + 1) * sy; ++gr)
                    for (int gc = static_cast<int>(col * sx); gc < src_cols && gc < (col + 1) * sx; ++gc) {
                        if (b[gr][gc] != '#') continue;
                        const double oy = std::min<double>(gr + 1, (r + 1) * sy) - std::max<double>(gr, r * sy);
                        const double ox = std::min<double>(gc + 1, (col + 1) * sx) - std::max<double>(gc, col * sx);
                        ink += ox * oy;
                    }
                if (ink >= 0.45 * sx * sy) set_client_px(canvas, x + col, y + r, bgr);
            }
        x += cols;
    }
    return x;
}

std::string coord_text(int x, int y) { return "X:" + std::to_string(x) + " Y:" + std::to_string(y); }

double draw_coord_line(Canvas& c, const std::string& text) {
    const double s = client_scale(c);
    const int rows = glyph_rows(11.0, s);
    // Text, gap and the 18-pixel magnifier centred on column 318 of the strip.
    const int gap = s < 1.0 ? 5 : 7;
    const int group = text_width(text, rows) + gap + static_cast<int>(std::lround(18 * s));
    const cv::Point at = client_at(c, {318.0, 12.0});
    const int end = draw_text(c, text, at.x - group / 2, at.y, rows, cv::Scalar(255, 255, 255));
    // Back to reference pixels of the unshifted scene (the magnifier is placed by
    // the head-up display, which adds the shift itself).
    return c.to_ref({double(end + gap) * kSupersample, 0.0}).x;
}

Layer box_text(std::string text) {
    return [text](Canvas& c) {
        const auto label = last_placement(c, {"kaynak_noktasi", "sehir_etiket"});
        if (!label) return;
        // The game's label ends at its template's right edge; the caption drawn
        // by the canvas can run a few pixels past it, which is cleared with the
        // box's own ground (sampled further right on the label's line).
        const cv::Point2d probe = c.to_image({label->x + label->width + 200.0, label->y + 2.0});
        const cv::Rect img(0, 0, c.image().cols, c.image().rows);
        const cv::Point pp(static_cast<int>(probe.x), static_cast<int>(probe.y));
        if (img.contains(pp)) {
            const cv::Vec3b g = c.image().at<cv::Vec3b>(pp);
            c.fill({label->x + label->width + 0.0, label->y - 2.0, 8.0, label->height + 4.0},
                   cv::Scalar(g[0], g[1], g[2]));
        }
        const double s = client_scale(c);
        const int rows = glyph_rows(11.0, s);
        const cv::Point at = client_at(c, {label->x + label->width + 8.0, label->y + (label->height - 11) / 2.0});
        // Wider gaps than the light text: the small layout's scaling blurs dark
        // text into its light ground.
        draw_text(c, text, at.x, at.y, rows, cv::Scalar(40, 40, 40), std::max(2, rows / 3));
    };
}

Layer box_coords(int x, int y) { return box_text(coord_text(x, y)); }

Layer troop_text(std::string text) {
    return [text](Canvas& c) {
        const double s = client_scale(c);
        const int rows = glyph_rows(10.0, s);
        // The slash stands at a fixed place; the numbers grow away from it.
        const auto slash = text.find('/');
        const std::string left = slash == std::string::npos ? text : text.substr(0, slash);
        const cv::Point at = client_at(c, {1556.0, 135.0});
        const int start = at.x - gap_cols(rows) - text_width(left, rows);
        draw_text(c, text, start, at.y, rows, cv::Scalar(235, 235, 235));
    };
}

Layer troop_counter(int n, int m) { return troop_text(std::to_string(n) + "/" + std::to_string(m)); }

Layer teleport_field(cv::Point center, std::string digits, bool caret) {
    return [center, digits, caret](Canvas& c) {
        const cv::Point2d o(center);
        c.fill({o.x - 58, o.y - 17, 90, 34}, cv::Scalar(48, 40, 34));
        c.border({o.x - 58, o.y - 17, 90, 34}, cv::Scalar(90, 120, 140), 1.5);
        const double s = client_scale(c);
        const int rows = glyph_rows(16.0, s);
        const cv::Point at = client_at(c, {o.x - 46, o.y - 8});
        const int end = draw_text(c, digits, at.x, at.y, rows, cv::Scalar(245, 245, 245));
        if (caret) {
            const cv::Point top = client_at(c, {0.0, o.y - 13});
            const int h = static_cast<int>(std::lround(26 * s)), w = std::max(1, static_cast<int>(std::lround(2 * s)));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) set_client_px(c, end + 2 + x, top.y + y, cv::Scalar(240, 240, 240));
        }
    };
}

Layer region_banner(std::string text) {
    return [text](Canvas& c) {
        c.blend({0, 437, kRefWidth, 26}, cv::Scalar(10, 10, 10), 0.78);
        c.fill({0, 436, kRefWidth, 1}, cv::Scalar(60, 140, 180));
        c.fill({0, 463, kRefWidth, 1}, cv::Scalar(60, 140, 180));
        const double s = client_scale(c);
        const int rows = glyph_rows(14.0, s);
        const cv::Point at = client_at(c, {800.0, 443.0});
        draw_text(c, text, at.x - text_width(text, rows) / 2, at.y, rows, cv::Scalar(250, 250, 250));
    };
}

}  // namespace zelto::testing
