#include "bot/plan/area_route.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/format.hpp"

namespace zelto::bot {

namespace detail {

std::vector<double> crossings(const std::vector<Point>& points, double y) {
    std::vector<double> xs;
    const std::size_t n = points.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Point a = points[k];
        const Point b = points[(k + 1) % n];
        // The lower end counts, the upper does not; horizontal edges never cross.
        if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) xs.push_back(a.x + ((y - a.y) * (b.x - a.x)) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

}  // namespace detail

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The cell indexes [lo, hi] along one axis whose centre c + k*size lies on the map,
// widened by one on each side so that rounding cannot lose a cell (every cell is
// still tested on its own).
std::pair<double, double> on_map_range(double c, double size) {
    double lo = (0 - c) / size;
    double hi = (MAP_MAX - c) / size;
    if (lo > hi) std::swap(lo, hi);
    return {std::ceil(lo) - 1, std::floor(hi) + 1};
}

// Cell indexes far beyond what an int holds cannot name a cell on the map.
bool representable(double lo, double hi) {
    constexpr double kLimit = std::numeric_limits<int>::max() / 16.0;
    return lo >= -kLimit && hi <= kLimit;
}

// A cell's place in its ring's order (see ring_cells), without walking the ring.
std::int64_t ring_index(Cell c) {
    const std::int64_t r = ring_of(c);
    if (r == 0) return 0;
    const std::int64_t i = c.i;
    const std::int64_t j = c.j;
    if (i == r && j >= 1 - r) return j + r - 1;
    if (j == r) return 2 * r + (r - 1 - i);
    if (i == -r) return 4 * r + (r - 1 - j);
    return 6 * r + i + r - 1;  // the row j = -r
}

int sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

Cover polygon_cells(const std::vector<Point>& points, Point city, CellSize cell, double min_cover, int samples) {
    if (points.empty() || cell.w == 0 || cell.h == 0 || samples <= 0 || !finite(city)) return {};
    if (!std::all_of(points.begin(), points.end(), finite)) return {};
    const double cx = city.x, cy = city.y;
    const double cw = cell.w, ch = cell.h;
    const auto [xmin, xmax] =
        std::minmax_element(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x; });
    const auto [ymin, ymax] =
        std::minmax_element(points.begin(), points.end(), [](Point a, Point b) { return a.y < b.y; });

    // The cells whose extent meets the corners' bounding box, cut down to those
    // whose centre can lie on the map.
    const auto [xi0, xi1] = on_map_range(cx, cw);
    const auto [yj0, yj1] = on_map_range(cy, ch);
    const double i0 = std::max(std::ceil((xmin->x - cx) / cw - 0.5), xi0);
    const double i1 = std::min(std::floor((xmax->x - cx) / cw + 0.5), xi1);
    const double j0 = std::max(std::ceil((ymin->y - cy) / ch - 0.5), yj0);
    const double j1 = std::min(std::floor((ymax->y - cy) / ch + 0.5), yj1);
    if (i0 > i1 || j0 > j1 || !representable(i0, i1) || !representable(j0, j1)) return {};

    const std::int64_t s = samples;
    std::vector<double> offsets(static_cast<std::size_t>(s));
    for (std::int64_t k = 0; k < s; ++k) offsets[static_cast<std::size_t>(k)] = (k + 0.5) / s - 0.5;
    const double need_real = std::max(1.0, std::ceil((min_cover * s) * s - 1e-9));
    if (!(need_real <= static_cast<double>(s * s))) return {};  // no cell can have that many
    const std::int64_t need = static_cast<std::int64_t>(need_real);

    Cover out;
    std::vector<std::vector<double>> rows(offsets.size());
    for (int j = static_cast<int>(j0); j <= static_cast<int>(j1); ++j) {
        const double y = cy + static_cast<double>(j) * ch;
        if (!(0 <= y && y <= MAP_MAX)) continue;
        // One crossing list per sample line, shared by the whole row of cells.
        for (std::size_t b = 0; b < offsets.size(); ++b) rows[b] = detail::crossings(points, y + offsets[b] * ch);
        for (int i = static_cast<int>(i0); i <= static_cast<int>(i1); ++i) {
            const double x = cx + static_cast<double>(i) * cw;
            if (!(0 <= x && x <= MAP_MAX)) continue;
            std::int64_t hits = 0;
            for (const auto& row : rows) {
                if (row.empty()) continue;
                for (double o : offsets) {
                    const double sx = x + o * cw;
                    // Inside when an odd number of crossings lie strictly left of the sample.
                    hits += (std::lower_bound(row.begin(), row.end(), sx) - row.begin()) & 1;
                }
            }
            if (hits >= need)
                out.push_back(RouteItem{
                    Cell{i, j}, MapPos{static_cast<int>(round_half_even(x)), static_cast<int>(round_half_even(y))}});
        }
    }
    return out;
}

std::vector<Cell> ring_cells(int r) {
    if (r <= 0) return {Cell{0, 0}};
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(8) * static_cast<std::size_t>(r));
    for (int j = 1 - r; j <= r; ++j) cells.push_back({r, j});
    for (int i = r - 1; i >= -r; --i) cells.push_back({i, r});
    for (int j = r - 1; j >= -r; --j) cells.push_back({-r, j});
    for (int i = 1 - r; i <= r; ++i) cells.push_back({i, -r});
    return cells;
}

bool lags_behind(int ring, int ring_min, double jump_closer, int jump_min_rings) {
    return static_cast<std::int64_t>(ring) - ring_min >= jump_min_rings && ring_min <= (1.0 - jump_closer) * ring;
}

std::vector<RouteItem> polygon_route(const std::vector<Point>& points, Point city, CellSize cell, double min_cover,
                                     int samples, double jump_closer, int jump_min_rings) {
    return detail::route_cover(polygon_cells(points, city, cell, min_cover, samples), cell, jump_closer,
                               jump_min_rings);
}

std::vector<RouteItem> detail::route_cover(const Cover& cover, CellSize cell, double jump_closer, int jump_min_rings) {
    if (cover.empty()) return {};
    const double cw = cell.w, ch = cell.h;

    // Working state in arrays over the cover's bounding box (and its one-cell
    // margin, so that neighbour look-ups need no bounds test).
    int imin = cover.front().cell.i, imax = imin, jmin = cover.front().cell.j, jmax = jmin;
    int rmin = ring_of(cover.front().cell), rmax = rmin;
    for (const auto& item : cover) {
        imin = std::min(imin, item.cell.i);
        imax = std::max(imax, item.cell.i);
        jmin = std::min(jmin, item.cell.j);
        jmax = std::max(jmax, item.cell.j);
        rmin = std::min(rmin, ring_of(item.cell));
        rmax = std::max(rmax, ring_of(item.cell));
    }
    const std::int64_t width = static_cast<std::int64_t>(imax) - imin + 3;
    const std::int64_t height = static_cast<std::int64_t>(jmax) - jmin + 3;
    auto slot = [&](Cell c) {
        return static_cast<std::size_t>((static_cast<std::int64_t>(c.j) - jmin + 1) * width + (c.i - imin + 1));
    };
    struct Slot {
        bool left = false;
        std::int64_t index = 0;
        MapPos pos;
    };
    std::vector<Slot> grid(static_cast<std::size_t>(width * height));
    // Per ring (offset by rmin): its cells in cover order and how many are unvisited.
    std::vector<std::vector<Cell>> by_ring(static_cast<std::size_t>(rmax - rmin + 1));
    std::vector<std::size_t> unvisited(by_ring.size(), 0);
    std::size_t total = 0;
    for (const auto& item : cover) {
        Slot& s = grid[slot(item.cell)];
        if (s.left) continue;  // a cell listed twice is visited once
        ++total;
        s.left = true;
        s.index = ring_index(item.cell);
        s.pos = item.pos;
        const auto r = static_cast<std::size_t>(ring_of(item.cell) - rmin);
        by_ring[r].push_back(item.cell);
        ++unvisited[r];
    }

    auto dist = [&](Cell a, Cell b) {
        const double dx = (static_cast<double>(a.i) - b.i) * cw;
        const double dy = (static_cast<double>(a.j) - b.j) * ch;
        return std::sqrt(dx * dx + dy * dy);
    };

    int ring_min = rmin;
    std::vector<Cell> order;
    order.reserve(total);
    Cell pos{0, 0};
    std::pair<int, int> step{1, 0};
    using Key = std::tuple<int, bool, bool, bool, std::int64_t>;
    while (order.size() < total) {
        while (unvisited[static_cast<std::size_t>(ring_min - rmin)] == 0) ++ring_min;

        std::optional<std::pair<Key, Cell>> best;
        if (!order.empty()) {
            const int r0 = ring_of(pos);
            const Slot& here = grid[slot(pos)];
            for (int di = -1; di <= 1; ++di) {
                for (int dj = -1; dj <= 1; ++dj) {
                    const Cell c{pos.i + di, pos.j + dj};
                    const Slot& there = grid[slot(c)];
                    if (!there.left) continue;
                    const int r = ring_of(c);
                    if (lags_behind(r, ring_min, jump_closer, jump_min_rings)) continue;
                    bool successor = false;
                    if (r == r0 && r > 0) {
                        const std::int64_t len = 8 * static_cast<std::int64_t>(r);
                        successor = (((there.index - here.index) % len) + len) % len == 1;
                    }
                    const Key key{r, di != 0 && dj != 0, std::pair{di, dj} != step, !successor, there.index};
                    if (!best || key < best->first) best = std::pair{key, c};
                }
            }
        }

        Cell next;
        if (best) {
            next = best->second;
        } else {
            // Jump to the nearest unvisited cell of the innermost unfinished ring.
            std::optional<std::pair<double, std::int64_t>> nearest;
            for (Cell c : by_ring[static_cast<std::size_t>(ring_min - rmin)]) {
                const Slot& s = grid[slot(c)];
                if (!s.left) continue;
                const std::pair<double, std::int64_t> k{dist(c, pos), s.index};
                if (!nearest || k < *nearest) {
                    nearest = k;
                    next = c;
                }
            }
        }
        if (next != pos) step = {sign(next.i - pos.i), sign(next.j - pos.j)};
        grid[slot(next)].left = false;
        --unvisited[static_cast<std::size_t>(ring_of(next) - rmin)];
        order.push_back(next);
        pos = next;
    }

    std::vector<RouteItem> route;
    route.reserve(order.size());
    for (Cell c : order) route.push_back(RouteItem{c, grid[slot(c)].pos});
    return route;
}

namespace {

struct BucketKey {
    std::int64_t bx;
    std::int64_t by;
    friend bool operator==(BucketKey, BucketKey) = default;
};

struct BucketHash {
    std::size_t operator()(BucketKey k) const noexcept { return std::hash<std::int64_t>{}(k.bx * 1000003 ^ k.by); }
};

// Scan entries indexed by cell-sized buckets, so that a cell's age costs nine
// bucket look-ups instead of a pass over every entry.
class ScanIndex {
public:
    ScanIndex(const std::vector<ScanEntry>& scanned, CellSize cell) : cw_(cell.w), ch_(cell.h) {
        if (cell.w <= 0 || cell.h <= 0) return;  // no entry lies within a non-positive half cell
        for (const ScanEntry& e : scanned) {
            if (std::isnan(e.age)) continue;  // no age to order by
            if (auto key = bucket(e.x, e.y)) buckets_[*key].push_back(e);
        }
    }

    std::optional<double> age(double x, double y) const {
        const auto key = bucket(x, y);
        if (!key) return std::nullopt;
        std::optional<double> best;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = buckets_.find(BucketKey{key->bx + dx, key->by + dy});
                if (it == buckets_.end()) continue;
                for (const ScanEntry& e : it->second) {
                    if (std::abs(e.x - x) < cw_ / 2 && std::abs(e.y - y) < ch_ / 2 && (!best || e.age < *best))
                        best = e.age;
                }
            }
        }
        return best;
    }

private:
    std::optional<BucketKey> bucket(double x, double y) const {
        const double bx = x / cw_, by = y / ch_;
        // Entries that are not numbers or lie absurdly far away match no cell.
        constexpr double kFar = 1e15;
        if (!(std::abs(bx) < kFar && std::abs(by) < kFar)) return std::nullopt;
        return BucketKey{round_half_even(bx), round_half_even(by)};
    }

    double cw_;
    double ch_;
    std::unordered_map<BucketKey, std::vector<ScanEntry>, BucketHash> buckets_;
};

}  // namespace

std::vector<Cell> upcoming_cells(const std::vector<RouteItem>& route, long pos, const std::vector<ScanEntry>& scanned,
                                 CellSize cell, long n) {
    if (route.empty() || n <= 0) return {};
    const ScanIndex index(scanned, cell);
    const long len = static_cast<long>(route.size());
    if (pos < 0 || pos >= len) pos = -1;
    const auto limit = static_cast<std::size_t>(n);

    std::vector<Cell> out;
    std::unordered_set<Cell> listed;
    // Ages are looked up as the walk reaches them; it may stop early.
    std::vector<std::optional<double>> ages(route.size());
    std::vector<bool> known(route.size(), false);
    auto age_of = [&](std::size_t k) {
        if (!known[k]) {
            ages[k] = index.age(route[k].pos.x, route[k].pos.y);
            known[k] = true;
        }
        return ages[k];
    };

    // Unscanned cells first, from after the current cell round to it.
    for (long step = 1; step <= len; ++step) {
        const auto k = static_cast<std::size_t>((pos + step) % len);
        if (age_of(k) || !listed.insert(route[k].cell).second) continue;
        out.push_back(route[k].cell);
        if (out.size() == limit) return out;
    }

    // Then the scanned cells, oldest scan first, route order among equal ages.
    std::vector<std::size_t> rest;
    for (std::size_t k = 0; k < route.size(); ++k) {
        if (!listed.contains(route[k].cell)) rest.push_back(k);
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [&](std::size_t a, std::size_t b) { return age_of(a).value_or(0) > age_of(b).value_or(0); });
    for (std::size_t k : rest) {
        if (out.size() == limit) break;
        if (listed.insert(route[k].cell).second) out.push_back(route[k].cell);
    }
    return out;
}

}  // namespace zelto::bot
