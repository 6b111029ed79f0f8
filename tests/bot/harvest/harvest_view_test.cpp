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
