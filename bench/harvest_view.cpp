// The panel's view of a running harvester: making it on the bot's thread and
// taking it on the panel's, with a full scan memory (441 marks: ten rings), 100
// sent and 100 watched nodes and a manual route of about 1000 cells.
#include <benchmark/benchmark.h>

#include "bot/harvest/harvest_view.hpp"
#include "support/fake_clock.hpp"
#include "support/test_config.hpp"

namespace {

using namespace zelto;

struct Running {
    testing::FakeClock clock{0.0};
    bot::HarvestSettings settings = bot::HarvestSettings::from_config(testing::test_config(
        {{"bot.scan", "polygon"},
         {"manual.points", core::Json::parse("[[440, 440], [770, 440], [770, 728], [440, 728]]")}}));
    bot::ScanPlan plan{settings};
    bot::ScanMemory memory{settings.cell, 1800, clock};
    bot::Remembered sent{2700, clock};
    bot::Remembered watch{1e300, clock};
    bot::Stats stats{0.0};

    Running() {
        plan.next_cell(
            memory,
            [] {
                return MapPos{600, 600};
            },
            [](MapPos) {});
        for (const auto& item : bot::spiral_cells({600, 600}, settings.cell, 10)) {
            memory.mark(item.pos.x, item.pos.y);
            clock.advance(1);
        }
        for (int i = 0; i < 100; ++i) {
            sent.add({10 * i, 100});
            watch.add({10 * i, 900});
        }
    }
    std::shared_ptr<const bot::HarvestView> make() {
        return bot::make_view({plan, memory, sent, watch, stats, std::nullopt}, clock.now());
    }
};

void BM_HarvestViewMake(benchmark::State& state) {
    Running run;
    const auto view = run.make();
    if (view->memory.size() != 441 || view->sent.size() != 100 || view->watch.size() != 100 ||
        view->route.first.size() < 1000)
        state.SkipWithError("the running harvester is not the one meant");
    for (auto _ : state) benchmark::DoNotOptimize(run.make());
}
BENCHMARK(BM_HarvestViewMake)->Unit(benchmark::kMicrosecond);

void BM_HarvestViewTake(benchmark::State& state) {
    Running run;
    bot::ViewBoard board;
    board.publish(run.make());
    for (auto _ : state) benchmark::DoNotOptimize(board.latest());
}
BENCHMARK(BM_HarvestViewTake);

}  // namespace
