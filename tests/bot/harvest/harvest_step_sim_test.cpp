/*
 * Drives single steps of the Harvester in a simulated game and checks which way each goes: back to
 * a watched node, on to the next cell, or to an early end after a failed move, a region warning or
 * a collection error. A test calls ready(), then sets nodes, counter readings or hooks, runs
 * step() and compares statistics, camera moves, log lines and the simulated clock. The harvester
 * keeps its watch list, cell memory and recheck count between steps, so the order of the calls
 * matters. The last test calls settled_scan() directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bot/collect/node_geometry.hpp"
#include "bot/harvest/harvest_step_fixture.hpp"
#include "bot/harvest/harvester.hpp"

namespace zelto::bot {
namespace {

using testing::GemDrawStatus;
using testing::StepGame;

// Drops the teleport flag of a recorded move, so that moves compare as plain positions.
MapPos target_of(const std::tuple<int, int, bool>& go) { return {std::get<0>(go), std::get<1>(go)}; }

// rfind with position 0 matches at the start of a line only.
bool any_starts(const std::vector<std::string>& lines, std::string_view head) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
}

// Counts frames taken since the game was built. ready() may already have taken some, so callers
// compare two readings.
int grabs(StepGame& g) { return static_cast<int>(g.game.run.os.count("capture.grab.first")); }

constexpr MapPos kWatched{620, 610};

// ---------------------------------------------------------------- the watch branch

TEST(StepWatch, TroopCounterDecidesBetweenAVisitAndTheNextCell) {
    using Reading = std::optional<bool>;
    struct Case {
        const char* name;
        bool watched;
        std::deque<Reading> readings;
        // Confirming frames wanted after a first free reading: with 2, a visit needs three free
        // looks in all.
        int confirm;
        int since_before;
        bool visits;
        Reading last;
        int since_after;
        int looks;
        std::string line;  // the step's first line, when it logs one before anything else
    };
    const std::string not_believed = "Kita sayaci bir karede 'bosaldi' okundu, sonraki karede ";
    const std::string full_later = not_believed + "dolu; dikkate alinmadi";
    const std::string unreadable_later = not_believed + "okunamadi; dikkate alinmadi";
    const Reading none = std::nullopt;
    // A full reading ends the looks at once, and since_recheck restarts: 5 goes to 0, and the
    // scanned cell makes it 1. An unreadable first look leads to a visit only once three cells
    // have passed, so 3 visits while 2 scans on and becomes 3. An unreadable confirming frame
    // cancels the visit just as a full one does.
    const Case cases[] = {
        {"empty watch list: no look", false, {false}, 2, 5, false, false, 6, 0, ""},
        {"all out", true, {true}, 2, 5, false, true, 1, 1, ""},
        {"free on three frames", true, {false, false, false}, 2, 5, true, false, 0, 3, "Kita bosaldi"},
        {"a confirming frame reads full", true, {false, true}, 2, 5, false, true, 1, 2, full_later},
        {"last confirm unreadable", true, {false, false, none}, 2, 0, false, none, 1, 3, unreadable_later},
        {"unreadable after enough cells", true, {none}, 2, 3, true, none, 0, 1, "Kita sayaci okunamadi"},
        {"unreadable too soon", true, {none}, 2, 2, false, none, 3, 1, ""},
        {"no confirming frames", true, {false}, 0, 5, true, false, 0, 1, "Kita bosaldi"},
    };
    for (const auto& c : cases) {
        StepGame g(testing::game_config({{"harvest.troops_confirm_frames", c.confirm}}));
        auto h = g.ready();
        if (c.watched) h->watch.add(kWatched);
        // Set to a known value, so that the case without a look can show that the step left it
        // alone.
        h->last_troops_full = false;
        h->since_recheck = c.since_before;
        g.troops = c.readings;
        // Waits advance the simulated clock, so they can be checked exactly: three looks and a
        // visit take 2 * 0.2 + 0.15 = 0.55 s.
        const double before = g.game.run.clock.now();
        h->step();
        const auto lines = g.lines();
        EXPECT_EQ(g.troop_looks, c.looks) << c.name;
        // The confirming frames' gaps, and the settling frame at the watched node.
        EXPECT_NEAR(g.game.run.clock.now() - before, 0.2 * std::max(c.looks - 1, 0) + (c.visits ? 0.15 : 0.0), 1e-9)
            << c.name;
        EXPECT_EQ(h->last_troops_full, c.last) << c.name;
        EXPECT_EQ(h->since_recheck, c.since_after) << c.name;
        // A step does one thing or the other: when it visits a watched node, it scans no cell.
        EXPECT_EQ(h->stats.cells, c.visits ? 0 : 1) << c.name;
        EXPECT_EQ(any_starts(lines, "Izlenen node'a donuluyor: (620, 610) (1 node izleniyor)"), c.visits) << c.name;
        ASSERT_FALSE(lines.empty()) << c.name;
        if (!c.line.empty())
            EXPECT_EQ(lines.front(), c.line) << c.name << "\n" << g.game.log.dump();
        else
            EXPECT_FALSE(any_starts(lines, "Kita ")) << c.name << "\n" << g.game.log.dump();
        EXPECT_EQ(h->view()->stats.cells, h->stats.cells) << c.name << ": the panel sees the step";
    }
}

// The first two steps scan with nothing watched and bring the count to 2. The third still finds it
// below 3, scans and makes it 3; the fourth visits and sets it to 0.
TEST(StepWatch, UnreadableCounterHoldsBackForThreeCellsCountedAlsoWithoutWatch) {
    StepGame g;
    auto h = g.ready();
    // The script of readings is empty in this test, so every look falls back to this value.
    g.game.troops_full = std::nullopt;
    h->step();
    h->step();
    EXPECT_EQ(g.troop_looks, 0);
    EXPECT_EQ(h->since_recheck, 2) << "cells count while nothing is watched";
    h->watch.add(kWatched);
    h->step();
    EXPECT_EQ(h->stats.cells, 3);
    EXPECT_FALSE(g.game.log.contains("Kita sayaci okunamadi"));
    h->step();
    EXPECT_EQ(h->stats.cells, 3) << "the fourth step visits instead of scanning";
    EXPECT_EQ(h->since_recheck, 0);
    const auto lines = g.lines();
    const auto it = std::find(lines.begin(), lines.end(), "Kita sayaci okunamadi");
    ASSERT_NE(it, lines.end()) << g.game.log.dump();
    // Checked before the next line is read: the reason must not be the last line, as the visit is
    // logged right after it.
    ASSERT_NE(it + 1, lines.end());
    EXPECT_EQ(*(it + 1), "Izlenen node'a donuluyor: (620, 610) (1 node izleniyor)");
    EXPECT_EQ(std::get<2>(g.game.gos.back()), true) << "the watched node is reached by teleport";
}

TEST(StepWatch, ExpiredWatchIsNoWatch) {
    StepGame g(testing::game_config({{"harvest.watch_ttl_min", 1}}));
    auto h = g.ready();
    h->watch.add(kWatched);
    g.game.troops_full = false;
    // One minute is 60 s, so at 61 s the node has expired. The counter would read free, but with
    // nothing left to watch it isn't looked at.
    g.game.run.clock.advance(61.0);
    h->step();
    EXPECT_EQ(g.troop_looks, 0);
    EXPECT_EQ(h->stats.cells, 1);
}

// ---------------------------------------------------------------- no cell, failed moves

TEST(StepCell, UnknownCentreWaitsAndCountsNothing) {
    // Without a readable position no spiral centre can be set, so the step has no target: it
    // warns, waits and leaves the rest to a later step.
    StepGame g;
    auto h = g.ready();
    g.game.readable = std::nullopt;
    const double before = g.game.run.clock.now();
    h->step();
    EXPECT_EQ(g.game.log.messages(core::Level::Warning),
              (std::vector<std::string>{"Spiral merkezi belirlenemedi (konum okunamiyor); kisa bekleme"}));
    EXPECT_DOUBLE_EQ(g.game.run.clock.now() - before, 1.5);
    EXPECT_TRUE(g.game.gos.empty());
    // None of these counters goes below zero, so a sum of 0 means that each one is 0.
    EXPECT_EQ(h->stats.cells + h->stats.cells_skipped + h->since_recheck, 0);
    EXPECT_EQ(h->memory.size(), 0u);
}

// The target is remembered although it was never scanned. Otherwise the next step would choose the
// same cell again and could be stuck there.
TEST(StepCell, FailedMoveMarksTheTargetAndSkipsIt) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::vector<std::string> warnings;  // the step's and the refusal's
    };
    const std::string refused = "Isinlanma engellendi (hedef (600, 600)): buyutec acilmiyor";
    const Case cases[] = {
        {"refused teleport", [&] { throw TeleportBlocked(refused); }, {refused + "; sehre donuluyor (1/2)"}},
        {"camera short of the target",
         [] { throw NavigationError("Kamera hedefe ulasmadi"); },
         {"Hucre (600, 600) atlandi (Kamera hedefe ulasmadi)"}},
    };
    for (const auto& c : cases) {
        StepGame g;
        auto h = g.ready();
        // Installed after ready(), so that only the step's own move fails and not the building of
        // the view.
        g.game.go_fails = [&](int, int, bool) { c.fail(); };
        h->step();
        g.game.go_fails = nullptr;
        // A move that fails is recorded too, which is how the target can be read here.
        ASSERT_EQ(g.game.gos.size(), 1u) << c.name;
        const MapPos target = target_of(g.game.gos.front());
        EXPECT_EQ(target, (MapPos{600, 600})) << c.name;
        EXPECT_TRUE(h->memory.is_fresh(600, 600)) << c.name << ": marked as scanned";
        EXPECT_EQ(h->stats.cells_skipped, 1) << c.name;
        EXPECT_EQ(h->stats.cells, 0) << c.name;
        // A skipped cell doesn't count towards the next recheck of the troop counter.
        EXPECT_EQ(h->since_recheck, 0) << c.name;
        EXPECT_EQ(g.game.log.messages(core::Level::Warning), c.warnings) << c.name;
        EXPECT_FALSE(any_starts(g.lines(), "Hucre (600, 600):")) << c.name << ": no scan";
        // The next move goes elsewhere, and a move that works clears the refusals.
        h->step();
        ASSERT_EQ(g.game.gos.size(), 2u) << c.name;
        EXPECT_NE(target_of(g.game.gos.back()), target) << c.name;
        // Refusals are counted in a row, the 1 in "(1/2)", so one move that works sets them back
        // to 0.
        EXPECT_EQ(h->blocked_in_row, 0) << c.name;
        EXPECT_EQ(h->stats.cells, 1) << c.name;
    }
}

TEST(StepCell, RegionBandDuringTheMoveCountsNothing) {
    StepGame g;
    auto h = g.ready();
    // A normal step first, so that the counters stand at 1 and "counts nothing" shows as no
    // change.
    h->step();
    ASSERT_EQ(h->stats.cells, 1);
    // The hook throws nothing here; it only serves to raise the region flag while the camera is on
    // its way.
    g.game.go_fails = [&](int, int, bool) { g.game.camera->seen = true; };
    g.game.log.clear();
    const int before = grabs(g);
    h->step();
    EXPECT_EQ(h->stats.region_changes, 1);
    EXPECT_EQ(h->stats.cells, 1);
    EXPECT_EQ(h->stats.cells_skipped, 0);
    // The one mark is that of the first step; the cell reached under the warning isn't marked, so
    // it can still be scanned later.
    EXPECT_EQ(h->memory.size(), 1u);
    EXPECT_EQ(h->since_recheck, 1);
    EXPECT_FALSE(h->view_ready) << "the reference view is rebuilt";
    EXPECT_FALSE(any_starts(g.lines(), "Hucre "));
    EXPECT_TRUE(any_starts(g.lines(), "FARKLI BOLGE UYARISI: 1. halkada ("));
    EXPECT_EQ(grabs(g), before + 1) << "only the look of the map check, no scan";
}

// The camera is sent to (600, 600) and stops at (601, 598). The mark and the log line must use the
// second position, because that is the area that was really seen.
TEST(StepCell, TheCellIsMarkedWhereTheCameraArrived) {
    StepGame g;
    auto h = g.ready();
    g.short_by = {1, -2};
    h->step();
    ASSERT_EQ(g.game.gos.size(), 1u);
    EXPECT_EQ(target_of(g.game.gos.front()), (MapPos{600, 600}));
    const auto marks = h->memory.snapshot();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].x, 601);
    EXPECT_EQ(marks[0].y, 598);
    // The summary can be built again for the comparison because nothing moves the clock after the
    // step returns.
    EXPECT_EQ(g.lines().back(), "Hucre (601, 598): 0 bos, 0 dolu/gelen node | " + h->stats.summary(h->now()));
    EXPECT_TRUE(g.game.hands->clicked.empty());
    EXPECT_EQ(h->stats.seen_bos + h->stats.seen_busy, 0);
}

// ---------------------------------------------------------------- nodes of a scanned cell

constexpr MapPos kLeft{596, 603};
// Both nodes lie within 4 map units of (600, 600) on each axis, so one scan from there sees them
// together.
constexpr MapPos kRight{604, 597};

NodeOutcome sent(const vision::Blob&) { return {std::string(outcome::sent), std::nullopt}; }

// The map positions of the free nodes the step should handle, in order, as
// seen from the scan's camera at the city.
std::vector<MapPos> expected_order(StepGame& g, Harvester& h, int max_nodes) {
    // Puts the camera back at the cell and takes a frame of its own, so it changes both the game
    // and the grab count. Every position is worked out from this one camera place; using the place
    // reached after the first visit would shift the later nodes.
    g.game.camera_at = {600, 600};
    g.game.redraw();
    const cv::Mat frame = g.game.ctx->grab();
    std::vector<MapPos> out;
    for (const auto& n : chosen_nodes(g.game.ctx->gems->detect(frame), max_nodes))
        out.push_back(h.node_xy({600, 600}, n.center(), frame));
    return out;
}

// The limit cuts the nodes handled, not the nodes seen: each run counts 2 free and 1 busy, but
// sends 2, 1 or 0. A limit of 0 therefore means none, not unlimited.
TEST(StepNodes, LargestFreeNodesFromTheScanCameraWithAFreshFrameEach) {
    for (const int max_nodes : {2, 1, 0}) {
        StepGame g(testing::game_config({{"harvest.max_nodes_per_cell", max_nodes}}));
        auto h = g.ready();
        g.game.nodes = {
            {kLeft, GemDrawStatus::Free}, {kRight, GemDrawStatus::Free}, {{603, 604}, GemDrawStatus::Taken}};
        g.game.redraw();
        // What the panel shows at each send: (cells, sent).
        std::vector<std::pair<int, int>> panel;
        // Reads the panel's view from inside the collection, the only moment at which the state
        // between two nodes can be seen.
        const auto send = [&](const vision::Blob& b) {
            panel.emplace_back(h->view()->stats.cells, h->view()->stats.sent);
            return sent(b);
        };
        g.game.hands->collects = {send, send};
        const int before = grabs(g);
        h->step();
        const auto lines = g.lines();
        ASSERT_TRUE(any_starts(lines, "Hucre (600, 600): 2 bos, 1 dolu/gelen node | 1 hucre (0 atlandi)"))
            << max_nodes << "\n"
            << g.game.log.dump();
        EXPECT_EQ(h->stats.seen_bos, 2);
        EXPECT_EQ(h->stats.seen_busy, 1);
        EXPECT_EQ(h->stats.sent, max_nodes);
        std::vector<MapPos> visited;
        // Starts at 1 because the first move goes to the cell itself.
        for (std::size_t i = 1; i < g.game.gos.size(); ++i) visited.push_back(target_of(g.game.gos[i]));
        // Read before expected_order, whose own grab would otherwise be counted as the step's.
        const int after = grabs(g);
        EXPECT_EQ(visited, expected_order(g, *h, max_nodes)) << max_nodes << ": scan camera, largest first";
        if (max_nodes == 2) {
            const std::vector<MapPos> both{kLeft, kRight};
            // Which node is larger depends on the drawing, so only the set is fixed here; the
            // order was compared above.
            EXPECT_TRUE(std::is_permutation(visited.begin(), visited.end(), both.begin(), both.end()));
        }
        const std::vector<std::pair<int, int>> shown{{1, 0}, {1, 1}};
        // With a limit of 2 the panel shows (1, 0) and then (1, 1); with 1 only the first pair,
        // and with 0 nothing.
        EXPECT_EQ(panel, (std::vector<std::pair<int, int>>(shown.begin(), shown.begin() + max_nodes)))
            << "the panel sees the cell before the first node and each send before the next";
        if (max_nodes == 0) {
            EXPECT_EQ(after - before, 2) << "the look of the map check and the one scan frame";
        }
    }
}

// Both error types are treated alike. Only the node that failed goes on the bad list; the other
// stays free to be picked by a later scan.
TEST(StepNodes, CollectionErrorSetsTheNodeAsideAndEndsTheStep) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {"collection error", [] { throw CollectError("kutu acilmadi"); }, "kutu acilmadi"},
        {"under the interface", [] { throw UnderUI("node arayuzun altinda"); }, "node arayuzun altinda"},
    };
    for (const auto& c : cases) {
        StepGame g;
        auto h = g.ready();
        g.game.nodes = {{kLeft, GemDrawStatus::Free}, {kRight, GemDrawStatus::Free}};
        g.game.redraw();
        // Taken before the step, while the map is still showing, because the failing collection
        // changes the screen.
        const auto order = expected_order(g, *h, 2);
        ASSERT_EQ(order.size(), 2u);
        // Switches to the city before it throws, so the step must also find its way back to the
        // map, which is the second warning below.
        g.game.hands->collects = {[&](const vision::Blob&) -> NodeOutcome {
                                      g.game.show("sehir");
                                      c.raise();
                                      return {};
                                  },
                                  sent};
        h->step();
        EXPECT_EQ(h->stats.errors, 1) << c.name;
        EXPECT_TRUE(h->bad.has(order[0])) << c.name;
        EXPECT_FALSE(h->bad.has(order[1])) << c.name;
        EXPECT_EQ(g.game.hands->clicked.size(), 1u) << c.name << ": the second node waits for a later scan";
        // One move to the cell and one to the first node; none to the second.
        EXPECT_EQ(g.game.gos.size(), 2u) << c.name;
        const auto warnings = g.game.log.messages(core::Level::Warning);
        ASSERT_GE(warnings.size(), 2u) << c.name;
        EXPECT_EQ(warnings[0], std::string("Toplama akisi durdu: ") + c.text + " (bu nokta bir sure tekrar denenmez)")
            << c.name;
        EXPECT_EQ(warnings[1], "Haritada degilim, kurtarma: referans gorunume donulecek") << c.name;
        EXPECT_EQ(g.game.screen, "harita") << c.name;
    }
}

// ---------------------------------------------------------------- the settled scan

TEST(SettledScan, FramesTakenByHowTheCameraArrived) {
    struct Case {
        const char* name;
        bool teleported;
        double scan_max_s;
        bool flicker;  // the picture changes on every frame
        int frames;
        double waited;
        bool gives_up;
    };
    // After arrow keys one frame is enough. After a teleport frames are compared 0.15 s apart
    // until two agree: a still picture needs two frames and one gap, while a changing one uses up
    // 1.5 / 0.15 = 10 gaps and so 11 frames. With no time allowed, the first frame is also the
    // last.
    const Case cases[] = {
        {"arrow keys", false, 1.5, true, 1, 0.0, false},
        {"teleport, settled", true, 1.5, false, 2, 0.15, false},
        {"teleport, no time", true, 0.0, true, 1, 0.0, true},
        {"teleport, never settles", true, 1.5, true, 11, 1.5, true},
    };
    for (const auto& c : cases) {
        StepGame g(testing::game_config({{"teleport.scan_max_s", c.scan_max_s}}));
        auto h = g.ready();
        g.game.camera->teleported = c.teleported;
        g.game.nodes = {{kRight, GemDrawStatus::Free}};
        g.game.redraw();
        int shown = 0;
        if (c.flicker)
            g.game.run.os.on("capture.grab.first", [&] {
                // Odd grabs show the left node and even ones the right, so two frames in a row
                // never agree.
                g.game.nodes = {{(++shown % 2) ? kLeft : kRight, GemDrawStatus::Free}};
                g.game.redraw();
            });
        const int before = grabs(g);
        const double start = g.game.run.clock.now();
        const auto [frame, nodes] = h->settled_scan();
        EXPECT_EQ(grabs(g) - before, c.frames) << c.name;
        EXPECT_NEAR(g.game.run.clock.now() - start, c.waited, 1e-9) << c.name;
        ASSERT_EQ(nodes.size(), 1u) << c.name;
        // Nodes found in an earlier frame would point at places where the returned picture shows
        // nothing.
        EXPECT_EQ(nodes, g.game.ctx->gems->detect(frame)) << c.name << ": the nodes of the frame returned";
        const std::string gave_up =
            fmt::format("Tarama {:.1f} sn icinde yerlesmedi; son kare kullaniliyor", c.scan_max_s);
        EXPECT_EQ(g.lines(), c.gives_up ? std::vector<std::string>{gave_up} : std::vector<std::string>{}) << c.name;
        // The hook holds a reference to shown, which ends with this pass of the loop, before the
        // game does.
        g.game.run.os.clear_hooks();
    }
}

}  // namespace
}  // namespace zelto::bot
