/*
 * Checks how an outline becomes an ordered list of map cells: polygon_cells keeps the cells with
 * enough sample points inside the outline, route_cover puts a cover into visiting order, and
 * polygon_route gives the result of both. Expected values are worked by hand on small shapes or
 * come from slow_cover, a plain recomputation run on random outlines. upcoming_cells then picks
 * the next cells of a finished route, unscanned ones first. Cells count from the city: cell (i, j)
 * is centred i widths and j heights away from it.
 */
#include "bot/plan/area_route.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace zelto::bot {

using Points = std::vector<Point>;
using Cells = std::vector<Cell>;

namespace {

// Width and height differ, so swapping them would show in the expected positions: cell (4, 3) lies
// at (640, 627), not at (636, 630).
const CellSize kCell{10, 9};
const Point kCity{600, 600};
// Four cells wide and four high, with its corners on the centres of cells (0, 0), (4, 0), (4, 4)
// and (0, 4). The border cells are therefore only partly inside, which the expected sample counts
// depend on.
const Points kSquare{{600, 600}, {640, 600}, {640, 636}, {600, 636}};

Cells cells_of(const std::vector<RouteItem>& items) {
    Cells out;
    for (const auto& item : items) out.push_back(item.cell);
    return out;
}

// Both ends are included; i0 > i1 gives an empty row.
Cells row_cells(int j, int i0, int i1) {
    Cells out;
    for (int i = i0; i <= i1; ++i) out.push_back({i, j});
    return out;
}

Cells concat(std::initializer_list<Cells> parts) {
    Cells out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds a cover straight from a cell list, so route_cover can be tested without an outline. The
// city needs whole coordinates, as int() drops any fraction.
Cover cover_of(const Cells& cells, Point city = kCity, CellSize size = kCell) {
    Cover out;
    for (Cell c : cells) out.push_back({c, {int(city.x) + c.i * size.w, int(city.y) + c.j * size.h}});
    return out;
}

// An L of two arms one cell wide: (0, 0)..(9, 0) and (0, 1)..(0, 9) round the city (600, 600).
const Points kL{{595, 595.5}, {695, 595.5}, {695, 604.5}, {605, 604.5}, {605, 685.5}, {595, 685.5}};

}  // namespace

// An edge counts at its lower y but not at its upper one, so a corner shared by two stacked edges
// is not counted twice. At 600 the square's two upright edges give 600 and 640, at 636 nothing;
// level edges never count.
TEST(Crossings, CountsLowerEndsOnly) {
    EXPECT_EQ(detail::crossings(kSquare, 600), (std::vector<double>{600, 640}));
    EXPECT_TRUE(detail::crossings(kSquare, 636).empty());
    EXPECT_EQ(detail::crossings(kSquare, 618), (std::vector<double>{600, 640}));
    EXPECT_TRUE(detail::crossings({{5, 5}}, 5).empty());
    EXPECT_EQ(detail::crossings({{0, 0}, {10, 10}, {20, 0}}, 5), (std::vector<double>{5, 15}));
}

TEST(PolygonCells, SquareWorkedExample) {
    // 0.3 of 25 samples is 7.5, so a cell needs 8. Three corner cells fall short, (0, 0) and (4,
    // 4) with 6 and (0, 4) with 4, while (4, 0) stays with 9: 25 - 3 = 22.
    const Cover cover = polygon_cells(kSquare, kCity, kCell, 0.3, 5);
    EXPECT_EQ(cells_of(cover), concat({row_cells(0, 1, 4), row_cells(1, 0, 4), row_cells(2, 0, 4), row_cells(3, 0, 4),
                                       row_cells(4, 1, 3)}));
    ASSERT_EQ(cover.size(), 22u);
    EXPECT_EQ(cover.front().pos, (MapPos{610, 600}));
    const auto it = std::find_if(cover.begin(), cover.end(), [](const RouteItem& r) { return r.cell == Cell{4, 3}; });
    ASSERT_NE(it, cover.end());
    EXPECT_EQ(it->pos, (MapPos{640, 627}));
}

TEST(PolygonCells, NeededSamples) {
    // Cell hit counts of the square: (0,0) 6, (4,0) 9, (0,4) 4, (4,4) 6, inner cells 25.
    struct {
        double min_cover;
        std::size_t cells;
    } cases[] = {{0.0, 25}, {-1.0, 25}, {0.16, 25}, {0.2, 24}, {0.24, 24}, {0.3, 22}, {0.36, 22}, {0.4, 21}, {1.0, 9}};
    // The share is rounded up to whole samples and at least one is needed, even for zero or a
    // negative share. 0.4 asks for 10 and so drops (4, 0) as well; 1.0 asks for all 25 and leaves
    // the 3 by 3 inner block.
    for (auto c : cases) EXPECT_EQ(polygon_cells(kSquare, kCity, kCell, c.min_cover, 5).size(), c.cells) << c.min_cover;

    // A cell with exactly 7 of 25 samples inside: a full first sample row and two of the second.
    const Points seven{{595, 595.5}, {605, 595.5}, {605, 597.3}, {599, 597.3}, {599, 599}, {595, 599}};
    // In doubles 0.28 * 5 * 5 comes out a hair above 7, so rounding it up without a small
    // allowance would ask for 8 and lose this cell. 0.32 really asks for 8, one more than the cell
    // has.
    EXPECT_EQ(cells_of(polygon_cells(seven, kCity, kCell, 0.28, 5)), (Cells{{0, 0}})) << "0.28*5*5 asks for 7";
    EXPECT_TRUE(polygon_cells(seven, kCity, kCell, 0.32, 5).empty());
}

TEST(PolygonCells, OnlyCellsCentredOnTheMap) {
    const Points rect{{0, 0}, {30, 0}, {30, 27}, {0, 27}};
    // The same pattern as the square, three cells each way: corner cells (0, 0), (0, 3) and (3, 3)
    // have 6, 4 and 6 hits and miss the 8 needed, (3, 0) has 9.
    EXPECT_EQ(cells_of(polygon_cells(rect, {0, 0}, kCell, 0.3, 5)),
              concat({row_cells(0, 1, 3), row_cells(1, 0, 3), row_cells(2, 0, 3), row_cells(3, 1, 2)}));
    // The whole map from its far corner: nothing past MAP_MAX.
    const Points map{{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}};
    for (const auto& item : polygon_cells(map, {1200, 1200}, kCell, 0.3, 5)) {
        EXPECT_TRUE(on_map(item.pos.x, item.pos.y));
    }
}

TEST(PolygonCells, DegenerateInputCoversNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(polygon_cells({}, kCity, kCell, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells({{600, 600}}, kCity, kCell, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells({{600, 600}, {640, 636}}, kCity, kCell, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells(kSquare, kCity, {0, 9}, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells(kSquare, kCity, {10, 0}, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells(kSquare, kCity, kCell, 0.3, 0).empty());
    EXPECT_TRUE(polygon_cells(kSquare, kCity, kCell, 0.3, -3).empty());
    // A share above 1 asks for more samples than a cell has, here 50 of 25. With 1e300 the count
    // would not even fit an int, so it must not be converted unchecked.
    EXPECT_TRUE(polygon_cells(kSquare, kCity, kCell, 2.0, 5).empty());
    EXPECT_TRUE(polygon_cells(kSquare, kCity, kCell, 1e300, 5).empty());
    EXPECT_TRUE(polygon_cells(kSquare, {nan, 600}, kCell, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells({{0, 0}, {inf, 0}, {0, 10}}, kCity, kCell, 0.3, 5).empty());
    EXPECT_TRUE(polygon_cells({{0, 0}, {nan, 0}, {0, 10}}, kCity, kCell, 0.3, 5).empty());
    // The edges run back and forth on one level line, so no sample row ever crosses them.
    EXPECT_TRUE(polygon_cells({{600, 600}, {700, 600}, {600, 600}, {700, 600}}, kCity, kCell, 0.3, 5).empty());
    // A huge outline is cut to the map instead of walking billions of cells.
    const Points huge{{-1e12, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {-1e12, 1e12}};
    // Columns run from 0 to 1200 in steps of 10, which makes 121. Rows lie 9 apart round 600, and
    // 600 / 9 allows 66 whole steps each way, which makes 133.
    EXPECT_EQ(polygon_cells(huge, kCity, kCell, 0.3, 5).size(), 121u * 133u);
    EXPECT_TRUE(polygon_cells(kSquare, {1e300, 600}, kCell, 0.3, 5).empty());
}

// The cover, computed the slow way: every cell of the bounding box, every
// sample tested against every edge. The fast cover must agree exactly.
Cells slow_cover(const Points& pts, Point city, CellSize size, double min_cover, int s) {
    const double cw = size.w, ch = size.h;
    double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (Point p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The 1e-9 keeps a product that should be whole, such as 0.28 * 5 * 5, from being rounded up
    // to the next count. The lower bound of 1 keeps out cells without a hit when min_cover is zero
    // or negative.
    const int need = std::max(1, int(std::ceil((min_cover * s) * s - 1e-9)));
    Cells out;
    // A cell reaches half its size to each side of its centre, hence the 0.5: the loops take in
    // each cell that touches the bounding box, even if its centre lies outside.
    for (int j = int(std::ceil((y0 - city.y) / ch - 0.5)); j <= int(std::floor((y1 - city.y) / ch + 0.5)); ++j) {
        for (int i = int(std::ceil((x0 - city.x) / cw - 0.5)); i <= int(std::floor((x1 - city.x) / cw + 0.5)); ++i) {
            const double x = city.x + i * cw, y = city.y + j * ch;
            if (!(0 <= x && x <= 1200 && 0 <= y && y <= 1200)) continue;
            int hits = 0;
            for (int b = 0; b < s; ++b) {
                for (int a = 0; a < s; ++a) {
                    const double sx = x + ((a + 0.5) / s - 0.5) * cw, sy = y + ((b + 0.5) / s - 0.5) * ch;
                    int left = 0;
                    for (std::size_t k = 0; k < pts.size(); ++k) {
                        const Point p = pts[k], q = pts[(k + 1) % pts.size()];
                        // Taking the lower end and leaving out the upper one counts a corner
                        // between two rising edges once. It also skips level edges, so the
                        // division by q.y - p.y never meets zero.
                        if ((p.y <= sy && sy < q.y) || (q.y <= sy && sy < p.y)) {
                            if (p.x + ((sy - p.y) * (q.x - p.x)) / (q.y - p.y) < sx) ++left;
                        }
                    }
                    // An odd number of edges to the left means inside. Where a self-crossing
                    // outline covers a spot twice, the count is even and the spot is outside.
                    hits += left % 2;
                }
            }
            if (hits >= need) out.push_back({i, j});
        }
    }
    return out;
}

TEST(PolygonCells, AgreesWithTheSlowCover) {
    std::mt19937 rng(11);
    // Coordinates reach 150 units past the map on each side, so some outlines are cut by the map
    // edge and the city itself may lie off the map. Random corners also give self-crossing
    // outlines.
    std::uniform_real_distribution<double> coord(-150, 1350);
    std::uniform_int_distribution<int> corners(3, 12), size(3, 40);
    for (int trial = 0; trial < 40; ++trial) {
        Points pts;
        const int n = corners(rng);
        for (int k = 0; k < n; ++k) pts.push_back({std::round(coord(rng)), std::round(coord(rng))});
        const Point city{std::round(coord(rng)), std::round(coord(rng))};
        const CellSize cell{size(rng), size(rng)};
        EXPECT_EQ(cells_of(polygon_cells(pts, city, cell, 0.3, 5)), slow_cover(pts, city, cell, 0.3, 5)) << trial;
    }
}

TEST(RingArithmetic, RingCellsInOrder) {
    EXPECT_EQ(ring_cells(0), (Cells{{0, 0}}));
    EXPECT_EQ(ring_cells(1), (Cells{{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}));
    for (int r = 1; r <= 12; ++r) {
        const Cells ring = ring_cells(r);
        ASSERT_EQ(ring.size(), 8u * r);
        EXPECT_EQ(ring.front(), (Cell{r, 1 - r}));
        EXPECT_EQ(ring.back(), (Cell{r, -r}));
        EXPECT_EQ(std::set<Cell>(ring.begin(), ring.end()).size(), ring.size());
        for (std::size_t k = 0; k < ring.size(); ++k) {
            EXPECT_EQ(ring_of(ring[k]), r);
            // The modulo closes the loop: the last cell (r, -r) must also be an edge neighbour of
            // the first, (r, 1 - r).
            const Cell next = ring[(k + 1) % ring.size()];
            EXPECT_EQ(std::abs(next.i - ring[k].i) + std::abs(next.j - ring[k].j), 1) << "edge neighbours";
        }
    }
}

TEST(RingArithmetic, LagsBehind) {
    struct {
        int ring, ring_min;
        bool lags;
    } cases[] = {{5, 2, true},  {4, 2, false}, {13, 10, false}, {15, 10, true},
                 {10, 7, true}, {3, 0, true},  {2, 0, false}};
    // Each case fits a gap that is at least 3 and also at least 0.3 of the outer ring. 13 against
    // 10 is a gap of 3, short of 3.9, so it does not lag; 10 against 7 meets both limits exactly.
    for (auto c : cases) EXPECT_EQ(lags_behind(c.ring, c.ring_min, 0.3, 3), c.lags) << c.ring << " " << c.ring_min;
}

TEST(PolygonRoute, LShapeWorkedExample) {
    // The walk leaves the j arm after (0, 4), because (0, 5) in ring 5 would leave (2, 0) in ring
    // 2 lagging. It leaves the i arm after (7, 0) likewise, as (8, 0) is three rings past (0, 5).
    const Cells want{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                     {6, 0}, {7, 0}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {8, 0}, {9, 0}};
    const Cells arms =
        concat({row_cells(0, 0, 9), Cells{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}});
    EXPECT_EQ(cells_of(detail::route_cover(cover_of(arms), kCell, 0.3, 3)), want);
    // The same through a drawn outline whose cover is exactly that L.
    const auto route = polygon_route(kL, kCity, kCell, 0.3, 5, 0.3, 3);
    EXPECT_EQ(cells_of(route), want);
    EXPECT_EQ(route[6].pos, (MapPos{620, 600}));
}

TEST(PolygonRoute, FullSquareFollowsTheSpiral) {
    for (int rings : {1, 2, 5}) {
        // The extra half cell puts the outline on the outer borders of the last ring, so each cell
        // up to that ring is fully inside and no sample beyond it is hit.
        const double hw = (rings + 0.5) * kCell.w, hh = (rings + 0.5) * kCell.h;
        const Points square{{600 - hw, 600 - hh}, {600 + hw, 600 - hh}, {600 + hw, 600 + hh}, {600 - hw, 600 + hh}};
        Cells spiral;
        for (Cell c : spiral_offsets(rings)) spiral.push_back(c);
        const auto route = polygon_route(square, kCity, kCell, 0.3, 5, 0.3, 3);
        EXPECT_EQ(cells_of(route), spiral) << rings;
        std::vector<RouteItem> items;
        for (const auto& item : spiral_cells({600, 600}, kCell, rings)) items.push_back(item);
        EXPECT_EQ(route, items);
    }
}

TEST(PolygonRoute, SmallCases) {
    EXPECT_TRUE(polygon_route({}, kCity, kCell, 0.3, 5, 0.3, 3).empty());
    EXPECT_TRUE(polygon_route(kSquare, kCity, {0, 0}, 0.3, 5, 0.3, 3).empty());
    // The outline is exactly the city's own cell. A min_cover of 0 still adds no neighbour, since
    // none of their samples lie inside.
    const Points city_only{{595, 595}, {605, 595}, {605, 604}, {595, 604}};
    EXPECT_EQ(polygon_route(city_only, kCity, kCell, 0.0, 5, 0.3, 3), (std::vector<RouteItem>{{{0, 0}, {600, 600}}}));
    // Without the city's cell, the nearest cell of the lowest ring comes first:
    // (0, 1) is 9 units away, (1, 0) 10.
    const Cells ring1_two{{1, 0}, {0, 1}, {2, 0}, {0, 2}, {2, 1}};
    EXPECT_EQ(cells_of(detail::route_cover(cover_of(ring1_two), kCell, 0.3, 3)).front(), (Cell{0, 1}));
    // A cell listed twice is still visited once.
    EXPECT_EQ(detail::route_cover(cover_of({{1, 0}, {1, 0}}), kCell, 0.3, 3).size(), 1u);
}

TEST(PolygonRoute, VisitsEveryCoveredCellOnce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> radius(20, 300), wobble(0.6, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        // A star-shaped outline round a random centre.
        const Point c{300 + radius(rng), 300 + radius(rng)};
        const double r = radius(rng);
        Points star;
        const int corners = 5 + trial % 12;
        for (int k = 0; k < corners; ++k) {
            const double a = 2 * std::numbers::pi * k / corners;
            const double rr = r * wobble(rng);
            star.push_back({std::round(c.x + rr * std::cos(a)), std::round(c.y + rr * std::sin(a))});
        }
        // The city moves from (200, 900) to (770, 520) over the trials and need not lie inside the
        // star, so routes without the city's own cell can occur too.
        const Point city{double(200 + trial * 30), double(900 - trial * 20)};
        const Cover cover = polygon_cells(star, city, kCell, 0.3, 5);
        const auto route = polygon_route(star, city, kCell, 0.3, 5, 0.3, 3);
        ASSERT_EQ(route.size(), cover.size());
        EXPECT_TRUE(std::is_permutation(route.begin(), route.end(), cover.begin(), cover.end()));
    }
}

class UpcomingCells : public ::testing::Test {
protected:
    std::vector<RouteItem> route;
    void SetUp() override {
        // Six cells in one row, so a cell's i is also its index in the route.
        for (int i = 0; i < 6; ++i) route.push_back({{i, 0}, {600 + 10 * i, 600}});
    }
    Cells next(long pos, const std::vector<ScanEntry>& scanned, long n) {
        return upcoming_cells(route, pos, scanned, kCell, n);
    }
    // Position, then age, where a larger age means scanned longer ago. Cells 0 and 4 share age 50
    // to test the tie.
    const std::vector<ScanEntry> three{{610, 600, 100}, {640, 600, 50}, {600, 600, 50}};
};

TEST_F(UpcomingCells, UnscannedFromAfterTheCurrentCell) {
    // The search starts one past pos and wraps round, so the current cell comes last. A pos at the
    // last index or outside the route starts at cell 0.
    EXPECT_EQ(next(2, {}, 30), (Cells{{3, 0}, {4, 0}, {5, 0}, {0, 0}, {1, 0}, {2, 0}}));
    for (long pos : {-1L, 6L, 5L, 100L, -7L}) EXPECT_EQ(next(pos, {}, 2), (Cells{{0, 0}, {1, 0}})) << pos;
}

TEST_F(UpcomingCells, ScannedCellsOldestFirst) {
    // Unscanned cells come first, from index 4 on with wrap: 5, 2, 3. Then cell 1 with age 100,
    // and the tie at 50 goes by route index, 0 before 4, not by entry order or distance from pos.
    EXPECT_EQ(next(3, three, 30), (Cells{{5, 0}, {2, 0}, {3, 0}, {1, 0}, {0, 0}, {4, 0}}));
    EXPECT_EQ(next(3, three, 4), (Cells{{5, 0}, {2, 0}, {3, 0}, {1, 0}}));
    EXPECT_EQ(next(3, three, 2), (Cells{{5, 0}, {2, 0}}));
    auto four = three;
    // A second entry for cell 0, since 1 and 3 units off are within half a cell. The younger age 7
    // replaces 50, which moves cell 0 behind cell 4.
    four.push_back({601, 603, 7});
    EXPECT_EQ(next(3, four, 30), (Cells{{5, 0}, {2, 0}, {3, 0}, {1, 0}, {4, 0}, {0, 0}}));
}

TEST_F(UpcomingCells, HalfCellRule) {
    struct {
        ScanEntry entry;
        bool first_scanned;
    } cases[] = {{{600, 604, 1}, true},
                 {{600, 604.4, 1}, true},
                 {{600, 604.5, 1}, false},
                 {{605, 600, 1}, false},
                 {{595.5, 600, 1}, true}};
    for (const auto& c : cases) {
        // Only one cell is asked for: if the entry matches cell 0, the unscanned cell 1 comes
        // first instead. The offset must be strictly below half a cell, 5 across and 4.5 down, so
        // 604.4 matches and 604.5 does not.
        const Cells got = next(-1, {c.entry}, 1);
        EXPECT_EQ(got.front() != (Cell{0, 0}), c.first_scanned) << c.entry.x << "," << c.entry.y;
    }
    // (605, 600) matches neither neighbour: every cell is still unscanned.
    EXPECT_EQ(next(-1, {{605, 600, 1}}, 30).size(), 6u);
    EXPECT_EQ(next(-1, {{605, 600, 1}}, 30).front(), (Cell{0, 0}));
}

TEST_F(UpcomingCells, EmptyAndDegenerate) {
    EXPECT_TRUE(upcoming_cells({}, 0, three, kCell, 30).empty());
    EXPECT_TRUE(next(0, three, 0).empty());
    EXPECT_TRUE(next(0, three, -4).empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(next(-1, {{nan, 600, 1}, {1e300, 600, 1}}, 30).size(), 6u);
    // An entry without a usable age leaves its cell unscanned instead of
    // breaking the ordering of the scanned ones.
    EXPECT_EQ(next(-1, {{600, 600, nan}, {610, 600, 5}, {620, 600, 9}}, 30),
              (Cells{{0, 0}, {3, 0}, {4, 0}, {5, 0}, {2, 0}, {1, 0}}));
    EXPECT_EQ(upcoming_cells(route, -1, three, {0, 0}, 30).size(), 6u) << "no entry matches a zero cell";
}

}  // namespace zelto::bot
