/*
 * Turns a snapshot of the scan into a grid of coloured cells with markers on top. MiniMap::draw()
 * reduces the snapshot to a key and skips the work when the key matches the one last drawn;
 * otherwise it picks the empty text, the spiral view round the anchor or, when a route is given,
 * the view that follows the camera. Both views colour cells by their youngest scan age and pass
 * their own map-to-canvas function to mark_items(), so markers line up with the cells. A scale
 * change marks the picture stale and redraws the last snapshot.
 */
#include "ui/area/minimap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "bot/plan/spiral.hpp"
#include "core/i18n.hpp"

namespace zelto::ui {

namespace {

// Expects colours as "#rrggbb", with `at` on the first digit of a pair; text that is not
// hexadecimal reads as 0.
int channel(std::string_view hex, std::size_t at) {
    const std::string two(hex.substr(at, 2));
    return static_cast<int>(std::strtol(two.c_str(), nullptr, 16));
}

// An age in whole 15-second steps; ages that are no number share one step.
std::int64_t age_step(double age) {
    // NaN cannot be cast to an integer, so it gets a fixed value that also compares equal from one
    // key to the next.
    if (std::isnan(age)) return std::numeric_limits<std::int64_t>::min();
    // Ages 30 to just under 45 all give step 2, so the key changes at 45 and not on every refresh.
    const double step = std::floor(age / 15.0);
    // Out-of-range casts are undefined, so both limits stay inside the 64-bit range. The lower one
    // stops at min + 1 to remain distinct from NaN.
    if (step >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    if (step <= -9.0e18) return std::numeric_limits<std::int64_t>::min() + 1;
    return static_cast<std::int64_t>(step);
}

bool cell_size_ok(const MapData& m) { return m.cell.w > 0 && m.cell.h > 0; }

// The youngest age in each cell; entries with no finite age or cell are left out.
std::unordered_map<bot::Cell, double> youngest(const MapData& m) {
    std::unordered_map<bot::Cell, double> fresh;
    fresh.reserve(m.scanned.size());
    for (const auto& s : m.scanned) {
        if (!std::isfinite(s.age)) continue;
        const auto c = cell_of(m, s.x, s.y);
        if (!c) continue;
        const bot::Cell key{c->x, c->y};
        const auto it = fresh.find(key);
        if (it == fresh.end())
            fresh.emplace(key, s.age);
        else
            it->second = std::min(it->second, s.age);
    }
    return fresh;
}

// Reaches OLD at ttl_s, and mix() holds it there for older scans. With ttl_s = 600, an age of 150
// is a quarter of the way; the floor of 1 keeps a zero ttl_s from dividing by zero.
std::string faded(double age, double ttl_s) { return mix(RUBY, OLD, age / std::max(1.0, ttl_s)); }

CanvasPoint inset_from(double x0, double y0, double gap) { return {x0 + gap / 2, y0 + gap / 2}; }

// Half the gap is taken from each side, so two neighbours end up a full gap apart.
void square(DrawList& out, double x0, double y0, double step, double gap, const std::string& color) {
    out.rect(inset_from(x0, y0, gap), {x0 + step - gap / 2, y0 + step - gap / 2}, color);
}

// The parameters are 64-bit so that the difference of two far-apart int indices cannot overflow.
std::int64_t distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Blends channel by channel from a (t = 0) to b (t = 1). Halfway from "#000000" to "#ff8000" is
// 127.5 and 64, which gives "#804000" with ties rounded to even.
std::string mix(std::string_view a, std::string_view b, double t) {
    // The argument order matters: a NaN t fails the comparison in min and comes out as 1, so the
    // result is b.
    t = std::max(0.0, std::min(1.0, t));
    // Room for '#', six digits and the terminator; the clamp below keeps each channel to two
    // digits.
    char out[8];
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        const double x = channel(a, 1 + 2 * static_cast<std::size_t>(k));
        const double y = channel(b, 1 + 2 * static_cast<std::size_t>(k));
        rgb[k] = std::clamp(static_cast<int>(std::nearbyint(x + (y - x) * t)), 0, 255);
    }
    std::snprintf(out, sizeof out, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return out;
}

// The key decides whether draw() does any work, so a snapshot field that should trigger a redraw
// has to be copied here. Ages go in as 15-second steps, as the exact values would differ on nearly
// every refresh.
std::optional<MapKey> change_key(const std::optional<MapData>& m) {
    if (!m) return std::nullopt;
    MapKey key;
    key.anchor = m->anchor;
    key.rings = m->rings;
    key.rings_max = m->rings_max;
    key.camera = m->camera;
    key.sent = m->sent;
    key.watch = m->watch;
    key.scanned.reserve(m->scanned.size());
    for (const auto& s : m->scanned) key.scanned.emplace_back(s.x, s.y, age_step(s.age));
    if (m->route) key.route = MapKey::Route{m->route->size(), m->upcoming, m->area};
    return key;
}

std::optional<MapPos> cell_of(const MapData& m, double x, double y) {
    if (!cell_size_ok(m)) return std::nullopt;
    const auto i = whole((x - m.anchor.x) / m.cell.w);
    const auto j = whole((y - m.anchor.y) / m.cell.h);
    if (!i || !j) return std::nullopt;
    return MapPos{*i, *j};
}

SpiralWindow spiral_window(const MapData& m, int px) {
    SpiralWindow w;
    // Shows one ring beyond the current one, but at least 2 and no more than rings_max. For rings
    // = 3 and rings_max = 10, r = 4 and n = 9; at 180 px a step is 20 and the gap 2.4.
    w.r = std::max(0, std::min(m.rings_max, std::max(2, m.rings + 1)));
    w.n = 2 * w.r + 1;
    w.step = static_cast<double>(px) / w.n;
    w.gap = std::max(1.0, w.step * 0.12);
    return w;
}

RouteWindow route_window(const MapData& m, int px, std::pair<int, int> follow) {
    RouteWindow w;
    // The camera's cell is the centre; without one the first upcoming cell is used, and failing
    // that the window keeps its default centre.
    const auto camera_cell = m.camera ? cell_of(m, m.camera->x, m.camera->y) : std::nullopt;
    if (camera_cell) {
        w.ci = camera_cell->x;
        w.cj = camera_cell->y;
    } else if (!m.upcoming.empty()) {
        w.ci = m.upcoming.front().x;
        w.cj = m.upcoming.front().y;
    }
    std::int64_t reach = 0;
    for (const auto& c : m.upcoming) reach = std::max({reach, distance(c.x, w.ci), distance(c.y, w.cj)});
    const auto [lo, hi] = follow;
    // The radius reaches the farthest upcoming cell within the follow limits: for {3, 8}, a reach
    // of 5 gives 5, 1 gives 3 and 20 gives 8. The upper limit is applied in 64 bits, before the
    // value is narrowed to int.
    w.r = std::max(0, std::max(lo, static_cast<int>(std::min<std::int64_t>(hi, reach))));
    w.step = static_cast<double>(px) / (2 * w.r + 1);
    w.gap = std::max(1.0, w.step * 0.12);
    return w;
}

DrawList empty_items(int px, double scale) {
    DrawList out;
    out.text({px / 2.0, px / 2.0}, core::i18n::t("map.empty"), FAINT, FONT, whole(12 * scale).value_or(12));
    return out;
}

DrawList spiral_items(const MapData& m, int px, double scale) {
    DrawList out;
    if (!cell_size_ok(m)) return out;
    const SpiralWindow w = spiral_window(m, px);
    const auto fresh = youngest(m);
    for (const auto& item : bot::spiral_cells(m.anchor, m.cell, w.r)) {
        const auto [i, j] = item.cell;
        std::string color;
        // A scan age takes precedence; the ring only colours cells without one.
        if (const auto it = fresh.find(item.cell); it != fresh.end())
            color = faded(it->second, m.ttl_s);
        else
            color = std::string(bot::ring_of(item.cell) <= m.rings ? EMPTY : FUTURE);
        // Rows count downward on the canvas, so j = r is the top row and cell (0, 0) lands in the
        // middle.
        square(out, (i + w.r) * w.step, (w.r - j) * w.step, w.step, w.gap, color);
    }
    const double ax = m.anchor.x, ay = m.anchor.y, cw = m.cell.w, ch = m.cell.h;
    const auto at = [=](double x, double y) {
        // The added half puts a cell's centre, not its corner, at its map position: with r = 4 and
        // step 20 the anchor lands on 90, the middle of 180 px.
        return CanvasPoint{((x - ax) / cw + w.r + 0.5) * w.step, (w.r - (y - ay) / ch + 0.5) * w.step};
    };
    mark_items(out, m, at, w.step, px, scale);
    return out;
}

DrawList route_items(const MapData& m, int px, double scale, std::pair<int, int> follow) {
    DrawList out;
    if (!cell_size_ok(m)) return out;
    const RouteWindow w = route_window(m, px, follow);
    const auto fresh = youngest(m);
    std::unordered_set<bot::Cell> route;
    if (m.route)
        for (const auto& c : *m.route) route.insert({c.x, c.y});
    std::unordered_map<bot::Cell, std::size_t> order;
    // try_emplace keeps the first index when a cell comes up twice, so the colour shows its next
    // visit.
    for (std::size_t k = 0; k < m.upcoming.size(); ++k) order.try_emplace({m.upcoming[k].x, m.upcoming[k].y}, k);
    // At least 1, so a lone upcoming cell divides 0 by 1 and gets the pure NEXT colour.
    const double last = std::max(1.0, static_cast<double>(m.upcoming.size()) - 1.0);
    for (int i = w.ci - w.r; i <= w.ci + w.r; ++i) {
        for (int j = w.cj - w.r; j <= w.cj + w.r; ++j) {
            const bot::Cell c{i, j};
            std::string color;
            // The first match wins: scanned, then upcoming, then on the route, then the rest.
            if (const auto f = fresh.find(c); f != fresh.end())
                color = faded(f->second, m.ttl_s);
            else if (const auto o = order.find(c); o != order.end())
                color = mix(NEXT, NEXT_FAR, static_cast<double>(o->second) / last);
            else
                color = std::string(route.contains(c) ? EMPTY : FUTURE);
            square(out, (i - w.ci + w.r) * w.step, (w.cj + w.r - j) * w.step, w.step, w.gap, color);
        }
    }
    const double ax = m.anchor.x, ay = m.anchor.y, cw = m.cell.w, ch = m.cell.h;
    const auto at = [=](double x, double y) {
        // Same mapping as in the spiral view, shifted so that cell (ci, cj) is in the middle.
        return CanvasPoint{((x - ax) / cw - w.ci + w.r + 0.5) * w.step, (w.cj + w.r - (y - ay) / ch + 0.5) * w.step};
    };
    if (m.area.size() >= 3) {
        std::vector<CanvasPoint> outline;
        for (const auto& p : m.area) outline.push_back(at(p.x, p.y));
        // A line does not close itself, so the first corner is repeated at the end.
        outline.push_back(outline.front());
        out.line(std::move(outline), AREA_LINE, std::max(1.0, scale));
    }
    mark_items(out, m, at, w.step, px, scale);
    return out;
}

// Later shapes cover earlier ones: watch dots, sent dots, the city, then the camera ring. Sizes
// follow the cell step but have minimums, so markers stay visible when cells are tiny.
void mark_items(DrawList& out, const MapData& m, const MapToCanvas& at, double step, int px, double scale) {
    const auto inside = [px](CanvasPoint p) { return 0 <= p.x && p.x <= px && 0 <= p.y && p.y <= px; };
    const double dot = std::max(2.5, step * 0.28);
    const auto dots = [&](const std::vector<MapPos>& nodes, std::string_view color) {
        for (const auto& n : nodes) {
            const CanvasPoint p = at(n.x, n.y);
            if (inside(p)) out.oval({p.x - dot, p.y - dot}, {p.x + dot, p.y + dot}, color, SURFACE, 1.0);
        }
    };
    dots(m.watch, AMBER);
    dots(m.sent, GREEN_TEXT);
    const CanvasPoint city = at(m.anchor.x, m.anchor.y);
    if (inside(city)) {
        const double d = std::max(4.0, step * 0.45);
        out.polygon({{city.x, city.y - d}, {city.x + d, city.y}, {city.x, city.y + d}, {city.x - d, city.y}}, CITY,
                    SURFACE, 1.0);
    }
    if (m.camera) {
        const CanvasPoint cam = at(m.camera->x, m.camera->y);
        const double k = std::max(4.0, step * 0.55);
        out.oval({cam.x - k, cam.y - k}, {cam.x + k, cam.y + k}, "", TEXT, std::max(1.5, scale * 1.5));
    }
}

MiniMap::MiniMap(QWidget* master, int size, std::pair<int, int> follow)
    : Canvas(master, size, SURFACE), follow_(follow) {
    draw(std::nullopt);
}

void MiniMap::draw(const std::optional<MapData>& m) {
    std::optional<MapKey> key = change_key(m);
    // The key has a value whenever m has one, so testing m covers both dereferences.
    if (m && !stale_ && key_ && *key_ == *key) return;
    // The empty state is what an idle panel shows on every refresh: drawn again
    // only when its text is another (a new UI language).
    std::string empty_text = m ? std::string() : core::i18n::t("map.empty");
    // An empty key_ after at least one draw means the empty state is on screen; the draws_ test
    // lets the constructor's first draw through.
    if (!m && !stale_ && draws_ > 0 && !key_ && last_empty_ == empty_text) return;
    // Recorded only once drawn: a draw that throws is tried again with the next payload.
    DrawList items = !m         ? empty_items(px(), scale())
                     : m->route ? route_items(*m, px(), scale(), follow_)
                                : spiral_items(*m, px(), scale());
    show_items(std::move(items));
    stale_ = false;
    key_ = std::move(key);
    last_empty_ = std::move(empty_text);
    // Kept for rescale(), which has no snapshot of its own.
    last_ = m;
    ++draws_;
}

void MiniMap::rescale() { rescale(widget_scale(parentWidget())); }

void MiniMap::rescale(double factor) {
    // Tiny scale differences are ignored, which avoids a full redraw for no visible change.
    if (std::fabs(factor - scale()) < 0.01) return;
    set_scale(factor);
    // The snapshot is unchanged, so its key would match and draw() would return early. The flag is
    // cleared only after a successful draw.
    stale_ = true;
    // Passes a copy, because draw() assigns to last_ while its argument is still in use.
    draw(std::optional<MapData>(last_));
}

}  // namespace zelto::ui
