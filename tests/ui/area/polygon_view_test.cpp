// The area editor's logic without a display: cover, round time and the
// coordinate filter.
#include "ui/area/polygon_view.hpp"

#include <gtest/gtest.h>

#include "support/test_config.hpp"
#include "ui/area/xy_entry.hpp"

namespace zelto::ui {
namespace {

// The edge is walked corner by corner. (100, 100) comes first, so it is the origin of the cells
// when no city is given.
const std::vector<MapPos> kSquareArea{{100, 100}, {200, 100}, {200, 200}, {100, 200}};

TEST(AreaCells, UnusableAreasGiveNothingBeforeReadingSettings) {
    // Without the cell settings a read would throw.
    core::Json data = testing::default_config_json();
    data["spiral"].erase("cell_w");
    const core::Config broken(data, "config.json");
    // In order: no corner, one, two, three with a repeat that leaves two distinct ones, three on
    // one line, and a square whose first and third edges cross at (150, 150).
    const std::vector<std::vector<MapPos>> unusable{{},
                                                    {{1, 1}},
                                                    {{1, 1}, {50, 50}},
                                                    {{0, 0}, {0, 0}, {50, 50}},
                                                    {{0, 0}, {50, 50}, {100, 100}},
                                                    {{100, 100}, {200, 200}, {200, 100}, {100, 200}}};
    for (const auto& points : unusable) EXPECT_TRUE(area_cells(broken, points, std::nullopt).empty());
    // The usable square does reach the missing setting, which proves that the empty results above
    // came from a check made before any read.
    EXPECT_THROW(area_cells(broken, kSquareArea, std::nullopt), ConfigError);
}

TEST(AreaCells, CellsLineUpWithTheCityOrTheFirstCorner) {
    const auto cfg = testing::test_config();
    const bot::Cover own = area_cells(cfg, kSquareArea, std::nullopt);
    ASSERT_FALSE(own.empty());
    // Cells step 10 across and 9 down from the origin, so cell (1, 1) of this cover would lie at
    // (110, 109).
    for (const auto& item : own) {
        EXPECT_EQ(item.pos.x, 100 + item.cell.i * 10);
        EXPECT_EQ(item.pos.y, 100 + item.cell.j * 9);
    }
    const bot::Cover city = area_cells(cfg, kSquareArea, MapPos{0, 0});  // (0, 0) is a city too
    ASSERT_FALSE(city.empty());
    for (const auto& item : city) {
        EXPECT_EQ(item.pos.x, item.cell.i * 10);
        EXPECT_EQ(item.pos.y, item.cell.j * 9);
    }
    // A proper triangle, but only two units wide and high against cells of 10 by 9, so no cell
    // comes out.
    EXPECT_TRUE(area_cells(cfg, {{100, 100}, {102, 100}, {101, 102}}, std::nullopt).empty());
}

TEST(Tour, MinutesAndTooLongIsStrictlyLonger) {
    const auto cfg = testing::test_config();
    EXPECT_EQ(tour_minutes(cfg, 0), 0.0);
    EXPECT_EQ(tour_minutes(cfg, 12), 1.0);
    // Twelve cells take a minute, so 360 take exactly 30 and still pass, while 361 take about
    // 30.08 and are too long.
    EXPECT_EQ(tour_minutes(cfg, 360), 30.0);
    EXPECT_FALSE(tour_too_long(cfg, tour_minutes(cfg, 360)));
    EXPECT_TRUE(tour_too_long(cfg, tour_minutes(cfg, 361)));
}

TEST(CoordinateFilter, WholeTextsThatCanBeMapCoordinates) {
    struct Case {
        const char* text;
        bool ok;
    };
    // An empty text passes so that the box can be cleared. "0120" passes with its leading zero,
    // but "01200" has five digits and fails although its value is in range.
    for (const Case& c :
         {Case{"", true}, Case{"0", true}, Case{"1200", true}, Case{"0120", true}, Case{"1201", false},
          Case{"01200", false}, Case{"-1", false}, Case{"1 2", false}, Case{"1.5", false}, Case{"12a", false},
          Case{"\xef\xbc\x91", false}, Case{"\xd9\xa1", false}, Case{"99999", false}})
        EXPECT_EQ(coordinate_allowed(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace zelto::ui
