#pragma once
// From a drawn area to the cells the bot visits: which grid cells the area
// covers, the order in which to visit them (inner rings first, round each ring
// in the spiral's direction), and which cells come next while a route runs.
// Pure functions; they may be called from any thread.
#include <vector>

#include "bot/plan/polygon.hpp"
#include "bot/plan/spiral.hpp"

namespace zelto::bot {

// The covered cells with their rounded centres, rows of rising j, then rising i.
using Cover = std::vector<RouteItem>;

// The grid cells (city's cell at (0, 0)) whose centre lies on the map and at
// least min_cover of whose samples x samples points lie inside the outline (even-odd
// rule). No corners, a zero cell size, no samples or non-finite numbers cover nothing.
Cover polygon_cells(const std::vector<Point>& points, Point city, CellSize cell, double min_cover, int samples);

// Ring r in ring order: from (r, 1 - r) round to (r, -r); [(0, 0)] for r = 0.
std::vector<Cell> ring_cells(int r);

// Whether a neighbour in `ring` runs too far ahead of the innermost unfinished ring.
bool lags_behind(int ring, int ring_min, double jump_closer, int jump_min_rings);

// The covered cells in visiting order, each once.
std::vector<RouteItem> polygon_route(const std::vector<Point>& points, Point city, CellSize cell, double min_cover,
                                     int samples, double jump_closer, int jump_min_rings);

// Up to n cells of the route to show as next: unscanned cells from after `pos`
// round to `pos` itself, then the scanned ones with the oldest scans first.
// A pos outside the route means "no current cell".
std::vector<Cell> upcoming_cells(const std::vector<RouteItem>& route, long pos, const std::vector<ScanEntry>& scanned,
                                 CellSize cell, long n);

namespace detail {

// The ascending x values at which the outline's edges cross the line at height y.
std::vector<double> crossings(const std::vector<Point>& points, double y);

// The visiting order of a given cover (the walk behind polygon_route).
std::vector<RouteItem> route_cover(const Cover& cover, CellSize cell, double jump_closer, int jump_min_rings);

}  // namespace detail

}  // namespace zelto::bot
