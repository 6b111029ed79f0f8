/*
 * Checks how the "collect" section of a config turns into a CollectSettings, and how points are
 * then tested against its no-click zones and against a match. The helpers start from the default
 * JSON, let a test edit the section and build through from_config, so conversion and errors are
 * tried on the same route as the defaults. Error cases look for the quoted key path in the
 * ConfigError text. The point tests share one rule: the left and top edges belong to a rectangle,
 * the right and bottom edges do not.
 */
#include "bot/collect/collect_settings.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::testing;
using bot::CollectSettings;

namespace {

// The callback changes the section in place before the JSON is moved into the Config, so an edit
// reaches from_config but cannot touch other sections. Each call starts from default_config_json()
// again.
CollectSettings settings_with(const std::function<void(core::Json&)>& edit) {
    core::Json data = default_config_json();
    edit(data["collect"]);
    return CollectSettings::from_config(core::Config(std::move(data), "config.json"));
}

// Catches ConfigError alone, so another exception type fails the test. If the build succeeds, "no
// error" comes back and the searches for a key path fail on it.
std::string config_error(const std::function<void(core::Json&)>& edit) {
    try {
        settings_with(edit);
    } catch (const ConfigError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(CollectSettings, BuiltInValues) {
    const auto s = CollectSettings::from_config(test_config());
    EXPECT_EQ(s.ui_timeout_s, 3.0);
    EXPECT_EQ(s.ui_poll_s, 0.3);
    EXPECT_EQ(s.absence_confirm_s, 1.0);
    EXPECT_EQ(s.absence_confirm_frames, 2);
    EXPECT_EQ(s.settle_px, 3);
    EXPECT_EQ(s.settle_poll_s, 0.12);
    EXPECT_EQ(s.click_points, (std::vector<std::pair<double, double>>{{0.5, 0.65}, {0.3, 0.8}}));
    ASSERT_EQ(s.no_click.size(), 8u);
    EXPECT_EQ(s.no_click[0], (Rect{0, 690, 760, 210}));
    EXPECT_EQ(s.no_click[7], (Rect{1490, 120, 110, 280}));
    EXPECT_EQ(s.alliance.dx, 227);
    EXPECT_EQ(s.alliance.dy, 50);
    EXPECT_EQ(s.alliance.x_tol, 12);
    EXPECT_EQ(s.alliance.x_min_score, 0.75);
    EXPECT_EQ(s.alliance.max_clicks, 3);
    EXPECT_EQ(s.alliance.poll_s, 0.5);
    EXPECT_EQ(s.alliance.timeout_s, 90.0);
}

// Truncation, not floor or rounding: 2.9 gives 2, and -1.5 gives -1 where floor would give -2.
// Negative results are kept as they are. Click points stay doubles, so a whole 1 in the JSON
// becomes 1.0.
TEST(CollectSettings, WholeNumbersAreCutTowardZero) {
    const auto s = settings_with([](core::Json& c) {
        c["click_points"] = {{1, 1}};
        c["no_click_zones"] = {{10.9, 20, 30, 40}, {-2.9, 0, 5, 5}};
        c["settle_px"] = 2.9;
        c["absence_confirm_frames"] = -1.5;
        c["alliance_test"]["x_offset"] = {227.8, -50.8};
    });
    EXPECT_EQ(s.click_points, (std::vector<std::pair<double, double>>{{1.0, 1.0}}));
    EXPECT_EQ(s.no_click, (std::vector<Rect>{{10, 20, 30, 40}, {-2, 0, 5, 5}}));
    EXPECT_EQ(s.settle_px, 2);
    EXPECT_EQ(s.absence_confirm_frames, -1);
    EXPECT_EQ(s.alliance.dx, 227);
    EXPECT_EQ(s.alliance.dy, -50);
}

// With several keys gone, the error names the one that is read first, whatever order they were
// removed in. Removing settle_px and alliance_test names alliance_test, so that section is read
// before settle_px.
TEST(CollectSettings, MissingKeysFailInReadingOrder) {
    struct Case {
        std::vector<std::string> removed;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"settle_px"}, "'collect.settle_px'"},
        {{"click_points", "settle_px"}, "'collect.click_points'"},
        {{"ui_poll_s", "click_points"}, "'collect.ui_poll_s'"},
        {{"settle_px", "alliance_test"}, "'collect.alliance_test'"},
        {{"absence_confirm_frames", "settle_px"}, "'collect.absence_confirm_frames'"},
        {{"no_click_zones"}, "'collect.no_click_zones'"},
    };
    for (const auto& c : cases) {
        const std::string message = config_error([&](core::Json& j) {
            for (const auto& key : c.removed) j.erase(key);
        });
        // The closing quote is part of the search, so 'collect.alliance_test' does not match a
        // message about 'collect.alliance_test.timeout_s'.
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }
    const std::string nested = config_error([](core::Json& j) { j["alliance_test"].erase("timeout_s"); });
    EXPECT_NE(nested.find("'collect.alliance_test.timeout_s'"), std::string::npos) << nested;
}

// A point takes exactly two numbers and a zone four; a flat list of numbers is not a list of
// points. Text or an array in place of a number is an error too, not a fallback to the default.
TEST(CollectSettings, MalformedValuesFailTheBuild) {
    const std::vector<std::function<void(core::Json&)>> edits = {
        [](core::Json& c) { c["click_points"] = {{0.5, 0.6, 0.7}}; },
        [](core::Json& c) { c["click_points"] = {0.5, 0.6}; },
        [](core::Json& c) { c["no_click_zones"] = {{0, 0, 10}}; },
        [](core::Json& c) { c["settle_px"] = "drei"; },
        [](core::Json& c) { c["ui_timeout_s"] = core::Json::array(); },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) EXPECT_THROW(settings_with(edits[i]), ConfigError) << "edit " << i;
}

TEST(CollectSettings, NoClickZonesAreHalfOpen) {
    const auto s = CollectSettings::from_config(test_config());
    struct Case {
        double x, y;
        bool in;
    };
    // Zone 1 is {0, 690, 760, 210}, so it holds x from 0 up to but not including 760, and y from
    // 690 up to 900. Rounding 759.999 first would give 760 and wrongly put that point outside.
    const std::vector<Case> cases = {
        {760, 700, false},                      // zone 1 ends before x = 760
        {759, 700, true},                       //
        {759.999, 899.5, true},                 // unrounded points are tested as they are
        {759.5, 689.999, false}, {0, 0, true},  // zone 4 holds its top-left corner
        {800, 400, false},                      //
        {1600, 850, false},                     // the right edge of zones 2 and 3 belongs to neither
        {1599.5, 850, true},                    //
        {440, 50, false},                       // between zone 4 and zone 6
        {929.9, 39.9, false},                   //
        {930, 39.9, true},                      //
        {1489.5, 200, false},                   // left of zone 8
        {1490, 399.99, true},                   //
        {1490, 400, false},                     //
    };
    for (const auto& c : cases) EXPECT_EQ(s.in_ui(c.x, c.y), c.in) << "(" << c.x << ", " << c.y << ")";

    CollectSettings none;
    EXPECT_FALSE(none.in_ui(0, 0));
    // A zone without width or height holds no point, not even its own corner. (100, 120) lies
    // within the first zone's height, but no x satisfies 100 <= x < 100.
    CollectSettings flat;
    flat.no_click = {{100, 100, 0, 50}, {100, 100, 50, 0}};
    EXPECT_FALSE(flat.in_ui(100, 100));
    EXPECT_FALSE(flat.in_ui(100, 120));
}

TEST(CollectSettings, InsideAMatchIsHalfOpen) {
    // The match covers x 100 to 149 and y 200 to 219, so (149, 219) is its last pixel.
    const vision::Match m{"topla", 0.9, 100, 200, 50, 20};
    const std::vector<std::pair<std::pair<int, int>, bool>> cases = {
        {{100, 200}, true},  {{149, 219}, true}, {{150, 200}, false},
        {{100, 220}, false}, {{99, 210}, false}, {{120, 199}, false},
    };
    for (const auto& [p, in] : cases) EXPECT_EQ(bot::inside(p, m), in) << p.first << "," << p.second;
    EXPECT_FALSE(bot::inside({0, 0}, vision::Match{"x", 1.0, 0, 0, 0, 0}));
}

TEST(CollectSettings, MissesAndUiAreCollectErrors) {
    const ClickMissed missed("m");
    const UnderUI under("u");
    // Read through the base reference, kind() must still name the derived type. The two are
    // siblings, so a handler for ClickMissed does not take an UnderUI.
    const CollectError& a = missed;
    const CollectError& b = under;
    EXPECT_EQ(a.kind(), "ClickMissed");
    EXPECT_EQ(b.kind(), "UnderUI");
    EXPECT_FALSE(dynamic_cast<const ClickMissed*>(&b));
}
