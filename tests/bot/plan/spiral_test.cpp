/*
 * Pins down the order in which square rings of cells are walked around a centre, how those cells
 * become map positions, and how long a scanned position counts as fresh. The spiral sequences are
 * lazy, so two helpers drain them into vectors and the tests compare whole lists, order included.
 * The memory tests share a fake clock with the object under test, so ages change only when a test
 * advances it. The last test reads snapshots on a second thread while the main one keeps marking.
 */
#include "bot/plan/spiral.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "support/fake_clock.hpp"

using namespace zelto;
using namespace zelto::bot;
using zelto::testing::FakeClock;

namespace {

// Stores the whole walk, (2 * rings + 1)^2 cells, so it suits small ring counts only; the test
// with a huge count calls next() instead.
std::vector<Cell> offsets(int rings) {
    std::vector<Cell> out;
    for (Cell c : spiral_offsets(rings)) out.push_back(c);
    return out;
}

std::vector<RouteItem> cells(MapPos center, CellSize size, int rings) {
    std::vector<RouteItem> out;
    for (const RouteItem& item : spiral_cells(center, size, rings)) out.push_back(item);
    return out;
}

}  // namespace

// A position is centre plus offset times cell size: {1, 1} gives 600 + 1 * 10 = 610 and 600 + 1 *
// 9 = 609.
TEST(SpiralOffsets, OneRingWorkedExample) {
    const std::vector<RouteItem> want = {{{0, 0}, {600, 600}},   {{1, 0}, {610, 600}},  {{1, 1}, {610, 609}},
                                         {{0, 1}, {600, 609}},   {{-1, 1}, {590, 609}}, {{-1, 0}, {590, 600}},
                                         {{-1, -1}, {590, 591}}, {{0, -1}, {600, 591}}, {{1, -1}, {610, 591}}};
    EXPECT_EQ(cells({600, 600}, {10, 9}, 1), want);
}

TEST(SpiralOffsets, TwoRingsAppendRingTwoInOrder) {
    const auto two = offsets(2);
    // Ring 2 starts at {2, -1}, one step in x from ring 1's last cell {1, -1}. It climbs x = 2,
    // runs back along y = 2, descends x = -2 and ends along y = -2 in the corner {2, -2}: 16
    // cells, 25 with the inner nine.
    const std::vector<Cell> ring2 = {{2, -1}, {2, 0},  {2, 1},   {2, 2},   {1, 2},   {0, 2},  {-1, 2}, {-2, 2},
                                     {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}};
    ASSERT_EQ(two.size(), 25u);
    EXPECT_EQ(std::vector<Cell>(two.begin(), two.begin() + 9), offsets(1));
    EXPECT_EQ(std::vector<Cell>(two.begin() + 9, two.end()), ring2);
    EXPECT_EQ(two[8], (Cell{1, -1}));
    EXPECT_EQ(two[9], (Cell{2, -1}));
}

TEST(SpiralOffsets, CountsRingsAndNoRepeats) {
    struct {
        int rings;
        // The count is (2 * rings + 1)^2, so 10 rings give 21 * 21 = 441; a negative count acts as
        // 0 and leaves the centre alone.
        std::size_t count;
    } cases[] = {{-3, 1}, {-1, 1}, {0, 1}, {1, 9}, {2, 25}, {10, 441}};
    for (auto c : cases) {
        const auto all = offsets(c.rings);
        ASSERT_EQ(all.size(), c.count) << c.rings;
        EXPECT_EQ(all.front(), (Cell{0, 0}));
        EXPECT_EQ(std::set<Cell>(all.begin(), all.end()).size(), all.size());
        int last_ring = 0;
        for (Cell cell : all) {
            EXPECT_LE(ring_of(cell), std::max(c.rings, 0));
            EXPECT_GE(ring_of(cell), last_ring) << "a ring is finished before the next starts";
            last_ring = ring_of(cell);
        }
        // Negative counts must stay out of this check: -3 would ask for {-3, 3}, while the walk
        // holds only {0, 0}.
        if (c.rings > 0) {
            EXPECT_EQ(all.back(), (Cell{c.rings, -c.rings}));
        }
    }
}

TEST(SpiralOffsets, ComputedOnDemandAndRestartable) {
    auto seq = spiral_offsets(1000000);  // a huge count costs nothing until walked
    EXPECT_EQ(seq.next(), (Cell{0, 0}));
    EXPECT_EQ(seq.next(), (Cell{1, 0}));
    auto again = spiral_offsets(1000000);
    EXPECT_EQ(again.next(), (Cell{0, 0}));
    auto ended = spiral_offsets(0);
    EXPECT_EQ(ended.next(), (Cell{0, 0}));
    // Asked twice, because an ended sequence must stay ended and not start over.
    EXPECT_EQ(ended.next(), std::nullopt);
    EXPECT_EQ(ended.next(), std::nullopt);
}

TEST(SpiralCells, SkipsCellsOffTheMapWithoutRenumbering) {
    // From x = 5 a step of -1 lands on -5, and from y = 4 on -5 too, so five of the nine cells
    // drop out. The rest keep their own offsets and order.
    const std::vector<RouteItem> corner = {{{0, 0}, {5, 4}}, {{1, 0}, {15, 4}}, {{1, 1}, {15, 13}}, {{0, 1}, {5, 13}}};
    EXPECT_EQ(cells({5, 4}, {10, 9}, 1), corner);

    // The literals hold only while MAP_MAX is 1200; one step up gives 1210 or 1209, past the edge.
    const std::vector<RouteItem> far = {
        {{0, 0}, {1200, 1200}}, {{-1, 0}, {1190, 1200}}, {{-1, -1}, {1190, 1191}}, {{0, -1}, {1200, 1191}}};
    EXPECT_EQ(cells({MAP_MAX, MAP_MAX}, {10, 9}, 1), far);

    // The centre itself is off the map here, yet the walk goes on: only offsets with x = 1 reach
    // the map, at -5 + 10 = 5.
    std::vector<Cell> kept;
    for (const auto& item : cells({-5, 600}, {10, 9}, 1)) kept.push_back(item.cell);
    EXPECT_EQ(kept, (std::vector<Cell>{{1, 0}, {1, 1}, {1, -1}}));
}

TEST(SpiralCells, MapEdgesAreInclusive) {
    EXPECT_EQ(cells({0, 0}, {10, 9}, 0).size(), 1u);
    EXPECT_EQ(cells({MAP_MAX, 0}, {10, 9}, 0).size(), 1u);
    EXPECT_TRUE(cells({-1, 0}, {10, 9}, 0).empty());
    EXPECT_TRUE(cells({0, MAP_MAX + 1}, {10, 9}, 0).empty());
}

class ScanMemoryTest : public ::testing::Test {
protected:
    // Must stay above memory: members are built in declaration order, and memory's constructor
    // takes this clock.
    FakeClock clock{0.0};
    ScanMemory memory{{10, 9}, 1800.0, clock};
};

TEST_F(ScanMemoryTest, NewMemoryIsEmpty) {
    EXPECT_FALSE(memory.is_fresh(600, 600));
    EXPECT_EQ(memory.age(600, 600), std::nullopt);
    EXPECT_TRUE(memory.snapshot().empty());
    EXPECT_EQ(memory.size(), 0u);
    EXPECT_EQ(memory.half_w(), 5.0);
    EXPECT_EQ(memory.half_h(), 4.5);
}

TEST_F(ScanMemoryTest, MatchesWithinHalfACellStrictly) {
    memory.mark(600, 600);
    // Half a cell is 5 by 4.5. {604, 596} is 4 away on both axes and matches; 605 is exactly 5
    // away and does not. Whole-number y distances never equal 4.5, so only the x cases test the
    // strict bound.
    struct {
        int x, y;
        bool fresh;
    } cases[] = {{604, 596, true},  {596, 604, true},  {600, 600, true},  {605, 600, false},
                 {595, 600, false}, {600, 605, false}, {600, 595, false}, {610, 600, false}};
    for (auto c : cases) EXPECT_EQ(memory.is_fresh(c.x, c.y), c.fresh) << c.x << "," << c.y;
}

// At the end the marks are 60 + 40 = 100 and 40 old. Marking the same place again adds an entry
// instead of replacing the first, and age reports the smaller value.
TEST_F(ScanMemoryTest, YoungestMarkGivesTheAgeAndSnapshotKeepsAll) {
    clock.advance(100);
    memory.mark(600, 600);
    clock.advance(60);
    memory.mark(600, 600);
    clock.advance(40);
    EXPECT_EQ(memory.age(600, 600), 40.0);
    EXPECT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory.snapshot(), (std::vector<ScanEntry>{{600, 600, 100}, {600, 600, 40}}));
}

// A mark lives while its age is below the lifetime: 1799.5 still counts, 1800 does not.
TEST_F(ScanMemoryTest, MarksExpireAtExactlyTheirLifetime) {
    memory.mark(600, 600);
    clock.advance(1799.5);
    EXPECT_EQ(memory.age(600, 600), 1799.5);
    clock.advance(0.5);
    EXPECT_EQ(memory.age(600, 600), std::nullopt);
    EXPECT_TRUE(memory.snapshot().empty());
}

// At 1900 the marks are 1900 and 900 old, so under 1800 the snapshot shows one but removes
// nothing.
TEST_F(ScanMemoryTest, SnapshotLeavesExpiredMarksUntilTheNextPrune) {
    memory.mark(600, 600);
    clock.advance(1000);
    memory.mark(700, 700);
    clock.advance(900);
    EXPECT_EQ(memory.snapshot().size(), 1u);
    // Raising the lifetime again shows the mark that only the snapshot skipped.
    memory.set_ttl_s(5000);
    EXPECT_EQ(memory.snapshot().size(), 2u);
    memory.set_ttl_s(1800);
    // Calling size() does the pruning, so it must come before the lifetime is raised again;
    // otherwise the old mark would reappear.
    EXPECT_EQ(memory.size(), 1u);  // pruned now
    memory.set_ttl_s(5000);
    EXPECT_EQ(memory.snapshot().size(), 1u) << "a dropped mark never comes back";
}

TEST_F(ScanMemoryTest, LoweringTheLifetimeActsAtOnce) {
    memory.mark(600, 600);
    clock.advance(100);
    memory.mark(700, 700);
    clock.advance(10);
    memory.set_ttl_s(50);
    EXPECT_EQ(memory.snapshot(), (std::vector<ScanEntry>{{700, 700, 10}}));
    EXPECT_FALSE(memory.is_fresh(600, 600));
}

// Age 0 is below 1800 but not below 0, so with a zero or negative lifetime even a mark made this
// instant is stale.
TEST_F(ScanMemoryTest, ZeroAgeIsFreshButZeroLifetimeIsNot) {
    memory.mark(600, 600);
    EXPECT_TRUE(memory.is_fresh(600, 600));
    EXPECT_EQ(memory.age(600, 600), 0.0);
    memory.set_ttl_s(0);
    EXPECT_FALSE(memory.is_fresh(600, 600));
    memory.set_ttl_s(-5);
    memory.mark(600, 600);
    EXPECT_FALSE(memory.is_fresh(600, 600));
}

// The panel's thread takes snapshots while the bot's thread marks and prunes:
// every snapshot must be one whole list, never a torn or half-pruned one.
TEST(ScanMemoryThreads, SnapshotsAreWholeWhileTheBotMarks) {
    FakeClock clock(0.0);
    ScanMemory memory({10, 9}, 50.0, clock);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> taken{0};
    std::thread panel([&] {
        while (!done.load()) {
            const auto snap = memory.snapshot();
            // Marks are made one clock unit apart on x = 10 * k: the snapshot must
            // be a run of consecutive marks, oldest first, each within its lifetime.
            for (std::size_t k = 0; k < snap.size(); ++k) {
                const auto& e = snap[k];
                if (!(e.age >= 0 && e.age < 50)) ++bad;
                // Mark k sits at x = 10 * k and is one unit younger than mark k - 1. A gap, a
                // reordering or ages read at different times within one snapshot breaks one of the
                // two equalities.
                if (k > 0 && (e.x != snap[k - 1].x + 10 || e.age != snap[k - 1].age - 1)) ++bad;
            }
            ++taken;
        }
    });
    for (int k = 0; k < 20000; ++k) {
        memory.mark(10 * k, 600);
        if (k % 7 == 0) memory.is_fresh(0, 0);
        clock.advance(1);
    }
    while (taken.load() < 10) std::this_thread::yield();
    // Set only after ten snapshots were taken, so a zero in bad can't come from a panel thread
    // that never ran.
    done = true;
    panel.join();
    EXPECT_EQ(bad.load(), 0);
    // The last mark is made at 19999 and the clock ends at 20000, so the live ages run from 1 to
    // 49; the mark aged exactly 50 has expired.
    EXPECT_EQ(memory.size(), 49u);
}
