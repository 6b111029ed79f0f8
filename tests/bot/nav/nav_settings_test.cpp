// The navigator's and the teleporter's settings as read from the configuration.
#include "bot/nav/nav_settings.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/nav/teleport_settings.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::bot;
using zelto::testing::test_config;

// These values come from the default configuration, so changing a default means changing it here.
// The doubles are compared exactly, which works because the settings take them over without
// arithmetic.
TEST(NavSettings, BuiltInValues) {
    const NavSettings s = NavSettings::from_config(test_config());
    EXPECT_EQ(s.tolerance, 2);
    EXPECT_EQ(s.max_steps, 12);
    EXPECT_EQ(s.max_read_fails, 5);
    EXPECT_EQ(s.settle_s, 0.6);
    EXPECT_EQ(s.read_tries, 4);
    EXPECT_EQ(s.undershoot, 0.85);
    // Rows are seconds, then units. table_units in the navigation fixture has its own copy of
    // them; if only the default changed, the simulated camera would move by other distances than
    // the navigator plans.
    EXPECT_EQ(s.hold_table, (std::vector<HoldRow>{{0.08, 1.5}, {0.15, 3.5}, {0.3, 7.0}, {1.0, 38.0}}));
    EXPECT_EQ(s.max_hold_s, 1.0);
    EXPECT_EQ(s.speed.min, 0.5);
    EXPECT_EQ(s.speed.max, 8.0);
    // The cap limits a hold after scaling: the 1.0 s row at factor 4 would take 4 s and is held
    // for 3 s.
    EXPECT_EQ(s.speed.max_hold_cap_s, 3.0);
    EXPECT_EQ(s.speed.log_change, 0.15);
    // Order counts, as the nudges run in sequence. In hold time, two ups of 0.12 s and a down of
    // 0.36 s end 0.12 s below the start; right 0.15 s and left 0.3 s end 0.15 s to the left.
    EXPECT_EQ(s.read_nudges,
              (std::vector<Nudge>{{"up", 0.12}, {"up", 0.12}, {"down", 0.36}, {"right", 0.15}, {"left", 0.3}}));
    EXPECT_EQ(s.teleport_min_units, 20);
    EXPECT_EQ(s.watch_poll_s, 0.1);
    EXPECT_EQ(s.band_confirm, 2);
}

// The override replaces the whole nav.speed object, so missing keys take the reader's fallbacks,
// not the configured defaults: min is 1.0 here, not 0.5.
TEST(NavSettings, SpeedKeysMayBeLeftOut) {
    const NavSettings s = NavSettings::from_config(test_config({{"nav.speed", core::Json::object({{"max", 4}})}}));
    EXPECT_EQ(s.speed.min, 1.0);
    EXPECT_EQ(s.speed.max, 4.0);
    EXPECT_EQ(s.speed.smoothing, 0.5);
    EXPECT_EQ(s.speed.max_jump, 2.0);
    EXPECT_EQ(s.speed.learn_min_hold_s, 0.1);
    EXPECT_EQ(s.speed.max_hold_cap_s, std::nullopt);
    // With min and max both 1.0 the factor cannot move, so an empty object turns learning off.
    const NavSettings empty = NavSettings::from_config(test_config({{"nav.speed", core::Json::object()}}));
    EXPECT_EQ(empty.speed.min, 1.0);
    EXPECT_EQ(empty.speed.max, 1.0);
}

TEST(NavSettings, BadValuesAreConfigErrorsNamingTheKey) {
    struct Case {
        const char* key;
        core::Json value;
        const char* named;
    };
    // The cases cover an empty table, a row and a nudge lacking their second value, a key that is
    // not text, text for a number, and null.
    const std::vector<Case> cases = {
        {"nav.hold_table", core::Json::array(), "'nav.hold_table'"},
        {"nav.hold_table", core::Json::parse("[[0.1]]"), "'nav.hold_table'"},
        {"nav.read_nudges", core::Json::parse("[[\"up\"]]"), "'nav.read_nudges'"},
        {"nav.read_nudges", core::Json::parse("[[1, 0.1]]"), "'nav.read_nudges'"},
        {"nav.tolerance", "zwei", "'nav.tolerance'"},
        {"teleport.min_units", core::Json(), "'teleport.min_units'"},
    };
    for (const auto& c : cases) {
        try {
            NavSettings::from_config(test_config({{c.key, c.value}}));
            // Reached only when nothing was thrown.
            ADD_FAILURE() << c.key << " " << c.value.dump();
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // An override can set a value but not remove a key, so the missing key is made by erasing it
    // from a copy.
    core::Json data = zelto::testing::default_config_json();
    data["nav"].erase("max_steps");
    EXPECT_THROW(NavSettings::from_config(core::Config(data, "config.json")), ConfigError);
}

TEST(TeleportSettings, ConvertedOnce) {
    auto cfg = test_config({{"teleport.mag_nudges", core::Json::parse("[[\"left\", 1]]")},
                            {"teleport.pace", core::Json::parse("{\"delay_s\": [0, 1]}")},
                            {"teleport.open_timeout_s", 3}});
    const TeleportSettings s = TeleportSettings::from_section(core::Section(cfg, "teleport"));
    EXPECT_EQ(s.mag_nudges, (std::vector<Nudge>{{"left", 1.0}}));
    EXPECT_EQ(s.pace.delay_s, (core::Range{0.0, 1.0}));
    EXPECT_EQ(s.pace.move_s, std::nullopt);  // the input's own range
    EXPECT_EQ(s.open_timeout_s, 3.0);
    EXPECT_EQ(s.mag_roi, cv::Rect(300, 0, 130, 36));
    EXPECT_EQ(s.dialog_roi, cv::Rect(400, 150, 800, 260));
    // Offsets count from Git: the fixture draws it at (1000, 300), which puts the X field at (785,
    // 300) and the Y field at (918, 300).
    EXPECT_EQ(s.field_offsets.at("x"), cv::Point(-215, 0));
    EXPECT_EQ(s.field_offsets.at("y"), cv::Point(-82, 0));
    EXPECT_EQ(s.field_half, cv::Size(43, 12));
    EXPECT_EQ(s.type_gap_s, (core::Range{0.04, 0.1}));
    EXPECT_EQ(s.still.roi, cv::Rect(300, 150, 1000, 600));
    EXPECT_EQ(s.still.frames, 2);
    EXPECT_EQ(s.still.timeout_s, 3.0);
    // Separate from the navigator's own tolerance, which is 2.
    EXPECT_EQ(s.tolerance, 1);
    EXPECT_EQ(s.v_min, 200);
    EXPECT_EQ(s.s_max, 60);

    // One plain key and two nested ones, so a wrong type is also caught below the section's top
    // level.
    for (const char* key : {"teleport.go_min_score", "teleport.arrive_still.px", "teleport.field_offsets.y"}) {
        core::Json data = zelto::testing::default_config_json();
        zelto::testing::set_dotted(data, key, "hoch");
        const core::Config bad(data, "config.json");
        EXPECT_THROW(TeleportSettings::from_section(core::Section(bad, "teleport")), ConfigError) << key;
    }
}
