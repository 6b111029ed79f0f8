// The refresh loop: snapshots drawn into the widgets, events into the feed.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/log_capture.hpp"
#include "ui/panel/panel_fixture.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

std::unique_ptr<Panel> english_hidden(PanelWorld& world, core::Config cfg = testing::test_config()) {
    return world.panel(std::move(cfg), {true, std::string("en"), true});
}

std::string text(const QLabel* label) { return label->text().toStdString(); }

TEST(PanelRenderTest, TheRunStateSetsTheGatedControlsOnlyWhenItChanges) {
    PanelWorld world;
    auto panel = english_hidden(world);
    const PanelWidgets& w = panel->widgets();
    struct Case {
        bool running, paused;
        bool start, pause, end, choices, monitor, busy;
        std::string start_text;
    };
    const std::vector<Case> cases{
        {true, false, false, true, true, false, false, true, "\u25b6   START"},
        {false, true, true, false, true, false, true, false, "\u25b6   RESUME"},
        {false, false, true, false, false, true, true, false, "\u25b6   START"},
        {true, true, false, true, true, false, false, true, "\u25b6   START"},
    };
    for (const Case& c : cases) {
        panel->render_snapshot(testing::run_state(c.running, c.paused));
        EXPECT_EQ(w.btn_start->isEnabled(), c.start) << c.running << c.paused;
        EXPECT_EQ(w.btn_start->text().toStdString(), c.start_text);
        EXPECT_EQ(w.btn_stop->isEnabled(), c.pause);
        EXPECT_EQ(w.btn_end->isEnabled(), c.end);
        for (QWidget* choice : {static_cast<QWidget*>(w.mode), static_cast<QWidget*>(w.scan),
                                static_cast<QWidget*>(w.rings), static_cast<QWidget*>(w.rings_max),
                                static_cast<QWidget*>(w.btn_area), static_cast<QWidget*>(w.game_lang)})
            EXPECT_EQ(choice->isEnabled(), c.choices);
        EXPECT_EQ(w.monitor_menu->isEnabled(), c.monitor);
        EXPECT_EQ(w.btn_identify->isEnabled(), c.monitor);
        EXPECT_EQ(w.activity->maximum() == 0, c.busy);
    }
    // The same state again leaves the controls as they are.
    w.btn_start->setEnabled(true);
    panel->render_snapshot(testing::run_state(true, true));
    EXPECT_TRUE(w.btn_start->isEnabled());
    // After a rebuild every control is set again.
    panel->rebuild();
    panel->render_snapshot(testing::run_state(true, false));
    EXPECT_FALSE(panel->widgets().btn_start->isEnabled());
}

TEST(PanelRenderTest, PillFollowsStateAndAlert) {
    PanelWorld world;
    auto panel = english_hidden(world);
    const auto alert = std::make_shared<const Alert>("t", "m");
    struct Case {
        bool running, paused, alert;
        std::string pill;
    };
    const std::vector<Case> cases{
        {true, false, false, "\u25cf  RUNNING"},
        {true, true, true, "\u25cf  RUNNING"},
        {false, true, false, "\u23f8  PAUSED"},
        {false, true, true, "\u25cf  STOPPED \u00b7 ALERT"},
        {false, false, true, "\u25cf  STOPPED \u00b7 ALERT"},
        {false, false, false, "\u25cf  STOPPED"},
    };
    for (const Case& c : cases) {
        Snapshot s = testing::run_state(c.running, c.paused);
        if (c.alert) s.alert = alert;
        panel->render_snapshot(s);
        EXPECT_EQ(text(panel->widgets().pill), c.pill);
    }
}

TEST(PanelRenderTest, AnAlertShowsOncePerObjectAndStaysWithoutOne) {
    PanelWorld world;
    auto panel = english_hidden(world);
    const PanelWidgets& w = panel->widgets();
    Snapshot s;
    s.alert = std::make_shared<const Alert>("City lost", "Move <b>back</b>");
    panel->render_snapshot(s);
    EXPECT_TRUE(w.alert->isVisibleTo(panel.get()));
    EXPECT_EQ(text(w.alert_title), "City lost");
    EXPECT_EQ(w.alert_msg->textFormat(), Qt::PlainText);
    w.alert_title->setText(QStringLiteral("seen"));
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.alert_title), "seen");
    s.alert = std::make_shared<const Alert>("City lost", "Move <b>back</b>");
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.alert_title), "City lost");
    s.alert.reset();
    panel->render_snapshot(s);
    EXPECT_TRUE(w.alert->isVisibleTo(panel.get()));
}

TEST(PanelRenderTest, CountersRowsAndPace) {
    PanelWorld world;
    auto panel = english_hidden(world);
    const PanelWidgets& w = panel->widgets();
    Snapshot s;
    s.uptime_s = 10;
    s.stats = {{"sent", 7},     {"cells", 4},     {"cells_skipped", 3},
               {"seen_bos", 9}, {"seen_busy", 2}, {"busy_after_click", 1},
               {"errors", 2}};
    s.watching = 5;
    s.camera = MapPos{0, 0};
    s.ring = 3;
    s.rings_max = 6;
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.uptime), "00:00:10");
    EXPECT_EQ(text(w.c_sent->value), "7");
    EXPECT_EQ(text(w.c_sent->sub), "this session");
    EXPECT_EQ(text(w.c_cells->sub), "3 skipped \u00b7 ~2.5 s/cell");
    EXPECT_EQ(text(w.c_nodes->sub), "2 occupied / incoming");
    EXPECT_EQ(text(w.c_watch->value), "5");
    EXPECT_EQ(text(w.c_watch->sub), "1 occupied on click");
    EXPECT_EQ(text(w.r_camera->value), "X:0  Y:0");
    EXPECT_EQ(text(w.r_troops->value), "\u2014");
    EXPECT_EQ(w.r_troops->value_color(), MUTED);
    EXPECT_EQ(text(w.r_ring->value), "3 / 6");
    EXPECT_EQ(text(w.r_errors->value), "3 / 2");
    EXPECT_EQ(w.r_errors->value_color(), AMBER);
    s.stats["cells"] = 3;
    s.stats["errors"] = 0;
    s.troops_full = false;
    s.camera.reset();
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.c_cells->sub), "3 skipped \u00b7 ~3.3 s/cell");
    EXPECT_EQ(text(w.r_troops->value), "idle troops available");
    EXPECT_EQ(text(w.r_camera->value), "\u2014");
    EXPECT_EQ(w.r_errors->value_color(), TEXT);
    s.stats["cells"] = 0;
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.c_cells->sub), "3 skipped");
}

TEST(PanelRenderTest, RingRowDoublesAsTheRoundOfTheArea) {
    PanelWorld world;
    auto panel = english_hidden(world, testing::test_config({{"bot.scan", "polygon"}}));
    const PanelWidgets& w = panel->widgets();
    Snapshot s;
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.r_ring->label), "Round");
    EXPECT_EQ(text(w.r_ring->value), "\u2014");
    s.tour = Tour{1, 8};
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.r_ring->value), "1 / 8 cells (12%)");
    s.tour = Tour{0, 8};
    panel->render_snapshot(s);
    EXPECT_EQ(text(w.r_ring->value), "\u2014");

    auto spiral = english_hidden(world);
    Snapshot limited;
    limited.rings_max = 6;
    limited.region_limit = 0;
    spiral->render_snapshot(limited);
    EXPECT_EQ(text(spiral->widgets().r_ring->label), "Spiral ring");
    EXPECT_EQ(text(spiral->widgets().r_ring->value), "0 / 6 \u00b7 REGION LIMIT");
    EXPECT_EQ(spiral->widgets().r_ring->value_color(), RED_TEXT);
}

TEST(PanelRenderTest, TheNextLegendAndMapInfoFollowTheMap) {
    PanelWorld world;
    auto panel = english_hidden(world);
    const PanelWidgets& w = panel->widgets();
    const auto next_shown = [&] {
        for (const auto& [key, row] : w.legend_rows)
            if (key == "legend.next") return row->isVisibleTo(panel.get());
        return false;
    };
    Snapshot s;
    s.map = MapData({600, 600}, {10, 9}, 2, 6, 1800);
    panel->render_snapshot(s);
    EXPECT_FALSE(next_shown());
    EXPECT_EQ(text(w.map_info), "Ring 2 / 6\nup to 13\u00d713 cells, cell 10\u00d79 units");
    s.map->route = std::vector<MapPos>{{1, 1}, {2, 2}, {3, 3}};
    s.map->upcoming = {{2, 2}};
    panel->render_snapshot(s);
    EXPECT_TRUE(next_shown());
    EXPECT_EQ(text(w.map_info), "Manual area: 3 cells\nnext 1 in blue, cell 10\u00d79 units");
    s.map.reset();
    panel->render_snapshot(s);
    EXPECT_FALSE(next_shown());
    EXPECT_EQ(text(w.map_info), "");
}

TEST(PanelFeedTest, LinesAreTrimmedToTheNewestAndTheViewFollowsTheEnd) {
    PanelWorld world;
    auto panel = english_hidden(world);
    panel->show();
    const PanelWidgets& w = panel->widgets();
    panel->write_feed({});
    EXPECT_TRUE(w.feed->document()->isEmpty());
    std::vector<Event> events;
    for (int i = 0; i < 450; ++i) events.emplace_back("10:00:00", "info", "line " + std::to_string(i));
    panel->write_feed(events);
    EXPECT_EQ(w.feed->document()->blockCount(), 400);
    EXPECT_EQ(w.feed->document()->firstBlock().text().toStdString(), "10:00:00   \u25cf  line 50");
    EXPECT_EQ(w.feed->document()->lastBlock().text().toStdString(), "10:00:00   \u25cf  line 449");
    QScrollBar* bar = w.feed->verticalScrollBar();
    bar->setValue(0);
    panel->write_feed({{"10:00:01", "error", "new"}});
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(w.feed->isReadOnly());
    // Trimmed lines leave nothing behind: an undo history of every write and
    // trim would grow for as long as the panel runs.
    EXPECT_EQ(w.feed->document()->availableUndoSteps(), 0);
}

TEST(PanelTickTest, EventsReachFeedAndMemoryAndAFailingSourceIsStillPolledAndLoggedOnce) {
    PanelWorld world;
    world.source.events = {{"10:00:00", "success", "sent"}};
    testing::LogCapture log;
    auto panel = english_hidden(world, testing::test_config({{"panel.refresh_ms", 20}}));
    // The panel's own timer refreshes it.
    ASSERT_TRUE(testing::until([&] { return !panel->feed_log().empty(); }));
    EXPECT_EQ(panel->feed_log().size(), 1u);
    EXPECT_EQ(panel->widgets().feed->document()->blockCount(), 1);
    world.source.throw_on_snapshot = true;
    const int before = world.source.snapshot_calls;
    EXPECT_TRUE(testing::until([&] { return world.source.snapshot_calls - before >= 3; }));
    EXPECT_EQ(log.count("Arayuz hatasi (tick): RuntimeError: kaynak bozuk"), 1u) << log.dump();
    // One more line says which stage failed.
    EXPECT_EQ(log.count("Arayuz hatasi (tick) adimi: snapshot"), 1u) << log.dump();
}

// A source whose events cannot be drained: the snapshot is still drawn, and
// the log names the feed as the stage that failed.
TEST(PanelTickTest, AFailingFeedIsNamedAndTheSnapshotStillShows) {
    struct BrokenFeed : testing::FakeSource {
        std::vector<Event> drain_events() override { throw RuntimeError("olaylar okunamadi"); }
    };
    BrokenFeed source;
    platform::sim::SimPlatform os;
    os.add_monitor(testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
    Snapshot s;
    s.uptime_s = 61;
    source.snapshots.push_back(s);
    testing::LogCapture log;
    Panel panel(testing::test_config(), source, os, {true, std::string("en"), true});
    panel.tick();
    EXPECT_EQ(text(panel.widgets().uptime), "00:01:01");
    EXPECT_EQ(log.count("Arayuz hatasi (tick): RuntimeError: olaylar okunamadi"), 1u) << log.dump();
    EXPECT_EQ(log.count("Arayuz hatasi (tick) adimi: feed"), 1u) << log.dump();
}

// What the stage line says of a minimap that failed: every size of its
// payload, its rings and cell, and the canvas.
TEST(PanelTickTest, TheStageLineDescribesTheMinimapsPayload) {
    MapData route({600, 640}, {10, 9}, 3, 12, 1800);
    route.scanned = {{600, 640, 1}, {610, 640, 2}};
    route.route = std::vector<MapPos>{{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    route.upcoming = {{1, 0}, {2, 0}};
    route.area = {{560, 600}, {640, 600}, {640, 680}};
    route.sent = {{612, 642}};
    route.watch = {{598, 651}, {601, 655}};
    MapData spiral({600, 640}, {10, 9}, 2, 6, 1800);
    const std::vector<std::tuple<std::vector<std::string>, std::optional<MapData>, std::string>> cases{
        {{"minimap"},
         route,
         "Arayuz hatasi (tick) adimi: minimap (hucre 2, rota 4, siradaki 2, alan 3, isaret 1+2, halka 3/12, "
         "hucre boyu 10x9, tuval 190x190)"},
        {{"counters", "minimap"},
         spiral,
         "Arayuz hatasi (tick) adimi: counters, minimap (hucre 0, rota yok, siradaki 0, alan 0, isaret 0+0, halka "
         "2/6, hucre boyu 10x9, tuval 190x190)"},
        {{"minimap"}, std::nullopt, "Arayuz hatasi (tick) adimi: minimap (harita yok, tuval 190x190)"},
        {{"snapshot", "feed"}, std::nullopt, "Arayuz hatasi (tick) adimi: snapshot, feed"},
    };
    for (const auto& [stages, map, line] : cases) EXPECT_EQ(tick_stages_line(stages, map, 190), line);
}

}  // namespace
}  // namespace zelto::ui
