// A language rebuild of the main window with a full 400-line feed, offscreen.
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

}  // namespace
