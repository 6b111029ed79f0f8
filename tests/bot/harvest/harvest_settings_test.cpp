/*
 * Checks how a Config becomes HarvestSettings: minutes turn into seconds, lists turn into
 * rectangles, pairs and map corners, and a missing or malformed key ends in a ConfigError. Each
 * test builds its own Config, from the built-in JSON or from a test config with a few dotted keys
 * replaced, so nothing carries over between tests. The last test reads lifetimes straight from the
 * Config, without building the settings.
 */
#include "bot/harvest/harvest_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
namespace {

using testing::test_config;

TEST(HarvestSettings, BuiltInDefaults) {
    const auto s = HarvestSettings::from_config(core::Config(testing::builtin_config_json(), "config.json"));
    EXPECT_EQ(s.cell.w, 10);
    EXPECT_EQ(s.cell.h, 9);
    EXPECT_EQ(s.rings_start, 2);
    EXPECT_EQ(s.rings_max, 10);
    EXPECT_EQ(s.memory_ttl_s, 1800);
    EXPECT_EQ(s.sent_ttl_s, 2700);
    EXPECT_TRUE(std::isinf(s.watch_ttl_s));
    EXPECT_EQ(s.bad_ttl_s, 900);
    EXPECT_FALSE(s.polygon);
    EXPECT_TRUE(s.points.empty());
    EXPECT_EQ(s.center_max_px, (std::pair<int, int>{300, 200}));
    // The size is asserted, not just expected, because front() and back() are undefined on an
    // empty vector.
    ASSERT_EQ(s.exclude.size(), 10u);
    EXPECT_EQ(s.exclude.front(), (Rect{0, 0, 440, 135}));
    EXPECT_EQ(s.exclude.back(), (Rect{1440, 695, 160, 100}));
    EXPECT_EQ(s.zoom_key, "pgup");
    EXPECT_EQ(s.zoom_tap_s, (std::pair<double, double>{0.04, 0.045}));
    EXPECT_EQ(s.px_per_unit, (std::pair<double, double>{103.0, 49.0}));
    EXPECT_EQ(s.miss_near_px, 70.0);
    EXPECT_EQ(s.net_cfg.integer("max_confirms"), 20);
    EXPECT_EQ(s.city_cfg.text("cache"), "logs/sehir_konumu.json");
}

TEST(HarvestSettings, OnlyTheWatchLifetimeTurnsZeroIntoForever) {
    struct Case {
        double minutes;
        double watch;
    };
    for (const Case c : {Case{0, INFINITY}, Case{-3, INFINITY}, Case{0.5, 30}, Case{2, 120}})
        EXPECT_EQ(ttl_from_minutes(c.minutes), c.watch) << c.minutes;
    // The watch value is given as the text "2" and still reads as a number, 120 seconds.
    const auto s = HarvestSettings::from_config(test_config({{"harvest.sent_ttl_min", 0},
                                                             {"harvest.bad_ttl_min", 0},
                                                             {"spiral.memory_ttl_min", 0},
                                                             {"harvest.watch_ttl_min", "2"}}));
    EXPECT_EQ(s.sent_ttl_s, 0);
    EXPECT_EQ(s.bad_ttl_s, 0);
    EXPECT_EQ(s.memory_ttl_s, 0);
    EXPECT_EQ(s.watch_ttl_s, 120);
}

// Case and spaces count, and a word that doesn't match gives false, not an error.
TEST(HarvestSettings, ManualAreaOnlyForTheExactWord) {
    for (const auto& [word, manual] :
         {std::pair{"polygon", true}, {"Polygon", false}, {" polygon", false}, {"spiral", false}})
        EXPECT_EQ(HarvestSettings::from_config(test_config({{"bot.scan", word}})).polygon, manual) << word;
}

// A fraction is cut off, not rounded: 100.7 becomes 100. Text holding a number is accepted too.
TEST(HarvestSettings, CornersBecomeIntegerPairs) {
    const auto s = HarvestSettings::from_config(
        test_config({{"manual.points", core::Json::parse(R"([[100.7, 200], ["300", 260]])")}}));
    EXPECT_EQ(s.points, (std::vector<MapPos>{{100, 200}, {300, 260}}));
    EXPECT_EQ(format_positions(s.points), "[(100, 200), (300, 260)]");
    EXPECT_EQ(format_positions({}), "[]");
}

TEST(HarvestSettings, MissingOrBadKeysStopTheBuild) {
    auto missing = testing::default_config_json();
    missing["view"].erase("poll_s");
    try {
        HarvestSettings::from_config(core::Config(missing, "config.json"));
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        FAIL() << "no error";
    } catch (const ConfigError& e) {
        // The message has to carry the full dotted path, so that a user can find the key to add.
        EXPECT_NE(std::string(e.what()).find("view.poll_s"), std::string::npos) << e.what();
    }
    for (const auto& [key, value] : {std::pair<std::string, core::Json>{"manual.points", core::Json::parse("[[1]]")},
                                     {"vision.map_exclude", core::Json::parse("[[0, 0, 1, 1]]")},
                                     {"harvest.miss_attempts", "three"}}) {
        EXPECT_THROW(HarvestSettings::from_config(test_config({{key, value}})), ConfigError) << key;
    }
}

// Each function needs just its own key: 1 and 2 minutes give 60 and 120 seconds, and -1 gives a
// watch that doesn't end.
TEST(HarvestSettings, ResumeLifetimesReadOneByOne) {
    const auto cfg =
        test_config({{"spiral.memory_ttl_min", 1}, {"harvest.sent_ttl_min", 2}, {"harvest.watch_ttl_min", -1}});
    EXPECT_EQ(memory_ttl_s(cfg), 60);
    EXPECT_EQ(sent_ttl_s(cfg), 120);
    EXPECT_TRUE(std::isinf(watch_ttl_s(cfg)));
}

}  // namespace
}  // namespace zelto::bot
