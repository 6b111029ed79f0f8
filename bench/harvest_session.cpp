// A whole gathering session on the game world and the fake clock: two rings
// round the city, six gem nodes, five troops, ended by the stop key once every
// cell of the two rings is scanned. Reported per run:
//   cpu_per_sim_s   CPU seconds per simulated second (goal <= 0.10 at the 1 s loop)
//   sim_s_per_cell  simulated seconds per scanned cell
//   floor_s_per_cell  the least the configured waits allow for one arrow-key
//                   cell: the loop's pause, the key hold over one cell, the
//                   settle pause and the consensus reads' gaps (goal: the run
//                   within 1.2 x of it)
#include <benchmark/benchmark.h>

#include <ctime>

#include "bot/harvest/session.hpp"
#include "support/long_run.hpp"
#include "support/session_world.hpp"

namespace {

using namespace zelto;

void BM_HarvestSession(benchmark::State& state) {
    double cpu = 0, sim = 0, cells = 0, floor = 0, sent = 0;
    for (auto _ : state) {
        testing::SessionWorld game(testing::game_config({{"spiral.rings", 2}, {"spiral.rings_max", 2}}));
        game.world.set_troops(0, 5);
        for (const cv::Point2d at : {cv::Point2d{604, 597}, cv::Point2d{612, 596}, cv::Point2d{588, 607},
                                     cv::Point2d{618, 612}, cv::Point2d{583, 590}, cv::Point2d{607, 585}})
            game.world.add_gem(at);
        auto session = game.session();
        game.f12_once([&] {
            const auto h = session->harvester();
            return h && h->stats.cells >= 25;
        });
        const double sim0 = game.run.clock.now();
        const std::clock_t cpu0 = std::clock();
        const auto end = testing::SessionWorld::play(*session);
        cpu += static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        sim += game.run.clock.now() - sim0;
        const auto h = session->harvester();
        if (end.kind != "KillSwitchTriggered" || !h || h->stats.sent < 1) {
            state.SkipWithError(("the run did not gather as meant: " + end.kind + " " + end.text).c_str());
            return;
        }
        cells += h->stats.cells;
        sent += h->stats.sent;
        floor = testing::cell_floor_s(game.run.cfg);
    }
    state.counters["cpu_per_sim_s"] = cpu / sim;
    state.counters["sim_s_per_cell"] = sim / cells;
    state.counters["floor_s_per_cell"] = floor;
    state.counters["cells_vs_floor"] = sim / cells / floor;
    state.counters["cells"] = cells;
    state.counters["sent"] = sent;
}
BENCHMARK(BM_HarvestSession)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
