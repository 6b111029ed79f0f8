// The records between the panel and a bot source.
#include "ui/sources/source.hpp"

#include <type_traits>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/i18n.hpp"
#include "support/test_config.hpp"

namespace zelto::ui {
namespace {

// The chosen language is shared by the whole test program. Each test here starts in English, and
// Turkish is put back afterwards, even when the test switched languages itself, so a later test
// does not inherit the change.
class SourceRecords : public ::testing::Test {
protected:
    void SetUp() override { core::i18n::set_language("en"); }
    void TearDown() override { core::i18n::set_language("tr"); }
};

TEST_F(SourceRecords, FreshSnapshotIsIdle) {
    const Snapshot s;
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.paused);
    // The phase is not compared directly: shown() turns it into text in the language that is on at
    // that moment, here the English from SetUp.
    EXPECT_EQ(shown(s.phase), "Ready");
    EXPECT_EQ(shown(s.detail), "Press START to begin");
    EXPECT_FALSE(s.camera);
    EXPECT_FALSE(s.troops_full);
    EXPECT_EQ(s.watching, 0);
    EXPECT_EQ(s.ring, 0);
    EXPECT_EQ(s.rings_max, 0);
    EXPECT_FALSE(s.region_limit);
    EXPECT_FALSE(s.tour);
    EXPECT_EQ(s.uptime_s, 0.0);
    EXPECT_TRUE(s.stats.empty());
    EXPECT_EQ(s.alert, nullptr);
    EXPECT_FALSE(s.map);
}

TEST_F(SourceRecords, DefaultPhaseIsWordedWhenShown) {
    const Snapshot s;  // made while English is on
    core::i18n::set_language("tr");
    // The snapshot was made under English but reads in Turkish, so its default phase cannot hold
    // finished text. The wording is looked up in shown(), and a snapshot kept across a language
    // change follows the new language.
    EXPECT_EQ(shown(s.phase), "Hazır");
    core::i18n::set_language("zh");
    EXPECT_EQ(shown(s.detail), "按“开始”开始");
    // A plain text stays as given whatever the language.
    Snapshot plain;
    // Chinese is still on here, so a plain text that went through the translation would not have
    // to come back unchanged.
    plain.phase = std::string("Tarama");
    EXPECT_EQ(shown(plain.phase), "Tarama");
}

TEST_F(SourceRecords, CountersKeepTheirOrderAndEachRecordItsOwn) {
    Snapshot a;
    const Snapshot b;
    // The insertion order is neither alphabetical (cells, errors, sent) nor by value (1, 4, 12),
    // so a container that sorts its entries would fail the comparison below.
    a.stats["sent"] = 4;
    a.stats["cells"] = 12;
    a.stats["errors"] = 1;
    std::vector<std::string> order;
    for (const auto& [name, value] : a.stats) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"sent", "cells", "errors"}));
    // Both records were made before the first was filled; counters shared between records would
    // show up here.
    EXPECT_TRUE(b.stats.empty());
    EXPECT_EQ(counter(a, "cells"), 12);
    // A counter that was never set reads as 0, so callers need no check for its presence.
    EXPECT_EQ(counter(a, "seen_busy"), 0);
}

TEST_F(SourceRecords, RequiredFieldsMustBeGiven) {
    // These are checked while compiling: giving one of the required fields a default breaks the
    // build of this test, not its run. A title alone does not make an Alert, and two texts do not
    // make an Event, which takes three.
    static_assert(!std::is_default_constructible_v<Alert>);
    static_assert(!std::is_constructible_v<Alert, std::string>);
    static_assert(!std::is_default_constructible_v<Event>);
    static_assert(!std::is_constructible_v<Event, std::string, std::string>);
    static_assert(!std::is_default_constructible_v<MapData>);
    // The kind is the one optional part of an Alert and is empty when left out.
    EXPECT_EQ(Alert("Durdu", "Neden").kind, "");
    EXPECT_EQ(Alert("Sehir", "Ulasilamadi", "city").kind, "city");
}

TEST_F(SourceRecords, AlertsAreToldApartByIdentity) {
    // The panel keeps the last shown pointer; equal fields still make a new card.
    const auto first = std::make_shared<const Alert>("Durdu", "Ag yok");
    const auto again = std::make_shared<const Alert>("Durdu", "Ag yok");
    // The first two snapshots carry the same pointer, the third a separate object with equal
    // fields. Comparing the pointers tells a new alert from a repeated one; comparing through
    // them, as the last check does, looks at the fields and finds no difference.
    Snapshot one, two, three;
    one.alert = first;
    two.alert = first;
    three.alert = again;
    EXPECT_EQ(one.alert, two.alert);
    EXPECT_NE(two.alert, three.alert);
    EXPECT_EQ(*two.alert, *three.alert);
}

TEST_F(SourceRecords, MapDataRouteNoneOrEmptyAndScannedTriples) {
    MapData spiral({600, 600}, {10, 9}, 2, 6, 900.0);
    EXPECT_FALSE(spiral.route);  // the spiral view
    // A copy, so giving it a route leaves the first record without one.
    MapData area = spiral;
    area.route.emplace();  // an empty route still selects the route view
    EXPECT_TRUE(area.route);
    EXPECT_TRUE(area.route->empty());
    spiral.scanned.push_back({610, 591, 12.5});
    // The comparison is exact, which holds for the third field because 12.5 has an exact binary
    // form.
    EXPECT_EQ(spiral.scanned.front(), (ScannedCell{610, 591, 12.5}));
    EXPECT_TRUE(spiral.sent.empty() && spiral.watch.empty() && spiral.upcoming.empty() && spiral.area.empty());
}

// A source that does just what the interface asks of every source.
class ScriptedSource final : public Source {
public:
    void start(const Settings&, std::optional<MapPos>) override {}
    void pause() override {}
    void resume() override {}
    void end() override {}
    // Returned by value: a snapshot already handed out does not change when the source does.
    Snapshot snapshot() override { return snap; }
    void dismiss_alert() override { snap.alert.reset(); }
    // The list is handed over and replaced by an empty one in a single step, so an event is
    // delivered once and the next call starts from nothing.
    std::vector<Event> drain_events() override { return std::exchange(events, {}); }

    Snapshot snap;
    std::vector<Event> events;
};

TEST_F(SourceRecords, SourceLeavesOnlyCloseToTheBase) {
    static_assert(std::is_abstract_v<Source>);
    ScriptedSource source;
    // One event goes in; the first drain returns it and the second must find none left.
    source.events.emplace_back("12:00:01", std::string(INFO), "Basladi");
    EXPECT_EQ(source.drain_events().size(), 1u);
    EXPECT_TRUE(source.drain_events().empty());
    source.dismiss_alert();  // with no alert: nothing changes
    EXPECT_EQ(source.snapshot().alert, nullptr);
    // Called through the base type, as an owner that knows only the interface would do it.
    Source& base = source;
    base.close();  // the base's close does nothing
    EXPECT_FALSE(source.snapshot().running);
}

TEST(Settings, DefaultsOfTheRecord) {
    const Settings s;
    EXPECT_EQ(s.mode, "topla");
    EXPECT_EQ(s.rings, 2);
    // The record's own default is 6, while the test configuration below gives 10, so a Settings
    // made by hand and one read from the configuration differ here.
    EXPECT_EQ(s.rings_max, 6);
    EXPECT_EQ(s.scan, "spiral");
    EXPECT_TRUE(s.points.empty());
}

TEST(Settings, FromTheConfigurationAsIntegers) {
    const Settings built_in = Settings::from_config(testing::test_config());
    EXPECT_EQ(built_in.mode, "topla");
    EXPECT_EQ(built_in.rings, 2);
    EXPECT_EQ(built_in.rings_max, 10);
    EXPECT_EQ(built_in.scan, "spiral");
    EXPECT_TRUE(built_in.points.empty());

    // The overrides replace single dotted keys. The numbers have fractions on purpose: the
    // configuration may hold them, but the record keeps integers.
    const Settings user = Settings::from_config(testing::test_config({
        {"bot.mode", "izle"},
        {"bot.scan", "polygon"},
        {"spiral.rings", 3.0},
        {"spiral.rings_max", 8.9},
        {"manual.points", core::Json::parse("[[100, 200], [150.7, 260], [130, 300.2]]")},
    }));
    EXPECT_EQ(user.mode, "izle");
    EXPECT_EQ(user.scan, "polygon");
    EXPECT_EQ(user.rings, 3);
    // The fraction is cut off, not rounded: 8.9 becomes 8 and, in the points below, 150.7 becomes
    // 150. Rounding would give 9 and 151.
    EXPECT_EQ(user.rings_max, 8);
    EXPECT_EQ(user.points, (std::vector<MapPos>{{100, 200}, {150, 260}, {130, 300}}));
}

TEST(Settings, BrokenValuesNameTheirKey) {
    struct Case {
        const char* key;
        const char* json;
    };
    // In turn: a point with one coordinate, a number where the list should be, a coordinate that
    // is text, and a text where a number is expected.
    for (const Case c : {Case{"manual.points", "[[1]]"}, Case{"manual.points", "5"},
                         Case{"manual.points", "[[1, \"a\"]]"}, Case{"spiral.rings", "\"viel\""}}) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        try {
            Settings::from_config(testing::test_config({{c.key, core::Json::parse(c.json)}}));
            // Reached when nothing was thrown. It records a failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& e) {
            // The message must contain the dotted key, so that a user can find the wrong entry in
            // the configuration.
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zelto::ui
