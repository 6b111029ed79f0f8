/*
 * Builds the draw lists for the area preview and the thumbnail, and hands them to the canvas. For
 * the preview, radar_window() picks a square piece of the map, radar_items() converts map
 * positions to pixels through it and adds shapes from back to front, and radar_bounds() turns the
 * same window into the corner texts. The thumbnail has a simpler fit of its own, without city,
 * grid or texts.
 */
#include "ui/area/area_radar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/i18n.hpp"
#include "ui/kit/theme.hpp"

namespace zelto::ui {

namespace {

// Falls back to 0 where whole() gives no value.
int round_int(double v) { return whole(v).value_or(0); }

}  // namespace

RadarWindow radar_window(const std::vector<MapPos>& points, std::optional<MapPos> city, bot::CellSize cell, int px) {
    std::vector<MapPos> seen = points;
    // The city takes part in the fit like a corner, so it stays in view even far from the outline.
    if (city) seen.push_back(*city);
    RadarWindow w;
    double mx = MAP_MAX / 2.0, my = MAP_MAX / 2.0;
    if (seen.empty()) {
        // With nothing to fit, the whole map is shown centred, with a margin of 2% of its side all
        // round.
        w.span = MAP_MAX * 1.04;
    } else {
        const auto [lx, hx] = std::minmax_element(seen.begin(), seen.end(), [](auto a, auto b) { return a.x < b.x; });
        const auto [ly, hy] = std::minmax_element(seen.begin(), seen.end(), [](auto a, auto b) { return a.y < b.y; });
        const double big = std::max(cell.w, cell.h);
        const double side = std::max({static_cast<double>(hx->x - lx->x), static_cast<double>(hy->y - ly->y), 6 * big});
        // The window is never tighter than about six cells, so a single point still gives a usable
        // span. Corners 100 apart in x and 40 in y with 10 x 8 cells give side = max(100, 40, 60)
        // = 100 and span = 125 + 20 = 145; at 290 px that is k = 2.
        w.span = side * 1.25 + 2 * big;
        mx = (hx->x + lx->x) / 2.0;
        my = (hy->y + ly->y) / 2.0;
    }
    w.x0 = mx - w.span / 2;
    w.y0 = my - w.span / 2;
    w.k = px / w.span;
    return w;
}

RadarBounds radar_bounds(const RadarWindow& w) {
    // The margin may reach past the map's edge; a left edge at -12 is reported as 0.
    return {{std::max(0, round_int(w.x0)), std::max(0, round_int(w.y0))},
            {std::min(MAP_MAX, round_int(w.x0 + w.span)), std::min(MAP_MAX, round_int(w.y0 + w.span))}};
}

DrawList radar_items(const std::vector<MapPos>& points, std::optional<MapPos> city, const bot::Cover& cells,
                     bot::CellSize cell, bool ok, const std::vector<int>& labels, int px, double scale) {
    DrawList out;
    // Positive cell sizes are needed before anything else: the grid divides by them, and they keep
    // the window's span above zero.
    if (cell.w <= 0 || cell.h <= 0) return out;
    const double W = px, s = scale, cw = cell.w, ch = cell.h;
    const RadarWindow w = radar_window(points, city, cell, px);
    // Map y grows upward and canvas y downward, hence the flip: y0 lands on W, and y0 + span on 0.
    const auto at = [&](double x, double y) { return CanvasPoint{(x - w.x0) * w.k, W - (y - w.y0) * w.k}; };

    // The map square's top-left and bottom-right corners. They can lie outside the canvas, and the
    // grid below is clipped against them.
    const CanvasPoint a = at(0, MAP_MAX), b = at(MAP_MAX, 0);
    out.rect(a, b, SURFACE, BORDER, 1.0);

    // Cells narrower than 5 px get no grid, as the lines would run together. Without a city the
    // grid hangs on the first corner, so covered cells then need at least one point.
    if (!cells.empty() && cw * w.k >= 5) {
        const MapPos origin = city ? *city : points.front();
        // One extra index on both sides keeps rounding from losing a line at the window's edge.
        const int i0 = round_int((w.x0 - origin.x) / cw) - 1, i1 = round_int((w.x0 + w.span - origin.x) / cw) + 1;
        const int j0 = round_int((w.y0 - origin.y) / ch) - 1, j1 = round_int((w.y0 + w.span - origin.y) / ch) + 1;
        for (int i = i0; i <= i1; ++i) {
            // Cells are centred on the origin, so lines sit half a cell off: with origin 500 and
            // width 10, i = 0 gives 495 and i = 1 gives 505.
            const double gx = at(origin.x + (i - 0.5) * cw, 0).x;
            if (a.x <= gx && gx <= b.x) out.line({{gx, std::max(0.0, a.y)}, {gx, std::min(W, b.y)}}, GRID);
        }
        for (int j = j0; j <= j1; ++j) {
            const double gy = at(0, origin.y + (j - 0.5) * ch).y;
            if (a.y <= gy && gy <= b.y) out.line({{std::max(0.0, a.x), gy}, {std::min(W, b.x), gy}}, GRID);
        }
    }

    for (const auto& item : cells) {
        const CanvasPoint p0 = at(item.pos.x - cw / 2, item.pos.y + ch / 2);
        const CanvasPoint p1 = at(item.pos.x + cw / 2, item.pos.y - ch / 2);
        // Cells wider than 4 px shrink by a pixel on each side and get an edge; smaller ones keep
        // their full size, since the inset would eat most of them.
        const double g = p1.x - p0.x > 4 ? 1 : 0;
        out.rect({p0.x + g, p0.y + g}, {p1.x - g, p1.y - g}, CELL, g > 0 ? CELL_EDGE : std::string_view{}, 1.0);
    }

    const std::string_view color = ok ? RUBY : RED_TEXT;
    const std::vector<double> dash = ok ? std::vector<double>{} : std::vector<double>{6, 4};
    const double lw = std::max(2, round_int(2 * s));
    std::vector<CanvasPoint> xy;
    for (const auto& p : points) xy.push_back(at(p.x, p.y));
    for (std::size_t e = 0; e + 1 < xy.size(); ++e) out.line({xy[e], xy[e + 1]}, color, lw, dash);
    // With two corners the closing line would only retrace the single segment.
    if (xy.size() >= 3) out.line({xy.back(), xy.front()}, color, lw, dash);

    if (city) {
        const CanvasPoint c = at(city->x, city->y);
        const double d = 7 * s;
        out.polygon({{c.x, c.y - d}, {c.x + d, c.y}, {c.x, c.y + d}, {c.x - d, c.y}}, GREEN_TEXT, SURFACE, 1.0);
    }

    const double r = 9 * s;
    // Labels and corners are paired by index, so the shorter list sets the count: four corners
    // with three labels leave the fourth unmarked.
    const std::size_t n = labels.empty() ? xy.size() : std::min(xy.size(), labels.size());
    for (std::size_t k = 0; k < n; ++k) {
        const CanvasPoint p = xy[k];
        out.oval({p.x - r, p.y - r}, {p.x + r, p.y + r}, color, BG, std::max(1, round_int(s)));
        const int label = labels.empty() ? static_cast<int>(k) + 1 : labels[k];
        out.text(p, std::to_string(label), BG, FONT, round_int(10 * s), true);
    }

    const RadarBounds bounds = radar_bounds(w);
    const int mono_px = round_int(10 * s);
    out.text({6 * s, W - 6 * s}, "X:" + std::to_string(bounds.lo.x) + " Y:" + std::to_string(bounds.lo.y), FAINT,
             FONT_MONO, mono_px, false, TextAnchor::SouthWest);
    out.text({W - 6 * s, 6 * s}, "X:" + std::to_string(bounds.hi.x) + " Y:" + std::to_string(bounds.hi.y), FAINT,
             FONT_MONO, mono_px, false, TextAnchor::NorthEast);

    if (points.empty())
        out.text({W / 2, W / 2}, core::i18n::t("poly.radar_empty"), MUTED, FONT, round_int(12 * s), false,
                 TextAnchor::Center, 0.7 * W);
    return out;
}

Radar::Radar(QWidget* master, int size) : Canvas(master, size, OUTSIDE) {}

void Radar::draw(const std::vector<MapPos>& points, std::optional<MapPos> city, const bot::Cover& cells,
                 bot::CellSize cell, bool ok, const std::vector<int>& labels) {
    show_items(radar_items(points, city, cells, cell, ok, labels, px(), scale()));
}

// Leaves a margin of 6 scaled pixels on each side. The span is at least 1, so a single point or
// coincident points do not divide by zero. At 72 px and scale 1, an outline 30 units wide gets k =
// 60 / 30 = 2.
DrawList thumb_items(const std::vector<MapPos>& points, int px, double scale) {
    DrawList out;
    if (points.empty()) return out;
    const auto [lx, hx] = std::minmax_element(points.begin(), points.end(), [](auto a, auto b) { return a.x < b.x; });
    const auto [ly, hy] = std::minmax_element(points.begin(), points.end(), [](auto a, auto b) { return a.y < b.y; });
    const double span = std::max({static_cast<double>(hx->x - lx->x), static_cast<double>(hy->y - ly->y), 1.0});
    const double W = px;
    const double k = (W - 12 * scale) / span;
    const double mx = (hx->x + lx->x) / 2.0, my = (hy->y + ly->y) / 2.0;
    std::vector<CanvasPoint> outline;
    for (const auto& p : points) outline.push_back({W / 2 + (p.x - mx) * k, W / 2 - (p.y - my) * k});
    out.polygon(std::move(outline), CELL, RUBY, std::max(1, round_int(1.5 * scale)));
    return out;
}

Thumb::Thumb(QWidget* master, int size, const std::vector<MapPos>& points) : Canvas(master, size, SURFACE) {
    show_items(thumb_items(points, px(), scale()));
}

}  // namespace zelto::ui
