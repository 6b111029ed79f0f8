// The demo source and its script, on a fake clock and seeded.
#include "ui/sources/demo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/fake_clock.hpp"

namespace zelto::ui {
namespace {

using demo::ALERT_AFTER_S;
using demo::CELL;
using demo::CITY;
using demo::DEMO_TTL_S;
using demo::STEP_S;

using ::testing::ElementsAre;

// Sets the ring counts and leaves the other settings at their defaults; a pass starts at rings and
// may grow to rings_max.
Settings spiral(int rings = 2, int rings_max = 6) {
    Settings s;
    s.rings = rings;
    s.rings_max = rings_max;
    return s;
}

// Scan values for the tests that walk a drawn area; the spiral tests pass std::nullopt in their
// place.
core::Json manual() {
    return core::Json::parse(R"({"min_cover": 0.3, "cover_samples": 5, "jump_closer": 0.3, "jump_min_rings": 3,
                                 "live_next": 30})");
}

class Demo : public ::testing::Test {
protected:
    // The expected texts are English and the language is shared by the whole process, so TearDown
    // puts Turkish back for the tests that follow.
    void SetUp() override { core::i18n::set_language("en"); }
    void TearDown() override { core::i18n::set_language("tr"); }

    // One poll per step.
    Snapshot step(DemoSource& d) {
        // The script moves on inside snapshot(), and then only if STEP_S has gone by, so the clock
        // must advance before the poll.
        clock_.advance(STEP_S);
        return d.snapshot();
    }
    // Draining empties the queue: a call returns what came since the last one. Tests also call it
    // without using the result, to drop earlier events.
    std::vector<std::string> texts(DemoSource& d) {
        std::vector<std::string> out;
        for (const Event& e : d.drain_events()) out.push_back(e.level + " " + e.text);
        return out;
    }

    zelto::testing::FakeClock clock_{5000.0};
};

TEST_F(Demo, StartOpensASessionAndTheScriptOpensInThreeSteps) {
    DemoSource d(7, false, std::nullopt, clock_);
    d.start(spiral(1, 6), MapPos{1, 1});
    EXPECT_THAT(texts(d), ElementsAre("info Bot started (mode: Gather, rings 1 → 6) — DEMO"));
    Snapshot s = d.snapshot();  // the first poll runs step 1 at once
    EXPECT_EQ(shown(s.detail), "Space → returning to city");
    EXPECT_EQ(s.stats.size(), 8u);
    // The map stays unset until the third step, which puts the camera on the city.
    EXPECT_FALSE(s.map);
    s = d.snapshot();  // too soon: no step
    EXPECT_EQ(shown(s.detail), "Space → returning to city");
    s = step(d);
    EXPECT_EQ(shown(s.detail), "Going from city to map");
    s = step(d);
    EXPECT_EQ(s.camera, CITY);
    ASSERT_TRUE(s.map);
    EXPECT_EQ(s.map->anchor, CITY);
    EXPECT_EQ(s.map->rings, 1);
    // The start event was drained above, so these four come from the three opening steps.
    EXPECT_THAT(texts(d),
                ElementsAre("info Reached the city", "info On the map, scan zoom ready",
                            "info Scan zoom: single PgUp tap (42.6 ms)", "info Spiral center (city): (905, 1050)"));
    EXPECT_EQ(s.troops_full, false);
    s = step(d);
    EXPECT_EQ(shown(s.phase), "Moving to cell");
    EXPECT_EQ(shown(s.detail), "Target (905, 1050)");
    EXPECT_EQ(s.tour, std::nullopt);
    EXPECT_FALSE(s.map->route);
}

TEST_F(Demo, AStepNeverCatchesUp) {
    DemoSource d(1, false, std::nullopt, clock_);
    d.start(spiral());
    d.snapshot();
    // However late the poll, it plays one step: after 10 s the script is at step 2, and a second
    // poll at the same moment plays nothing.
    clock_.advance(10);
    d.snapshot();
    EXPECT_EQ(shown(d.snapshot().detail), "Going from city to map");
    // The wait for the next step counts from the late poll, not from the times missed, so one more
    // second is still too soon.
    clock_.advance(1.0);
    EXPECT_EQ(shown(d.snapshot().detail), "Going from city to map");
}

TEST_F(Demo, SameSeedSameSession) {
    // The clock is not set back between runs, so the second play(42) starts 300 steps later than
    // the first; equal results show that the script depends on the seed and not on the time of
    // day.
    auto play = [this](std::uint64_t seed) {
        DemoSource d(seed, false, std::nullopt, clock_);
        d.start(spiral(1, 3));
        std::vector<std::string> all;
        for (int i = 0; i < 300; ++i) {
            const Snapshot s = step(d);
            all.push_back(shown(s.phase) + "|" + shown(s.detail));
            for (const std::string& e : texts(d)) all.push_back(e);
        }
        return all;
    };
    const auto a = play(42);
    EXPECT_EQ(a, play(42));
    EXPECT_NE(a, play(43));
}

TEST_F(Demo, SpiralPassesGrowUpToTheLimit) {
    DemoSource d(3, false, std::nullopt, clock_);
    d.start(spiral(2, 4));
    std::vector<std::string> done;
    int cells = 0;
    for (int i = 0; i < 2000; ++i) {
        const Snapshot s = step(d);
        for (const std::string& e : texts(d))
            if (e.rfind("info Spiral finished", 0) == 0) done.push_back(e);
        // Skipped cells count too, since a pass covers them without a scan.
        cells = static_cast<int>(counter(s, "cells") + counter(s, "cells_skipped"));
        EXPECT_LE(s.ring, 4);
        if (s.camera) {
            // within one map unit of a cell centre on each axis
            const int dx = ((s.camera->x - CITY.x) % CELL.w + CELL.w) % CELL.w;
            const int dy = ((s.camera->y - CITY.y) % CELL.h + CELL.h) % CELL.h;
            // The double remainder folds negative offsets into the cell: with a width of 10, an
            // offset of -1 gives 9, which passes as one unit short of the next centre.
            EXPECT_TRUE(dx <= 1 || dx == CELL.w - 1);
            EXPECT_TRUE(dy <= 1 || dy == CELL.h - 1);
        }
    }
    // Two reports, for the growth from 2 to 3 and from 3 to 4; a pass finished at the limit does
    // not report a new ring count.
    EXPECT_THAT(done, ElementsAre("info Spiral finished, ring count → 3", "info Spiral finished, ring count → 4"));
    // A pass with r rings has (2r + 1) squared cells: 25 for 2, 49 for 3 and 81 for 4. More than
    // 155 cells means the pass at the limit was completed and another begun.
    EXPECT_GT(cells, 25 + 49 + 81);
}

TEST_F(Demo, AreaRouteIsWalkedLapAfterLap) {
    DemoSource d(5, false, manual(), clock_);
    Settings s = spiral(2, 6);
    s.scan = "polygon";
    s.points = {{880, 1030}, {930, 1030}, {930, 1070}, {880, 1070}};
    d.start(s);
    // The route is built by start(), before any poll, so its length can set the expected tour and
    // the number of steps below.
    ASSERT_FALSE(d.route().empty());
    const int n = static_cast<int>(d.route().size());
    Snapshot snap = d.snapshot();
    EXPECT_EQ(snap.tour, (Tour{0, n}));
    int laps = 0;
    bool ready = false;
    // The run grows with the route: 20 cells give 190 steps, which must hold at least two full
    // laps.
    for (int i = 0; i < 3 * n * 3 + 10; ++i) {
        snap = step(d);
        for (const std::string& e : texts(d)) {
            if (e.rfind("info Manual area route ready: " + std::to_string(n) + " cells", 0) == 0) ready = true;
            if (e.rfind("info One lap", 0) == 0) ++laps;
            EXPECT_EQ(e.rfind("info Spiral finished", 0), std::string::npos);
        }
        if (i >= 3) {
            EXPECT_EQ(snap.ring, 2);  // the first ring count for good, once the opening is over
        }
    }
    EXPECT_TRUE(ready);
    EXPECT_GE(laps, 2);
    ASSERT_TRUE(snap.map);
    ASSERT_TRUE(snap.map->route);
    EXPECT_EQ(snap.map->route->size(), static_cast<std::size_t>(n));
    EXPECT_EQ(snap.map->area, s.points);
    // The tour counts cells from 1 while route_pos() is an index from 0; the tour reads 0 only
    // during the opening, as checked above.
    EXPECT_EQ(snap.tour->position, d.route_pos() + 1);

    DemoSource bad(5, false, manual(), clock_);
    s.points.resize(2);  // too few corners: the spiral instead
    bad.start(s);
    EXPECT_TRUE(bad.route().empty());
    EXPECT_EQ(bad.snapshot().tour, std::nullopt);
}

TEST_F(Demo, CityAlertOncePerSession) {
    // The second argument turns the city alert on; the other tests pass false, so their long runs
    // are not stopped by it.
    DemoSource d(9, true, std::nullopt, clock_);
    d.start(spiral());
    d.snapshot();
    clock_.advance(59.9);
    EXPECT_TRUE(d.snapshot().running);
    // Drops the start and opening events so that the check below sees the alert's own event alone.
    texts(d);
    clock_.advance(0.1);
    Snapshot s = d.snapshot();  // exactly 60 s: the alert, and no step
    EXPECT_FALSE(s.running);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(shown(s.phase), "Stopped");
    EXPECT_EQ(shown(s.detail), "The bot cannot reach the city");
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->kind, "city");
    EXPECT_THAT(texts(d), ElementsAre("error Bot stopped: The bot cannot reach the city"));
    // Dismissing clears the alert but does not restart the bot; that takes resume().
    d.dismiss_alert();
    EXPECT_EQ(d.snapshot().alert, nullptr);
    d.resume();
    EXPECT_THAT(texts(d), ElementsAre("success Session resumed: ring 1/6, 0 cells, 0 sent, 0 watching"));
    clock_.advance(120);
    EXPECT_TRUE(d.snapshot().running);  // never a second time in a session
    d.pause();
    d.start(spiral());  // a new session from the paused one
    clock_.advance(60);
    // The first poll raises the alert and the second still carries it: it stays until dismissed.
    d.snapshot();
    EXPECT_NE(d.snapshot().alert, nullptr);
}

TEST_F(Demo, PauseResumeEndAndCommandsThatDoNotApply) {
    DemoSource d(2, false, std::nullopt, clock_);
    // With no session open, these three do nothing and leave no event.
    d.pause();
    d.resume();
    d.end();
    EXPECT_TRUE(d.drain_events().empty());
    d.start(spiral());
    texts(d);
    clock_.advance(10);
    d.pause();
    EXPECT_EQ(d.snapshot().uptime_s, 10.0);
    // A second pause changes nothing: one warning is expected below for the two calls, and
    // likewise one event for the two resumes.
    d.pause();
    clock_.advance(50);
    EXPECT_EQ(d.snapshot().uptime_s, 10.0);
    EXPECT_THAT(texts(d), ElementsAre("warning Bot paused: session saved (RESUME / STOP)"));
    d.resume();
    d.resume();
    EXPECT_EQ(texts(d).size(), 1u);
    clock_.advance(5);
    d.end();
    const Snapshot s = d.snapshot();
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.paused);
    // Uptime leaves out the pause: 10 s before it and 5 s after it make 15, without the 50 s
    // between.
    EXPECT_EQ(s.uptime_s, 15.0);
    EXPECT_EQ(shown(s.phase), "Session ended");
    EXPECT_EQ(shown(s.detail), "STOP");
    EXPECT_THAT(texts(d), ElementsAre("warning Session ended (STOP)"));
    d.close();
    EXPECT_TRUE(d.drain_events().empty());
}

TEST_F(Demo, ScanMarksAgeOffTheMap) {
    DemoSource d(11, false, std::nullopt, clock_);
    d.start(spiral(1, 1));
    int scanned = 0;
    // Stops at the first scanned cell, so its mark is fresh when the clock jumps.
    for (int i = 0; i < 12 && scanned == 0; ++i) scanned = static_cast<int>(counter(step(d), "cells"));
    ASSERT_GT(scanned, 0);
    // Paused, the script adds no new marks, yet the old ones go on ageing with the clock.
    d.pause();
    clock_.advance(DEMO_TTL_S - 0.1);
    EXPECT_FALSE(d.snapshot().map->scanned.empty());
    // This brings the mark to exactly DEMO_TTL_S, the age at which it must be gone.
    clock_.advance(0.1);
    const Snapshot s = d.snapshot();
    for (const ScannedCell& c : s.map->scanned) EXPECT_LT(c.age, DEMO_TTL_S);
}

TEST_F(Demo, TroopsAndWatchList) {
    DemoSource d(13, false, std::nullopt, clock_);
    d.start(spiral(3, 3));
    for (int i = 0; i < 1500; ++i) {
        const Snapshot s = step(d);
        // Unset during the opening, which counts as not full; from five troops out the flag must
        // be true.
        EXPECT_EQ(s.troops_full.value_or(false), d.troops_out() >= 5);
        EXPECT_GE(s.watching, 0);
        EXPECT_EQ(counter(s, "errors"), 0);
    }
    const Snapshot s = d.snapshot();
    EXPECT_GT(counter(s, "sent"), 0);
    // Unlike scan marks, sent marks do not age off: after 1500 steps there is still one for each
    // troop counted.
    EXPECT_EQ(s.map->sent.size(), static_cast<std::size_t>(counter(s, "sent")));
    EXPECT_EQ(s.map->watch.size(), static_cast<std::size_t>(counter(s, "watched")));
}

}  // namespace
}  // namespace zelto::ui
