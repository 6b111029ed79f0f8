// The minimap's pictures as item lists: change key, colour blend, spiral and
// route geometry, and the marks.
#include "ui/area/minimap.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/i18n.hpp"

namespace zelto::ui {
namespace {

using Kind = DrawItem::Kind;

// No route is set, so tests that need the route picture give it one. The camera is unset too,
// which leaves the marks and the window's centre to each test.
MapData payload(int rings = 2, int rings_max = 10) { return MapData({600, 600}, {10, 9}, rings, rings_max, 1800.0); }

// The square whose box holds canvas point p.
const DrawItem* square_at(const DrawList& list, double x, double y) {
    // Borders count as inside, but a point in the gap between two squares finds nothing, so
    // callers aim at the middle of a square.
    for (const DrawItem* item : list.of(Kind::Rect))
        if (item->x0() <= x && x <= item->x1() && item->y0() <= y && y <= item->y1()) return item;
    return nullptr;
}

TEST(Mix, ClampsRoundsHalfEvenAndWritesLowerCase) {
    struct Case {
        const char* a;
        const char* b;
        double t;
        const char* want;
    };
    // Half of 5 is 2.5 and goes to 2, half of 7 is 3.5 and goes to 4: plain rounding up would give
    // 3 for the first. A t of -1 acts as 0 and 2 as 1, and even an end colour passed in capitals
    // comes back in lower case.
    for (const Case& c : {Case{"#000000", "#050505", 0.5, "#020202"}, Case{"#000000", "#070707", 0.5, "#040404"},
                          Case{"#102030", "#FFFFFF", -1.0, "#102030"}, Case{"#102030", "#A0B0C0", 2.0, "#a0b0c0"},
                          Case{"#ff4d6d", "#3a1a26", 0.0, "#ff4d6d"}, Case{"#ff4d6d", "#3a1a26", 1.0, "#3a1a26"}})
        EXPECT_EQ(mix(c.a, c.b, c.t), c.want) << c.a << " " << c.b << " " << c.t;
}

TEST(ChangeKey, AgesCountInFifteenSecondStepsAndTheRouteByLength) {
    EXPECT_FALSE(change_key(std::nullopt));
    MapData a = payload();
    // 14.9 is still in step 0 and 15.0 opens step 1, which lasts to just under 30. Ages grow on
    // each refresh, so without the steps each refresh would count as a change.
    a.scanned = {{600, 600, 14.9}};
    MapData b = a;
    b.scanned[0].age = 15.0;
    EXPECT_NE(change_key(a), change_key(b));
    MapData c = b;
    c.scanned[0].age = 29.9;
    EXPECT_EQ(change_key(b), change_key(c));

    // Cell size and lifetime are not part of the key; the route's cells only by count.
    MapData d = a;
    d.cell = {20, 20};
    d.ttl_s = 5;
    EXPECT_EQ(change_key(a), change_key(d));
    MapData r1 = a, r2 = a;
    r1.route = std::vector<MapPos>{{0, 0}, {1, 0}};
    r2.route = std::vector<MapPos>{{5, 5}, {6, 6}};
    EXPECT_EQ(change_key(r1), change_key(r2));
    r2.route->push_back({7, 7});
    EXPECT_NE(change_key(r1), change_key(r2));
    // An empty route is a route.
    MapData e = a;
    e.route = std::vector<MapPos>{};
    EXPECT_NE(change_key(a), change_key(e));
    // Both mark lists are tried through member pointers: one added position in either must change
    // the key.
    for (auto field : {&MapData::sent, &MapData::watch}) {
        MapData f = a;
        (f.*field).push_back({1, 2});
        EXPECT_NE(change_key(a), change_key(f));
    }
    MapData cam = a;
    // The camera stands on the anchor here, yet a known camera must differ from none.
    cam.camera = MapPos{600, 600};
    EXPECT_NE(change_key(a), change_key(cam));
}

TEST(ChangeKey, AgesThatAreNoNumberMakeAKeyAllTheSame) {
    // NaN is unequal even to itself, so a key holding the raw age would never match and the same
    // payload would be drawn again each time. Infinity has no whole step to fall into either.
    MapData a = payload();
    a.scanned = {{600, 600, std::numeric_limits<double>::quiet_NaN()},
                 {610, 600, std::numeric_limits<double>::infinity()}};
    EXPECT_EQ(change_key(a), change_key(a));
}

TEST(CellOf, RoundsHalvesToEven) {
    const MapData m = payload();
    struct Case {
        double x;
        int i;
    };
    // With cells 10 wide from 600, 625 is 2.5 cells and goes to 2, while 635 is 3.5 and goes to 4.
    // On the other side, 575 and 585 are -2.5 and -1.5 and both go to -2.
    for (const Case& c : {Case{625, 2}, Case{635, 4}, Case{575, -2}, Case{585, -2}, Case{615, 2}})
        EXPECT_EQ(cell_of(m, c.x, 600)->x, c.i) << c.x;
    MapData bad = m;
    // A cell width of 0 cannot be divided by, so the position has no cell at all. The same holds
    // for a position that is not a number.
    bad.cell = {0, 9};
    EXPECT_FALSE(cell_of(bad, 600, 600));
    EXPECT_FALSE(cell_of(m, std::nan(""), 600));
}

TEST(SpiralWindow, RingsShownOneMoreThanScannedWithinTwoAndTheLimit) {
    struct Case {
        int rings;
        int rings_max;
        int r;
    };
    // r is rings + 1, at least 2 and at most rings_max. The limit wins over both: 10 of 10 stays
    // 10, and 0 with a limit of 1 gives 1, not 2.
    for (const Case& c : {Case{0, 10, 2}, Case{2, 10, 3}, Case{5, 10, 6}, Case{10, 10, 10}, Case{0, 1, 1}}) {
        const SpiralWindow w = spiral_window(payload(c.rings, c.rings_max), 190);
        EXPECT_EQ(w.r, c.r) << c.rings << "/" << c.rings_max;
        EXPECT_EQ(w.n, 2 * c.r + 1);
    }
    const SpiralWindow w2 = spiral_window(payload(0, 10), 190);
    // r = 2 gives 5 squares of 190 / 5 = 38 px with a gap of 0.12 * 38 = 4.56. At r = 10 there are
    // 21 squares of 9.05 px.
    EXPECT_DOUBLE_EQ(w2.step, 38.0);
    EXPECT_DOUBLE_EQ(w2.gap, 4.56);
    const SpiralWindow w10 = spiral_window(payload(10, 10), 190);
    EXPECT_NEAR(w10.step, 9.048, 1e-3);
    EXPECT_NEAR(w10.gap, 1.086, 1e-3);
}

TEST(SpiralItems, SquaresColoursAndTheCity) {
    MapData m = payload(0, 10);  // r = 2
    // The first cell is scanned twice with the older scan listed first, so taking simply the first
    // entry would fail below.
    m.scanned = {{600, 600, 40}, {600, 600, 10}, {610, 609, 0}};
    const DrawList list = spiral_items(m, 190, 1.0);
    const auto squares = list.of(Kind::Rect);
    ASSERT_EQ(squares.size(), 25u);
    const DrawItem* middle = square_at(list, 95, 95);
    ASSERT_TRUE(middle);
    // The middle square's slot runs from 76 to 114; half the gap, 2.28, is left free on each side.
    EXPECT_NEAR(middle->x0(), 78.28, 1e-9);
    EXPECT_NEAR(middle->x1(), 111.72, 1e-9);
    EXPECT_EQ(middle->fill, mix(RUBY, OLD, 10 / 1800.0));  // the younger scan
    // Offset (1, 1) lies right of and above the middle.
    const DrawItem* up_right = square_at(list, 3 * 38.0 + 19, 1 * 38.0 + 19);
    ASSERT_TRUE(up_right);
    EXPECT_EQ(up_right->fill, std::string(RUBY));
    // Ring 1 is beyond rings 0: future; the city's diamond sits on the middle.
    EXPECT_EQ(square_at(list, 2 * 38.0 + 19, 1 * 38.0 + 19)->fill, std::string(FUTURE));
    const auto diamonds = list.of(Kind::Polygon);
    ASSERT_EQ(diamonds.size(), 1u);
    // The diamond reaches 0.45 of a square from its centre, here 17.1 px, but never less than 4.
    EXPECT_EQ(diamonds[0]->points[0], (CanvasPoint{95.0, 95.0 - std::max(4.0, 38 * 0.45)}));
}

TEST(SpiralItems, OffMapCellsStayUndrawnAndBadCellsDrawNothing) {
    MapData m = payload(2, 10);
    m.anchor = {0, 0};  // r = 3: only i, j >= 0 lie on the map
    // Offsets run from -3 to 3, and 0 to 3 remain on each axis: 4 * 4 = 16.
    EXPECT_EQ(spiral_items(m, 190, 1.0).of(Kind::Rect).size(), 16u);
    m.cell = {-10, 9};
    EXPECT_TRUE(spiral_items(m, 190, 1.0).empty());
}

TEST(RouteWindow, CentreAndReach) {
    MapData m = payload();
    m.route = std::vector<MapPos>{};
    // The pair holds the smallest and largest reach. With no camera and nothing upcoming, the
    // window falls back to cell (0, 0) and the smallest reach.
    RouteWindow w = route_window(m, 190, {4, 12});
    EXPECT_EQ((std::tuple{w.ci, w.cj, w.r}), (std::tuple{0, 0, 4}));
    // Without a camera the first upcoming cell is the centre. The other one is 3 away, within the
    // smallest reach of 4.
    m.upcoming = {{3, 1}, {3, 4}};
    w = route_window(m, 190, {4, 12});
    EXPECT_EQ((std::tuple{w.ci, w.cj, w.r}), (std::tuple{3, 1, 4}));
    m.camera = MapPos{625, 600};  // 2.5 cells: cell 2
    // The camera now sets the centre, so the upcoming cell matters only for the reach: 3 is raised
    // to 4, 7 fits as it is, and 20 is cut to 12.
    for (auto [far, r] : {std::pair{3, 4}, std::pair{7, 7}, std::pair{20, 12}}) {
        m.upcoming = {{2 + far, 0}};
        w = route_window(m, 190, {4, 12});
        EXPECT_EQ((std::tuple{w.ci, w.cj, w.r}), (std::tuple{2, 0, r})) << far;
    }
    m.upcoming = {};
    w = route_window(m, 190, {4, 12});
    EXPECT_NEAR(w.step, 190 / 9.0, 1e-12);
    EXPECT_NEAR(w.gap, 2.533, 1e-3);
}

TEST(RouteItems, ColourOrderFreshRampRouteFuture) {
    MapData m = payload();
    m.route = std::vector<MapPos>{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // The window centres on (1, 0), the first of these. The repeated entry must not move that cell
    // to the far end of the ramp.
    m.upcoming = {{1, 0}, {2, 0}, {1, 0}};  // last = 2, (1, 0) keeps position 0
    // Here the younger scan of (2, 0) comes first, the other way round from the spiral test, so
    // taking simply the last entry would fail.
    m.scanned = {{620, 600, 30}, {620, 600, 200}, {600, 600, 0}};
    const DrawList list = route_items(m, 190, 1.0, {4, 12});
    const RouteWindow w = route_window(m, 190, {4, 12});
    ASSERT_EQ(list.of(Kind::Rect).size(), 81u);
    // Turns a cell into the middle of its square: columns grow with i, but rows shrink with j, as
    // canvas y runs downward.
    const auto colour = [&](int i, int j) {
        return square_at(list, (i - w.ci + w.r + 0.5) * w.step, (w.cj + w.r - j + 0.5) * w.step)->fill;
    };
    EXPECT_EQ(colour(1, 0), std::string(NEXT));            // upcoming first, not scanned
    EXPECT_EQ(colour(2, 0), mix(RUBY, OLD, 30 / 1800.0));  // scanned wins over upcoming
    EXPECT_EQ(colour(0, 0), std::string(RUBY));
    EXPECT_EQ(colour(3, 0), std::string(EMPTY));
    EXPECT_EQ(colour(0, 1), std::string(FUTURE));
    // Without the scans the ramp colour of (2, 0) shows: position 1 of last = 2 gives a blend of
    // 0.5.
    m.scanned.clear();
    const DrawList ramp = route_items(m, 190, 1.0, {4, 12});
    EXPECT_EQ(square_at(ramp, (2 - w.ci + w.r + 0.5) * w.step, (w.r + 0.5) * w.step)->fill, mix(NEXT, NEXT_FAR, 0.5));
}

TEST(RouteItems, AreaOutlineOnlyFromThreeCornersAndLineWidthsFollowScale) {
    MapData m = payload();
    m.route = std::vector<MapPos>{};
    m.camera = MapPos{600, 600};
    m.area = {{600, 600}, {640, 600}};
    EXPECT_TRUE(route_items(m, 190, 1.0, {4, 12}).of(Kind::Line).empty());
    m.area.push_back({640, 640});
    // Three corners make four points, the first one repeated to close the line. Below scale 1 the
    // widths stop at 1.0 and 1.5, so the lines do not fade out.
    for (auto [scale, line, ring] : {std::tuple{2.0, 2.0, 3.0}, std::tuple{0.8, 1.0, 1.5}}) {
        const DrawList list = route_items(m, 190, scale, {4, 12});
        const auto lines = list.of(Kind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->points.size(), 4u);
        EXPECT_EQ(lines[0]->points.front(), lines[0]->points.back());
        EXPECT_EQ(lines[0]->width, line);
        const DrawItem* camera = list.of(Kind::Oval).back();
        // The camera's ring has no fill, so the square under it stays visible.
        EXPECT_TRUE(camera->fill.empty());
        EXPECT_EQ(camera->width, ring);
    }
}

TEST(Marks, SizesInsideTestAndStacking) {
    MapData m = payload();
    m.watch = {{600, 600}};
    m.sent = {{600, 600}};
    m.camera = MapPos{600, 600};
    DrawList list;
    // Puts (600, 600) at the canvas centre, one pixel to a unit, with y flipped.
    const auto at = [](double x, double y) { return CanvasPoint{x - 600 + 95, 600 - y + 95}; };
    mark_items(list, m, at, 190 / 9.0, 190, 1.0);
    ASSERT_EQ(list.size(), 4u);
    // Later items lie on top: watch, sent, the city's diamond, then the camera. With squares of
    // 21.1 px they reach 0.28, 0.45 and 0.55 of a square, which gives 5.91, 9.5 and 11.61.
    EXPECT_EQ(list.items()[0].fill, std::string(AMBER));
    EXPECT_EQ(list.items()[1].fill, std::string(GREEN_TEXT));
    EXPECT_NEAR(list.items()[0].x1() - 95, 5.91, 0.01);
    EXPECT_NEAR(list.items()[2].points[0].y, 95 - 9.5, 1e-9);
    EXPECT_NEAR(list.items()[3].x1() - 95, 11.61, 0.01);

    // On the border a dot is drawn; a fraction beyond, none. The camera always.
    for (auto [x, drawn] : {std::pair{95.0, 4u}, std::pair{-95.0, 4u}, std::pair{-95.001, 1u}}) {
        DrawList edge;
        MapData n = m;
        n.watch.clear();
        n.sent.clear();
        n.anchor = {static_cast<int>(600), 600};
        // The shift moves the marks' centre to exactly 190, exactly 0, or just under 0. In the
        // last case both dots and the diamond drop out and only the camera is left.
        const auto shifted = [x](double px, double py) { return CanvasPoint{px - 600 + 95 + x, 600 - py + 95}; };
        n.watch = {{600, 600}};
        n.sent = {{600, 600}};
        mark_items(edge, n, shifted, 190 / 25.0, 190, 1.0);
        EXPECT_EQ(edge.size(), drawn) << x;
    }
    DrawList small;
    // At 7.6 px a square the dot would reach 2.13 and the diamond 3.42, so their minimums of 2.5
    // and 4 apply. The camera's 4.18 is still 0.55 of the square.
    mark_items(small, m, at, 7.6, 190, 1.0);
    EXPECT_DOUBLE_EQ(small.items()[0].x1() - 95, 2.5);
    EXPECT_DOUBLE_EQ(small.items()[2].points[0].y, 95 - 4.0);
    EXPECT_NEAR(small.items()[3].x1() - 95, 4.18, 1e-9);
}

TEST(EmptyItems, TheTwoLineHintInTheCentre) {
    core::i18n::set_language("en");
    const DrawList list = empty_items(238, 1.25);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.items()[0].text, "The spiral appears\nwhen the bot starts");
    // 119 is half of the 238 px canvas, which is 190 * 1.25 = 237.5 made whole.
    EXPECT_EQ(list.items()[0].points[0], (CanvasPoint{119, 119}));
    EXPECT_EQ(list.items()[0].font_px, 15);
    EXPECT_EQ(canvas_side(190, 1.25), 238);
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::ui
