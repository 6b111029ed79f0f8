// The live source's two panel-thread costs: pumping a queue of log records
// through the rule table (half of them "TIK (" click lines that no rule takes,
// so they try every row), and a snapshot in area mode with a route over the
// whole map and 2,000 scan marks.
#include <future>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/logger.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/fake_clock.hpp"
#include "support/test_config.hpp"
#include "ui/sources/live.hpp"

namespace {

using namespace zelto;

core::Config bench_config() {
    return testing::test_config({{"safety.corner_brake", false}, {"safety.require_admin", false}});
}

// Hands out whatever view the benchmark stored in v. It stays null until BM_SnapshotWholeMapRoute
// sets it.
struct Hold final : ui::HarvestHold {
    std::shared_ptr<const bot::HarvestView> v;
    std::shared_ptr<const bot::HarvestView> view() const override { return v; }
    void pause() override {}
};

// A session that does no work but stays running: run() blocks until the shared future is ready.
// close() does nothing, so only the promise in Source can end the wait.
struct Blocked final : ui::LiveSession {
    std::shared_ptr<ui::HarvestHold> h;
    std::shared_future<void> go;
    void run() override { go.wait(); }
    void close() override {}
    std::string mode() const override { return "topla"; }
    std::shared_ptr<ui::HarvestHold> harvester() const override { return h; }
};

// Owns a BotSource and what it refers to. Members are destroyed in reverse order, so source goes
// first, while os, clock and hold still exist; keep it declared last.
struct Source {
    platform::sim::SimPlatform os;
    testing::FakeClock clock;
    std::promise<void> release;
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();
    std::unique_ptr<ui::BotSource> source;

    Source() {
        ui::LiveOptions options;
        // get_future() may be called only once on a promise, so the future is shared here and
        // copied into each session made.
        std::shared_future<void> go = release.get_future().share();
        options.make_session = [this, go](const ui::SessionArgs&) {
            auto s = std::make_shared<Blocked>();
            s->h = hold;
            s->go = go;
            return s;
        };
        options.load_config = bench_config;
        options.root = std::filesystem::temp_directory_path();
        options.clock = &clock;
        source = std::make_unique<ui::BotSource>(os, std::move(options));
    }
    // The order matters: the promise is fulfilled first so that a session blocked in run() can
    // return. Closing first could wait on a run that nothing would end.
    ~Source() {
        release.set_value();
        source->close();
    }
};

// Each pass queues 1,000 records, 500 from each logger, and times only pump_logs(). Source is
// built before anything is logged, so that it is there to receive the records.
void BM_PumpThousandRecords(benchmark::State& state) {
    Source s;
    core::Logger& root = core::root_logger();
    // The root logger is shared by the whole process, so its level is put back at the end. Info
    // lets the records below through.
    const core::Level before = root.level();
    root.set_level(core::Level::Info);
    core::Logger& input = core::get_logger("input");
    core::Logger& harvest = core::get_logger("harvest");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 500; ++i) {
            input.info("TIK (812, 455) | neden: node ac");
            harvest.info("Hucre (" + std::to_string(600 + i % 40) + ", 609): 1 bos, 0 dolu/gelen");
        }
        state.ResumeTiming();
        s.source->pump_logs();
        state.PauseTiming();
        // Empties the events the pump produced, untimed, so that they do not pile up from pass to
        // pass.
        s.source->drain_events();
        state.ResumeTiming();
    }
    root.set_level(before);
}
BENCHMARK(BM_PumpThousandRecords)->Unit(benchmark::kMillisecond);

void BM_SnapshotWholeMapRoute(benchmark::State& state) {
    Source s;
    bot::HarvestView v;
    v.now = s.clock.now();  // published just now: the marks' ages are as given
    v.anchor = MapPos{600, 600};
    v.rings = 12;
    v.rings_max = 12;
    v.cell = {10, 9};
    v.polygon = true;
    v.points = {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}};
    v.memory_ttl_s = 1800;
    // Marks lie 120 to a row: i = 125 gives (55, 13). The third value runs from 0 to 1999, past
    // the 1800 of memory_ttl_s.
    for (int i = 0; i < 2000; ++i) v.memory.push_back({5.0 + 10 * (i % 120), 4.0 + 9 * (i / 120), 1.0 * i});
    // 133 rows of 120 cells make a route of 15,960 entries.
    for (int j = -66; j <= 66; ++j)
        for (int i = -60; i <= 59; ++i) v.route.first.push_back({i, j});
    v.route.second.assign(v.route.first.begin(), v.route.first.begin() + 30);
    v.progress = bot::RouteProgress{1, static_cast<int>(v.route.first.size())};
    // The view is stored before start(), so the session never offers a half-filled or changing
    // one.
    s.hold->v = std::make_shared<const bot::HarvestView>(std::move(v));
    s.source->start(ui::Settings{});
    while (!s.source->snapshot().map) std::this_thread::yield();  // the run has made its session
    for (auto _ : state) benchmark::DoNotOptimize(s.source->snapshot());
}
BENCHMARK(BM_SnapshotWholeMapRoute)->Unit(benchmark::kMillisecond);

}  // namespace
