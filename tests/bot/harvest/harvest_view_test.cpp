#include "bot/harvest/harvest_view.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "support/fake_clock.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
namespace {

using testing::FakeClock;

TEST(HarvestView, CopiesLiveItemsWithoutPruningTheMemories) {
    FakeClock clock(0.0);
    const auto s = HarvestSettings::from_config(testing::test_config());
    ScanPlan plan(s);
    plan.anchor = MapPos{500, 500};
    plan.region_limit = 4;
    ScanMemory memory(s.cell, 1800, clock);
    memory.mark(500, 500);
    Remembered sent(60, clock), watch(std::numeric_limits<double>::infinity(), clock);
    sent.add({10, 10});
    clock.advance(30);
    sent.add({50, 50});
    watch.add({70, 70});
    Stats stats(0.0);
    stats.sent = 2;
    clock.advance(40);  // (10, 10) is 70 s old now
    const auto view = make_view({plan, memory, sent, watch, stats, true}, clock.now());
    ASSERT_EQ(view->sent.size(), 1u);
    EXPECT_EQ(view->sent[0].x, 50);
    EXPECT_EQ(sent.items().size(), 2u);  // nothing pruned
    EXPECT_EQ(view->watch_count, 1u);
    EXPECT_EQ(view->stats.sent, 2);
    EXPECT_EQ(view->last_troops_full, true);
    EXPECT_EQ(view->anchor, (MapPos{500, 500}));
    EXPECT_EQ(view->region_limit, 4);
    ASSERT_EQ(view->memory.size(), 1u);
    EXPECT_EQ(view->memory[0].age, 70);
    EXPECT_EQ(view->progress, std::nullopt);
    EXPECT_TRUE(view->route.first.empty());
}

// A view taken later with at() says what a view made at that time says: the
// bot publishes nothing while it is paused, and the panel still sees its scan
// marks and nodes age and expire, and the next cells of the route follow.
TEST(HarvestView, AtALaterTimeEqualsAViewMadeThen) {
    FakeClock clock(0.0);
    const auto s = HarvestSettings::from_config(testing::test_config(
        {{"bot.scan", "polygon"},
         {"manual.points", core::Json::parse("[[575, 575], [625, 575], [625, 625], [575, 625]]")}}));
    ScanPlan plan(s);
    ScanMemory memory(s.cell, 1800, clock);
    Remembered sent(2700, clock), watch(std::numeric_limits<double>::infinity(), clock);
    Stats stats(0.0);
    const auto next = [&] {
        return *plan.next_cell(
            memory,
            [] {
                return MapPos{600, 600};
            },
            [](MapPos) {});
    };
    const MapPos first = next();
    // The oldest mark lies further on the route, so that its expiry moves its
    // cell up among the next cells.
    const MapPos further = plan.route()->at(10).pos;
    memory.mark(further.x, further.y);
    clock.advance(100);
    memory.mark(first.x, first.y);
    sent.add({604, 597});
    clock.advance(100);
    const MapPos second = next();
    memory.mark(second.x, second.y);
    watch.add({612, 596});
    clock.advance(100);
    const auto made = [&] { return make_view({plan, memory, sent, watch, stats, false}, clock.now()); };
    const auto published = made();
    ASSERT_GE(published->route.first.size(), 20u);
    ASSERT_EQ(published->memory.size(), 3u);
    const auto upcoming = published->route.second;

    struct Case {
        double later;
        std::size_t marks;
        std::size_t sent;
    };
    // Marks were made 300, 200 and 100 s before the view, the sent node 200 s;
    // an age equal to the lifetime has expired.
    for (const Case c : {Case{0, 3, 1}, Case{1200, 3, 1}, Case{1500, 2, 1}, Case{1650, 1, 1}, Case{1700, 0, 1},
                         Case{2499, 0, 1}, Case{2500, 0, 0}}) {
        SCOPED_TRACE(c.later);
        clock.advance(published->now + c.later - clock.now());
        const auto fresh = made();
        const HarvestView aged = published->at(clock.now());
        EXPECT_EQ(aged.now, fresh->now);
        ASSERT_EQ(aged.memory.size(), c.marks);
        ASSERT_EQ(fresh->memory.size(), c.marks);
        for (std::size_t k = 0; k < c.marks; ++k) {
            EXPECT_NEAR(aged.memory[k].age, fresh->memory[k].age, 1e-9);
            EXPECT_EQ(aged.memory[k].x, fresh->memory[k].x);
        }
        EXPECT_EQ(aged.sent.size(), c.sent);
        EXPECT_EQ(aged.sent, fresh->sent);
        EXPECT_EQ(aged.watch, fresh->watch);
        EXPECT_EQ(aged.watch_count, 1u);
        EXPECT_EQ(aged.route, fresh->route);
        EXPECT_EQ(aged.progress, fresh->progress);
        EXPECT_EQ(aged.stats, published->stats);
    }
    EXPECT_NE(published->at(clock.now()).route.second, upcoming);
    // The clock going back changes nothing.
    const HarvestView before = published->at(published->now - 50);
    EXPECT_EQ(before.now, published->now);
    EXPECT_EQ(before.memory, published->memory);
    EXPECT_EQ(before.route, published->route);
}

TEST(ViewBoard, ReadersAlwaysGetAWholeView) {
    ViewBoard board;
    EXPECT_EQ(board.latest()->stats.cells, 0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const auto v = board.latest();
            ASSERT_EQ(v->stats.cells, static_cast<int>(v->points.size()));
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        auto v = std::make_shared<HarvestView>();
        v->stats.cells = i;
        v->points.assign(i, MapPos{});
        board.publish(std::move(v));
    }
    done = true;
    reader.join();
    EXPECT_EQ(board.latest()->stats.cells, 2000);
}

}  // namespace
}  // namespace zelto::bot
