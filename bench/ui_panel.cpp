// The main window offscreen: a language rebuild with a full 400-line feed, and
// one refresh onto a full feed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "ui/panel_fixture.hpp"
#include "ui/theme.hpp"

namespace {

QApplication& qt() {
    static int argc = 1;
    static char name[] = "bench_panel_rebuild";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        zelto::ui::apply_dark(*a);
        return a;
    }();
    return *app;
}

void BM_LanguageRebuildWithFullFeed(benchmark::State& state) {
    qt();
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

// One refresh: ten new events onto a full feed, every counter and row changing,
// the posted layout and paint work done.
void BM_TickOntoFullFeed(benchmark::State& state) {
    qt();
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
        world.source.snapshots.clear();
        world.source.snapshots.push_back(snap);
        panel->tick();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TickOntoFullFeed)->Unit(benchmark::kMillisecond);

}  // namespace
