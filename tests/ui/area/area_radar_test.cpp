// The area preview and the saved-area thumbnail as item lists.
#include "ui/area/area_radar.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "ui/kit/theme.hpp"

namespace zelto::ui {
namespace {

using Kind = DrawItem::Kind;
const std::vector<MapPos> kSquare{{100, 100}, {200, 100}, {200, 200}, {100, 200}};

// Keeps the draw order, so the tests can tell corner labels, bounds and hint apart by their index.
std::vector<std::string> texts(const DrawList& list) {
    std::vector<std::string> out;
    for (const DrawItem* item : list.of(Kind::Text)) out.push_back(item->text);
    return out;
}

TEST(RadarWindow, FitsTheCornersAndCityOrShowsTheWholeMap) {
    // One x0 serves for y0 as well, because each case lies the same way on both axes.
    struct Case {
        std::vector<MapPos> points;
        std::optional<MapPos> city;
        double x0, span;
        MapPos lo, hi;
    };
    // No input shows the 1200 map with 24 units round it, 1248 in all. A city alone gets 95 units
    // centred on it: 600 - 47.5 = 552.5. The square has side 100, so the span is 1.25 * 100 + 20 =
    // 145, and 150 - 72.5 = 77.5.
    const Case cases[] = {
        {{}, std::nullopt, -24, 1248, {0, 0}, {1200, 1200}},
        {{}, MapPos{600, 600}, 552.5, 95, {552, 552}, {648, 648}},
        {kSquare, std::nullopt, 77.5, 145, {78, 78}, {222, 222}},
    };
    for (const Case& c : cases) {
        const RadarWindow w = radar_window(c.points, c.city, {10, 9}, 440);
        EXPECT_DOUBLE_EQ(w.x0, c.x0);
        EXPECT_DOUBLE_EQ(w.y0, c.x0);
        EXPECT_DOUBLE_EQ(w.span, c.span);
        EXPECT_DOUBLE_EQ(w.k, 440 / c.span);
        // The bounds are whole numbers on the map: -24 and 1224 are held to 0 and 1200, and halves
        // go to the even side, so 77.5 gives 78 but 222.5 gives 222.
        const RadarBounds b = radar_bounds(w);
        EXPECT_EQ(b.lo, c.lo);
        EXPECT_EQ(b.hi, c.hi);
    }
}

TEST(RadarItems, EmptyMapShowsTheMapSquareBoundsAndHint) {
    core::i18n::set_language("en");
    const DrawList list = radar_items({}, std::nullopt, {}, {10, 9}, true, {}, 440, 1.0);
    const DrawItem& map = list.items().front();
    // The map's edges at 0 and 1200 land at 24 * 440 / 1248 and 1224 * 440 / 1248.
    EXPECT_NEAR(map.x0(), 8.4615, 1e-3);
    EXPECT_NEAR(map.x1(), 431.538, 1e-3);
    EXPECT_EQ(map.fill, std::string(SURFACE));
    EXPECT_TRUE(list.of(Kind::Line).empty());
    EXPECT_TRUE(list.of(Kind::Oval).empty());
    EXPECT_EQ(texts(list),
              (std::vector<std::string>{"X:0 Y:0", "X:1200 Y:1200", "The area is drawn here as you enter corners."}));
    const DrawItem* hint = list.of(Kind::Text).back();
    EXPECT_DOUBLE_EQ(hint->wrap, 0.7 * 440);
    EXPECT_EQ(hint->anchor, TextAnchor::Center);
    EXPECT_EQ(list.of(Kind::Text)[0]->anchor, TextAnchor::SouthWest);
    // The lower bound's label is anchored by its bottom left corner, 6 px in from the left and 440
    // - 6 = 434 down.
    EXPECT_EQ(list.of(Kind::Text)[0]->points[0], (CanvasPoint{6, 434}));
    core::i18n::set_language("tr");
}

TEST(RadarItems, GridLinesOnCellBordersInsideTheMap) {
    // One covered cell is enough to switch on the grid for the whole window.
    const bot::Cover one{{{0, 0}, {150, 150}}};
    const DrawList list = radar_items(kSquare, std::nullopt, one, {10, 9}, true, {}, 440, 1.0);
    const auto lines = list.of(Kind::Line);
    // 17 vertical (i -3..13), 19 horizontal (j -3..15), then 4 edges.
    ASSERT_EQ(lines.size(), 17u + 19u + 4u);
    const double k = 440 / 145.0;
    // Borders lie half a cell off the middles counted from (100, 100): 100 - 3.5 * 10 = 65 and 100
    // - 3.5 * 9 = 68.5. The vertical lines come first in the list, so index 17 is the first
    // horizontal one.
    EXPECT_NEAR(lines[0]->points[0].x, (65 - 77.5) * k, 1e-9);
    EXPECT_NEAR(lines[16]->points[0].x, (225 - 77.5) * k, 1e-9);
    EXPECT_NEAR(lines[17]->points[0].y, 440 - (68.5 - 77.5) * k, 1e-9);
    EXPECT_EQ(lines[0]->outline, std::string(GRID));
    // No cells, no grid.
    EXPECT_EQ(radar_items(kSquare, std::nullopt, {}, {10, 9}, true, {}, 440, 1.0).of(Kind::Line).size(), 4u);
}

TEST(RadarItems, GridNeedsFivePixelCells) {
    const bot::Cover one{{{0, 0}, {600, 600}}};
    // span 880 at 440 px: a 10-unit cell is 5 px wide; a little more span hides the grid.
    const auto lines_for = [&](int half) {
        // The box is 2h on both axes, so h alone sets the span.
        const std::vector<MapPos> pts{{600 - half, 600 - half}, {600 + half, 600 - half}, {600, 600 + half}};
        return radar_items(pts, std::nullopt, one, {10, 9}, true, {}, 440, 1.0).of(Kind::Line).size();
    };
    // side 2h, span 2.5h + 20: 880 at h = 344, just above with h = 345.
    EXPECT_GT(lines_for(344), 3u);
    // Three lines are just the triangle's edges. At h = 345 the span is 882.5 and a cell 4.99 px
    // wide, under the limit.
    EXPECT_EQ(lines_for(345), 3u);
}

TEST(RadarItems, CellInsetOnlyAboveFourPixels) {
    // A cell 4 px wide: span 1100 at 440 px.
    const auto cell_for = [](double span_units) {
        // For 300 this gives half = 112 and corners 112 apart, so the window is 1.25 * 112 + 20 =
        // 160 units and a cell 27.5 px wide, well above the limit.
        const int half = static_cast<int>((span_units - 20) / 2.5);
        const std::vector<MapPos> pts{{600 - half / 2, 600 - half / 2}, {600 + half / 2, 600 - half / 2}, {600, 600}};
        return radar_items(pts, std::nullopt, {{{0, 0}, {600, 600}}}, {10, 9}, true, {}, 440, 1.0);
    };
    const DrawList wide = cell_for(300);
    // The first rectangle is the map square, so the cell is the second.
    const DrawItem* cell = wide.of(Kind::Rect)[1];
    EXPECT_EQ(cell->fill, std::string(CELL));
    EXPECT_EQ(cell->outline, std::string(CELL_EDGE));
    // Side 1000 gives a span of 1270, and a cell is 10 * 440 / 1270 = 3.46 px wide: too small for
    // an edge line of its own.
    const DrawList narrow =
        radar_items({{0, 0}, {1000, 0}, {0, 1000}}, std::nullopt, {{{0, 0}, {600, 600}}}, {10, 9}, true, {}, 440, 1.0);
    const DrawItem* small = narrow.of(Kind::Rect)[1];
    EXPECT_LE(small->x1() - small->x0(), 4.0);
    EXPECT_TRUE(small->outline.empty());
}

TEST(RadarItems, EdgesDotsLabelsAndStyles) {
    const std::vector<MapPos> tri{{100, 100}, {200, 100}, {150, 200}};
    struct Case {
        std::vector<MapPos> points;
        std::size_t edges;
    };
    // Two corners give one edge, not one there and one back; the outline closes from three on. The
    // 2 added to the text count are the bounds' labels.
    for (const Case& c : {Case{{{100, 100}}, 0}, Case{{{100, 100}, {200, 100}}, 1}, Case{tri, 3}}) {
        const DrawList list = radar_items(c.points, std::nullopt, {}, {10, 9}, true, {}, 440, 1.0);
        EXPECT_EQ(list.of(Kind::Line).size(), c.edges);
        EXPECT_EQ(list.of(Kind::Oval).size(), c.points.size());
        EXPECT_EQ(texts(list).size(), c.points.size() + 2);  // no hint once a corner exists
    }
    // The order list supplies the label texts, one for each point in turn. No cells are passed, so
    // the lines are edges only.
    const DrawList bad = radar_items(tri, MapPos{150, 150}, {}, {10, 9}, false, {3, 1, 2}, 660, 1.5);
    for (const DrawItem* edge : bad.of(Kind::Line)) {
        EXPECT_EQ(edge->outline, std::string(RED_TEXT));
        EXPECT_EQ(edge->dash, (std::vector<double>{6, 4}));
        EXPECT_EQ(edge->width, 3.0);
    }
    const auto dots = bad.of(Kind::Oval);
    EXPECT_EQ(dots[0]->fill, std::string(RED_TEXT));
    EXPECT_EQ(dots[0]->width, 2.0);
    EXPECT_EQ(texts(bad)[0], "3");
    EXPECT_EQ(texts(bad)[1], "1");
    EXPECT_EQ(texts(bad)[2], "2");
    EXPECT_EQ(bad.of(Kind::Text)[0]->font_px, 15);
    EXPECT_EQ(bad.of(Kind::Polygon).size(), 1u);  // the city
    // Widths and font sizes come out whole: at 1.25 the edge is 2 wide and the font 12 px, against
    // 3 and 15 at 1.5.
    const DrawList good = radar_items(tri, std::nullopt, {}, {10, 9}, true, {}, 550, 1.25);
    EXPECT_EQ(good.of(Kind::Line)[0]->outline, std::string(RUBY));
    EXPECT_TRUE(good.of(Kind::Line)[0]->dash.empty());
    EXPECT_EQ(good.of(Kind::Line)[0]->width, 2.0);
    EXPECT_EQ(good.of(Kind::Oval)[0]->width, 1.0);
    EXPECT_EQ(good.of(Kind::Text)[0]->font_px, 12);
}

TEST(Thumb, FitsTheOutlineWithAMargin) {
    struct Case {
        double scale;
        int px;
        double width;
    };
    // The outline keeps its 2 px up to scale 1.5 and grows to 3 only at 2.0.
    for (const Case& c : {Case{1.0, 52, 2}, Case{1.25, 65, 2}, Case{1.5, 78, 2}, Case{2.0, 104, 3}}) {
        EXPECT_EQ(canvas_side(52, c.scale), c.px);
        EXPECT_EQ(thumb_items(kSquare, c.px, c.scale).items()[0].width, c.width) << c.scale;
    }
    const DrawItem square = thumb_items(kSquare, 52, 1.0).items()[0];
    // The margin is 6 px on a side of 52, and y is flipped: the map's lowest corner lands at the
    // canvas bottom, 46.
    EXPECT_EQ(square.points[0], (CanvasPoint{6, 46}));
    EXPECT_EQ(square.points[2], (CanvasPoint{46, 6}));
    EXPECT_EQ(square.fill, std::string(CELL));
    EXPECT_EQ(square.outline, std::string(RUBY));
    // The longer side sets the scale for both axes: 40 px / 400 units = 0.1, so the height is 10
    // px, centred as 26 + 5 and 26 - 5.
    const DrawItem flat = thumb_items({{0, 0}, {400, 0}, {400, 100}}, 52, 1.0).items()[0];
    EXPECT_EQ(flat.points[0], (CanvasPoint{6, 31}));
    EXPECT_EQ(flat.points[2], (CanvasPoint{46, 21}));
    // Corners all on one spot have no extent to scale by; they must land in the middle instead of
    // dividing by zero.
    const DrawItem dot = thumb_items({{5, 5}, {5, 5}, {5, 5}}, 52, 1.0).items()[0];
    EXPECT_EQ(dot.points[1], (CanvasPoint{26, 26}));
}

}  // namespace
}  // namespace zelto::ui
