// The main window offscreen: a language rebuild with a full 400-line feed, and
// one refresh onto a full feed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <optional>

#include "offscreen_app.hpp"
#include "ui/panel/panel_fixture.hpp"

namespace {

void BM_LanguageRebuildWithFullFeed(benchmark::State& state) {
    zelto::bench::offscreen_app();
    zelto::testing::PanelWorld world;
    for (int i = 0; i < 400; ++i)
        world.source.events.emplace_back("10:00:00", "info", "Asker gonderildi (512, 733) satir " + std::to_string(i));
    auto panel = world.panel(zelto::testing::test_config(), {true, std::string("en"), true});
    panel->show();
    // Let the first refresh take the events into the feed.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150) QApplication::processEvents();
    for (auto _ : state) {
        panel->rebuild();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LanguageRebuildWithFullFeed)->Unit(benchmark::kMillisecond);

// The minimap's payload of one refresh: 0 none, 1 a 12-ring spiral, 2 a
// 2,000-cell area route; the camera moves each time, so it is drawn anew.
std::optional<zelto::ui::MapData> bench_map(int kind, int n) {
    if (kind == 0) return std::nullopt;
    zelto::ui::MapData m({600, 600}, {10, 9}, 12, 12, 1800.0);
    m.camera = zelto::MapPos{600 + 10 * (n % 20), 600};
    if (kind == 1) {
        for (int i = -12; i <= 12; ++i)
            for (int j = -12; j <= 12; ++j) m.scanned.push_back({600 + 10 * i, 600 + 9 * j, (i + j + 24) * 30.0});
        return m;
    }
    std::vector<zelto::MapPos> route;
    for (int k = 0; k < 2000; ++k) route.push_back({200 + 10 * (k % 50), 200 + 9 * (k / 50)});
    for (int k = 0; k < 300; ++k) m.scanned.push_back({route[k].x, route[k].y, k * 4.0});
    m.upcoming.assign(route.begin() + 300, route.begin() + 330);
    m.area = {{195, 195}, {700, 195}, {700, 560}, {195, 560}};
    m.camera = route[300 + n % 30];
    m.route = std::move(route);
    return m;
}

// One refresh: ten new events onto a full feed, every counter and row changing,
// the minimap drawn anew (none, a 12-ring spiral, a 2,000-cell route), the
// posted layout and paint work done.
void BM_TickOntoFullFeed(benchmark::State& state) {
    zelto::bench::offscreen_app();
    zelto::testing::PanelWorld world;
    auto panel = world.panel(zelto::testing::test_config(), {true, std::string("en"), true});
    panel->show();
    std::vector<zelto::ui::Event> full;
    for (int i = 0; i < 400; ++i) full.emplace_back("10:00:00", "info", "Hucre tarandi satir " + std::to_string(i));
    panel->write_feed(full);
    QApplication::processEvents();
    zelto::ui::Snapshot snap;
    snap.running = true;
    snap.rings_max = 12;
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (int i = 0; i < 10; ++i)
            world.source.events.emplace_back("10:00:01", "success", "Asker gonderildi " + std::to_string(n));
        snap.uptime_s = n;
        snap.stats.clear();
        for (const auto& [name, value] : {std::pair<const char*, int>{"sent", n},
                                          {"cells", 3 * n},
                                          {"cells_skipped", n % 5},
                                          {"seen_bos", 2 * n},
                                          {"errors", n % 3}})
            snap.stats[name] = value;
        snap.watching = n % 4;
        snap.camera = zelto::MapPos{n % 1200, 733};
        snap.ring = n % 12;
        snap.map = bench_map(static_cast<int>(state.range(0)), n);
        world.source.snapshots.clear();
        world.source.snapshots.push_back(snap);
        panel->tick();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TickOntoFullFeed)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
