// The main window's size group, centring and log lines, without a display.
#include <gtest/gtest.h>

#include "support/test_config.hpp"
#include "ui/panel/panel_size.hpp"

namespace zelto::ui {
namespace {

core::Monitor monitor(int work_w, int work_h, double scale, bool primary = true, int left = 0) {
    core::Monitor m;
    m.device = "\\\\.\\DISPLAY1";
    m.rect = {left, 0, work_w, work_h + 40};
    m.work = {left, 0, work_w, work_h};
    m.primary = primary;
    m.scale = scale;
    return m;
}

SizeRules builtin() { return SizeRules::from_config(testing::test_config()); }

TEST(SizeGroupTest, TheBuiltInGroupsFitTheSmallestWorkAreaOfAllMonitors) {
    struct Case {
        std::vector<core::Monitor> monitors;
        SizeGroup expected;
    };
    const std::vector<Case> cases{
        {{monitor(1920, 1040, 1.0)}, {"buyuk", 1200, 880, 1.0, false}},
        {{monitor(1920, 1040, 1.25)}, {"orta", 1045, 765, 0.87, false}},
        {{monitor(1920, 1040, 1.5)}, {"cok_kucuk", 720, 530, 0.6, true}},
        // The start monitor plays no part: the smaller one decides.
        {{monitor(1920, 1040, 1.0), monitor(1366, 728, 1.0, false, 1920)}, {"kucuk", 900, 660, 0.75, false}},
        {{monitor(1366, 728, 1.0, false), monitor(1920, 1040, 1.0, true, 1366)}, {"kucuk", 900, 660, 0.75, false}},
        {{}, {"buyuk", 1200, 880, 1.0, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_size(builtin(), c.monitors), c.expected) << c.expected.name;
}

TEST(SizeGroupTest, WidthAndHeightMinimaMayComeFromDifferentMonitors) {
    // Narrow but tall, and wide but short: neither alone rules out "orta".
    const std::vector<core::Monitor> monitors{monitor(1061, 2000, 1.0), monitor(3000, 845, 1.0, false, 1061)};
    EXPECT_EQ(choose_size(builtin(), monitors).name, "orta");
    const std::vector<core::Monitor> tighter{monitor(1060, 2000, 1.0), monitor(3000, 845, 1.0, false, 1060)};
    EXPECT_EQ(choose_size(builtin(), tighter).name, "kucuk");
}

TEST(SizeGroupTest, AGroupExactlyAsLargeAsTheAvailableAreaFits) {
    // 1200 + 2 x 8 wide, 880 + 32 + 2 x 8 high.
    EXPECT_EQ(choose_size(builtin(), {monitor(1216, 928, 1.0)}).name, "buyuk");
    EXPECT_EQ(choose_size(builtin(), {monitor(1216, 927, 1.0)}).name, "orta");
}

TEST(SizeGroupTest, ATinyScreenGetsAFittedCompactGroupNeverBelowTheBound) {
    const SizeGroup fitted = choose_size(builtin(), {monitor(1024, 728, 1.5)});
    EXPECT_EQ(fitted.name, "sigdirilmis");
    EXPECT_NEAR(fitted.scale, 437.333 / 880, 1e-4);
    EXPECT_EQ(fitted.w, 596);
    EXPECT_EQ(fitted.h, 437);
    EXPECT_TRUE(fitted.compact);
    EXPECT_EQ(choose_size(builtin(), {monitor(1280, 680, 1.75)}), (SizeGroup{"sigdirilmis", 540, 396, 0.45, true}));
}

TEST(SizeGroupTest, AMissingSettingIsAConfigError) {
    core::Json data = testing::default_config_json();
    data["panel"].erase("min_fit_scale");
    EXPECT_THROW(SizeRules::from_config(core::Config(data, "config.json")), ConfigError);
    data = testing::default_config_json();
    data["panel"]["size_groups"] = core::Json::array();
    EXPECT_THROW(SizeRules::from_config(core::Config(data, "config.json")), ConfigError);
    data = testing::default_config_json();
    data["panel"]["size_groups"][0].erase("w");
    EXPECT_THROW(SizeRules::from_config(core::Config(data, "config.json")), ConfigError);
}

TEST(PlacementTest, CentredWithTheTopNeverAboveTheWorkArea) {
    const Rect work{0, 0, 1920, 1040};
    EXPECT_EQ(centred_position(work, {1216, 920}), (Point{352, 60}));
    EXPECT_EQ(centred_position({100, 50, 800, 600}, {900, 700}), (Point{50, 50}));
    // Five pixels too wide: three of them on the left.
    EXPECT_EQ(centred_position({0, 0, 1000, 800}, {1005, 100}), (Point{-3, 350}));
    EXPECT_EQ(centred_position({-1920, 0, 1920, 1040}, {1005, 100}), (Point{-1920 + 457, 470}));
}

TEST(PlacementTest, MonitorRectanglesShrinkAroundTheirOwnCorner) {
    EXPECT_EQ(logical_rect({0, 0, 1920, 1040}, {0, 0}, 1.0), (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(logical_rect({1920, 0, 2880, 1560}, {1920, 0}, 1.5), (Rect{1920, 0, 1920, 1040}));
    EXPECT_EQ(logical_rect({1920, 30, 2880, 1500}, {1920, 0}, 1.5), (Rect{1920, 20, 1920, 1000}));
}

TEST(PlacementTest, ScaleAndStartDpi) {
    EXPECT_DOUBLE_EQ(ui_scale({"orta", 1045, 765, 0.87, false}, 120), 1.0875);
    EXPECT_DOUBLE_EQ(ui_scale({"cok_kucuk", 720, 530, 0.6, true}, 144), 0.9);
    EXPECT_EQ(start_dpi(monitor(1920, 1040, 1.5)), 144);
    EXPECT_EQ(start_dpi(std::nullopt), 96);
    EXPECT_FALSE(start_monitor({monitor(1920, 1040, 1.0, false)}));
    EXPECT_EQ(start_monitor({monitor(1920, 1040, 1.0, false), monitor(800, 600, 1.25, true, 1920)})->scale, 1.25);
}

TEST(PanelLinesTest, SizeAndScaleLines) {
    EXPECT_EQ(size_line({"orta", 1045, 765, 0.87, false}, monitor(1920, 1040, 1.25)),
              "Panel boyutu: orta 1045x765, arayuz x0.87 (ekran 1920x1040 kullanilabilir, olcek %125)");
    EXPECT_EQ(size_line({"buyuk", 1200, 880, 1.0, false}, std::nullopt), "Panel boyutu: buyuk 1200x880, arayuz x1.00");
    EXPECT_EQ(scale_line({"buyuk", 1200, 880, 1.0, false}, 144), "Panel olcegi degisti: %150 (buyuk 1200x880)");
    EXPECT_EQ(scale_line({"kucuk", 900, 660, 0.75, false}, 120), "Panel olcegi degisti: %125 (kucuk 900x660)");
}

TEST(PanelLinesTest, LogoSideRoundsHalfToEvenWithAFloor) {
    const std::vector<std::pair<double, int>> cases{{1.0, 46},  {0.87, 40}, {0.75, 34},
                                                    {1.25, 58}, {0.45, 21}, {0.2, 16}};
    for (const auto& [scale, side] : cases) EXPECT_EQ(logo_side(46, scale), side) << scale;
    EXPECT_EQ(logo_side(10, 1.0), 16);
}

TEST(PanelLinesTest, AlertWrapKeepsItsFloor) {
    EXPECT_DOUBLE_EQ(alert_wrap(900, 1.5), 370);
    EXPECT_DOUBLE_EQ(alert_wrap(600, 1.5), 200);
    EXPECT_DOUBLE_EQ(alert_wrap(1000, 1.0), 770);
}

}  // namespace
}  // namespace zelto::ui
