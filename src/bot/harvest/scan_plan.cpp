/*
 * Hands out scan targets one at a time, from a spiral round the anchor or from a fixed route
 * through a polygon. A request settles the anchor first, then moves a cursor past fresh cells, and
 * falls back to the cell with the greatest scan age when none is left. The plan doesn't record
 * scans itself: freshness comes from the scan memory passed in. Region sightings and city moves
 * only change fields, which the next request acts on.
 */
#include "bot/harvest/scan_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "bot/nav/nav_lines.hpp"
#include "bot/plan/area_route.hpp"
#include "bot/plan/polygon.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"

namespace zelto::bot {

namespace {

std::vector<Point> corners(const std::vector<MapPos>& points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    return out;
}

std::string joined(const std::vector<std::string>& codes) {
    std::string out;
    for (const auto& c : codes) out += (out.empty() ? "" : ", ") + c;
    return out;
}

}  // namespace

ScanPlan::ScanPlan(const HarvestSettings& s)
    : polygon(s.polygon),
      cell(s.cell),
      rings_start(s.rings_start),
      points(s.points),
      manual(s.manual),
      live_next(s.live_next),
      rings(s.rings_start),
      rings_max(s.rings_max) {}

// Dereferences the anchor, so it may run only after next_cell has set one.
ScanPlan::Items ScanPlan::spiral(int ring_count) const {
    std::vector<RouteItem> items;
    for (const RouteItem& item : spiral_cells(*anchor, cell, ring_count)) items.push_back(item);
    return std::make_shared<const std::vector<RouteItem>>(std::move(items));
}

// The cursor goes back to the first cell; walk then skips the cells that are still fresh.
void ScanPlan::set_spiral() { cells_ = {spiral(rings), 0}; }

std::optional<MapPos> ScanPlan::next_cell(ScanMemory& memory, const FindAnchor& find_anchor,
                                          const RememberCity& remember_city) {
    if (!anchor) {
        // The pending position is taken out as it is read, so it serves once; a later loss of the
        // anchor goes through find_anchor again.
        const auto pending = std::exchange(pending_anchor, std::nullopt);
        anchor = pending ? pending : find_anchor();
        if (!anchor) return std::nullopt;
        harvest_log().info("Spiralin merkezi (sehir) belirlendi: " + pos_text(*anchor));
        remember_city(*anchor);
        if (polygon)
            build_route();
        else
            set_spiral();
    } else if (polygon && !route_) {
        // An earlier build stopped the run; a kept plan tries the area again.
        build_route();
    }
    return polygon ? next_route_cell(memory) : next_spiral_cell(memory);
}

// Reading consumes the returned cell too, so it isn't offered again until the cursor is reset,
// even if its scan was never recorded.
std::optional<MapPos> ScanPlan::walk(ScanMemory& memory) {
    while (const RouteItem* item = cells_.read())
        if (!memory.is_fresh(item->pos.x, item->pos.y)) return item->pos;
    return std::nullopt;
}

std::optional<MapPos> ScanPlan::next_spiral_cell(ScanMemory& memory) {
    // region_sighting has already lowered the ring counts by now; the old cursor could still hold
    // cells from rings that are cut off, so it is replaced before the walk.
    if (restart_spiral) {
        restart_spiral = false;
        saturated = false;
        set_spiral();
        harvest_log().info(
            fmt::format("Spiral sehirden bastan: merkez {}, halka {}/{}", pos_text(*anchor), rings, rings_max));
    }
    if (auto next = walk(memory)) return next;
    // Each growth rebuilds the whole spiral and leaves it to the memory to skip the inner rings.
    // With rings 3 and rings_max 5 it tries 4, then 5, and stops at the first count that yields a
    // cell that isn't fresh.
    while (rings < rings_max) {
        ++rings;
        harvest_log().info(fmt::format("Spiral tamamlandi; merkez {}, halka sayisi -> {}", pos_text(*anchor), rings));
        set_spiral();
        if (auto next = walk(memory)) return next;
    }
    // Every cell is fresh: the cursor stays at its end, the full spiral is
    // looked at afresh for its oldest cell.
    const auto all = spiral(rings_max);
    // The flag keeps this message to one per saturation; a restarted spiral clears it.
    if (!saturated) {
        saturated = true;
        harvest_log().info(
            fmt::format("Butun spiral tarandi ({} hucre); bundan sonra en eski taranan hucreler tazelenecek "
                        "(node'lar yeniden cikar)",
                        all->size()));
    }
    return back_to_oldest(*all, memory);
}

// The list must hold at least one item, because best is dereferenced after the loop. For the
// route, build_route ensures this by refusing an empty one.
MapPos ScanPlan::back_to_oldest(const std::vector<RouteItem>& items, ScanMemory& memory) const {
    // Never scanned (or expired) counts as infinitely old; ties go to the first.
    const RouteItem* best = nullptr;
    double best_key = -1.0;
    std::optional<double> best_age;
    for (const RouteItem& item : items) {
        const auto age = memory.age(item.pos.x, item.pos.y);
        // Ages of 300 s, none and 900 s pick the second cell, since infinity beats both; if the
        // second were 600 s old, the third would win.
        const double key = age ? *age : std::numeric_limits<double>::infinity();
        if (!best || key > best_key) {
            best = &item;
            best_key = key;
            best_age = age;
        }
    }
    const double minutes = best_age.value_or(0.0) / 60.0;
    harvest_log().info(
        fmt::format("En eski hucreye donuluyor {} ({:.0f} dk once tarandi)", pos_text(best->pos), minutes));
    return best->pos;
}

// Turns the polygon into a fixed list of cells and puts the tour back at its start. The members
// change only once the new route is known to be usable, so a failed first build leaves route_
// null, which makes next_cell try again.
void ScanPlan::build_route() {
    const auto outline = corners(points);
    const auto problems = polygon_problems(outline);
    std::vector<RouteItem> route;
    if (problems.empty())
        route = polygon_route(outline, {static_cast<double>(anchor->x), static_cast<double>(anchor->y)}, cell,
                              manual.min_cover, manual.cover_samples, manual.jump_closer, manual.jump_min_rings);
    // An outline with problems also leaves the route empty, so this one test catches both causes
    // and only the reason differs.
    if (route.empty()) {
        const std::string reason = problems.empty() ? "sehre gore hic hucre yok" : joined(problems);
        throw HarvestStopped("Manuel tarama alani kullanilamiyor (" + reason + "); panelden alani duzelt");
    }
    route_ = std::make_shared<const std::vector<RouteItem>>(std::move(route));
    // Maps each cell centre to its place in the tour, so that route_target can find the place of a
    // cell that back_to_oldest picked out of order.
    route_index_.clear();
    for (std::size_t i = 0; i < route_->size(); ++i)
        route_index_[{(*route_)[i].pos.x, (*route_)[i].pos.y}] = static_cast<int>(i);
    // Minus one means that no cell of this route has been handed out; route_progress then reports
    // position 0.
    route_pos = -1;
    cells_ = {route_, 0};
    saturated = false;
    // For a route rings_max is a result, the ring of its farthest cell, and not a limit to grow
    // towards.
    rings_max = 0;
    for (const RouteItem& item : *route_) rings_max = std::max(rings_max, bot::ring_of(item.cell));
    harvest_log().info(
        fmt::format("Manuel rota hazir: {} hucre, sehirden en uzak {}. halka", route_->size(), rings_max));
}

// Walks the rest of the tour, then the whole route once more from the start. The second walk
// catches cells whose scan has expired since the cursor passed them. Only when both find nothing
// does the oldest cell come back.
std::optional<MapPos> ScanPlan::next_route_cell(ScanMemory& memory) {
    if (auto next = walk(memory)) return route_target(*next);
    cells_ = {route_, 0};
    if (auto next = walk(memory)) {
        if (!saturated)
            harvest_log().info("Manuel alanin bir turu bitti; rota bastan (yakin zamanda taranan hucreler atlanir)");
        return route_target(*next);
    }
    if (!saturated) {
        saturated = true;
        harvest_log().info(fmt::format(
            "Butun manuel alan tarandi ({} hucre); bundan sonra en eski taranan hucreler tazelenecek", route_->size()));
    }
    return route_target(back_to_oldest(*route_, memory));
}

// Updates the reported ring and tour position only; the cursor stays where walk left it.
MapPos ScanPlan::route_target(MapPos target) {
    rings = ring_of(target);
    if (const auto it = route_index_.find({target.x, target.y}); it != route_index_.end()) route_pos = it->second;
    return target;
}

int ScanPlan::ring_of(MapPos xy) const {
    if (!anchor) return 0;
    // The ring is the larger of the two rounded distances in cells. With cells of 10 by 8, an
    // offset of (24, 20) gives 2.4 and 2.5; halves round to even, so both become 2 and the ring is
    // 2.
    const double u = static_cast<double>(xy.x - anchor->x) / cell.w;
    const double v = static_cast<double>(xy.y - anchor->y) / cell.h;
    return static_cast<int>(std::max(std::abs(round_half_even(u)), std::abs(round_half_even(v))));
}

bool ScanPlan::region_sighting(MapPos target, Stats& stats) {
    if (polygon) return false;
    const int ring = ring_of(target);
    if (ring == 0) {
        harvest_log().info("Bolge seridi sehrin hucresinde goruldu (kendi bolgemize donus); yok sayildi");
        return false;
    }
    // A sighting on ring 4 caps the plan at 3. A later one on ring 6 would give 5, but the minimum
    // keeps 3.
    const int cap = ring - 1;
    region_limit = region_limit ? std::min(*region_limit, cap) : cap;
    rings_max = std::min(rings_max, *region_limit);
    rings = std::min(rings, rings_max);
    ++stats.region_changes;
    harvest_log().warning(fmt::format(
        "FARKLI BOLGE UYARISI: {}. halkada ({}) bolge seridi goruldu; burada cevherlere kita GONDERILMEZ. Sehre "
        "donulup spiral bastan baslar; bu oturumda en fazla {}. halka taranir",
        ring, pos_text(target), rings_max));
    restart_spiral = true;
    return true;
}

void ScanPlan::city_moved(MapPos moved_to) {
    // Without an anchor the next request takes the branch that rebuilds the spiral or the route
    // round the new centre.
    anchor.reset();
    rings = rings_start;
    pending_anchor = moved_to;
}

RouteView ScanPlan::route_view(const std::vector<ScanEntry>& scanned) const {
    const auto route = route_ ? route_ : std::make_shared<const std::vector<RouteItem>>();
    std::vector<Cell> cells;
    cells.reserve(route->size());
    for (const RouteItem& item : *route) cells.push_back(item.cell);
    return {std::move(cells), upcoming_cells(*route, route_pos, scanned, cell, live_next)};
}

std::optional<RouteProgress> ScanPlan::route_progress() const {
    if (!polygon) return std::nullopt;
    const int n = route_ ? static_cast<int>(route_->size()) : 0;
    // route_pos counts from 0 and the panel's position from 1: index 4 in a route of 20 gives (5,
    // 20).
    return RouteProgress{n ? route_pos + 1 : 0, n};
}

}  // namespace zelto::bot
