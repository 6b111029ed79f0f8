// The panel between runs: a refresh with nothing new to show touches no
// widget, and nothing the run drove goes on repainting after it.
#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QProgressBar>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "ui/area/minimap.hpp"
#include "ui/panel/idle_measure.hpp"
#include "ui/panel/panel_fixture.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

// Counts, over the whole application, the paints and layout passes asked for.
class WorkCount : public QObject {
public:
    WorkCount() { QApplication::instance()->installEventFilter(this); }
    ~WorkCount() override { QApplication::instance()->removeEventFilter(this); }
    int paints = 0;
    int layouts = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest) ++paints;
        if (e->type() == QEvent::LayoutRequest) ++layouts;
        return false;
    }
};

// The snapshot of a session that ended: counters, the closing phase in lazy
// texts, an alert, and events in the feed.
Snapshot ended() {
    Snapshot s;
    s.phase = core::i18n::lazy_t("ph.session_closed");
    s.detail = core::i18n::Lazy([] { return std::string("F12"); });
    s.uptime_s = 1020.0;
    s.camera = MapPos{612, 598};
    s.stats = {{"cells", 118}, {"sent", 4}, {"seen_bos", 9}, {"cells_skipped", 3}, {"errors", 1}};
    s.alert = std::make_shared<const Alert>("Durdu", "Bot durdu");
    return s;
}

TEST(PanelIdle, ARefreshWithNothingNewPaintsAndLaysOutNothing) {
    struct Case {
        const char* name;
        Snapshot snap;
    };
    for (const Case& c : {Case{"before the first start", Snapshot{}}, Case{"after a session", ended()}}) {
        SCOPED_TRACE(c.name);
        PanelWorld world;
        auto panel = world.panel();
        ASSERT_TRUE(testing::show_on_screen(*panel));
        world.source.snapshots.push_back(c.snap);
        for (int k = 0; k < 30; ++k) world.source.events.emplace_back("12:00:00", "info", "satir " + std::to_string(k));
        panel->tick();
        // The first refresh's layout passes climb one container per round.
        for (int k = 0; k < 50; ++k) QApplication::processEvents();
        const int draws = panel->widgets().minimap->draws();
        WorkCount work;
        for (int k = 0; k < 20; ++k) {
            panel->tick();
            testing::settle();
        }
        EXPECT_EQ(work.paints, 0);
        EXPECT_EQ(work.layouts, 0);
        EXPECT_EQ(panel->widgets().minimap->draws(), draws);
    }
}

// The busy bar of a run is animated by the style; once the run stops no
// animation may be left to repaint it.
TEST(PanelIdle, TheBusyBarsAnimationEndsWithTheRun) {
    PanelWorld world;
    auto panel = world.panel();
    ASSERT_TRUE(testing::show_on_screen(*panel));  // a bar not yet exposed paints nothing
    QProgressBar* bar = panel->widgets().activity;
    const auto animating = [&] {
        testing::settle();
        bar->repaint();  // the style starts its animation as it paints a busy bar
        for (const QAbstractAnimation* a : bar->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running) return true;
        return false;
    };
    struct Step {
        bool running, paused, animated;
    };
    for (const Step s :
         {Step{true, false, true}, Step{false, true, false}, Step{true, false, true}, Step{false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "running " << s.running << " paused " << s.paused);
        testing::hold(world, *panel, testing::run_state(s.running, s.paused));
        EXPECT_EQ(animating(), s.animated);
    }
}

// The bench's measure: each period the clock moves and the panel refreshes,
// at either pace.
TEST(PanelIdle, TheMeasureRefreshesOncePerPeriodOfItsMinute) {
    for (const bool real_time : {false, true}) {
        SCOPED_TRACE(real_time ? "real time" : "played fast");
        PanelWorld world;
        // Played fast, the refreshes counted are the measure's own: the
        // panel's timer refreshes once as it starts and not again in the test,
        // however slowly the machine plays the four.
        auto panel = real_time ? world.panel() : world.panel(testing::test_config({{"panel.refresh_ms", 3'600'000}}));
        panel->show();
        ASSERT_TRUE(testing::until([&] { return world.source.snapshot_calls >= 1; }));
        testing::settle();
        int steps = 0;
        const int polls = world.source.snapshot_calls;
        const testing::IdleUse use = testing::measure_idle(*panel, [&] { ++steps; }, {1.0, 0.25, real_time});
        EXPECT_EQ(use.refreshes, 4);
        EXPECT_EQ(steps, 4);
        // Played fast, each step is one refresh; in real time the panel's own timer keeps its pace.
        if (!real_time) {
            EXPECT_EQ(world.source.snapshot_calls - polls, 4);
        }
        EXPECT_GE(world.source.snapshot_calls - polls, 1);
        EXPECT_GE(use.cpu_s, 0.0);
        EXPECT_EQ(use.cpu_share, use.cpu_s);
        EXPECT_GT(use.rss_mb, 0.0);
    }
}

}  // namespace
}  // namespace zelto::ui
