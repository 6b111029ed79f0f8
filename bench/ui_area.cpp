// The minimap runs four times a second and the area editor checks the area
// after every pause in typing: an unchanged payload must cost almost nothing, a
// redraw well under a frame, and one check of a whole-map area well within the
// editor's 200 ms pause.
#include <benchmark/benchmark.h>

#include <QImage>

#include "bot/plan/polygon.hpp"
#include "offscreen_app.hpp"
#include "support/test_config.hpp"
#include "ui/area/area_radar.hpp"
#include "ui/area/minimap.hpp"
#include "ui/area/polygon_view.hpp"

using namespace zelto;
using namespace zelto::ui;

namespace {

// A whole map scanned: about 16,000 cells.
MapData whole_map() {
    MapData m({600, 600}, {10, 9}, 10, 10, 1800.0);
    for (int x = 0; x <= 1200; x += 10)
        for (int y = 0; y <= 1200; y += 9) m.scanned.push_back({x, y, (x + y) % 1800 * 1.0});
    m.camera = MapPos{600, 600};
    return m;
}

MapData route_map() {
    MapData m = whole_map();
    m.route = std::vector<MapPos>{};
    for (int i = -60; i <= 60; ++i)
        for (int j = -66; j <= 66; ++j) m.route->push_back({i, j});
    for (int k = 0; k < 30; ++k) m.upcoming.push_back({k % 13 - 6, 12 - k / 3});
    m.area = {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}};
    return m;
}

void BM_UnchangedPayloadKey(benchmark::State& state) {
    const std::optional<MapData> m = whole_map();
    const auto shown = change_key(m);
    for (auto _ : state) {
        const bool same = change_key(m) == shown;
        benchmark::DoNotOptimize(same);
    }
    state.SetLabel(std::to_string(m->scanned.size()) + " scanned");
}
BENCHMARK(BM_UnchangedPayloadKey)->Unit(benchmark::kMicrosecond);

void BM_RouteRedrawR12(benchmark::State& state) {
    bench::offscreen_app();
    const MapData m = route_map();
    for (auto _ : state) {
        const DrawList items = route_items(m, 190, 1.0, {4, 12});
        QImage image = render_items(items, 190, SURFACE);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RouteRedrawR12)->Unit(benchmark::kMillisecond);

// What one check of the editor computes and draws: problems, cover, round time,
// the radar's items and their picture.
void BM_WholeMapAreaCheck(benchmark::State& state) {
    bench::offscreen_app();
    const auto cfg = testing::test_config();
    std::vector<MapPos> corners;
    for (int k = 0; k < 10; ++k) corners.push_back({k * 120, k % 2 ? 0 : 5});
    corners.push_back({1200, 0});
    for (int k = 9; k >= 1; --k) corners.push_back({k * 120 + 60, k % 2 ? 1200 : 1195});
    for (auto _ : state) {
        std::vector<bot::Point> exact;
        for (const auto& p : corners) exact.push_back({double(p.x), double(p.y)});
        const auto problems = bot::polygon_problems(exact);
        const auto cells = area_cells(cfg, corners, MapPos{600, 600});
        const double minutes = tour_minutes(cfg, cells.size());
        benchmark::DoNotOptimize(tour_too_long(cfg, minutes));
        const DrawList items = radar_items(corners, MapPos{600, 600}, cells, {10, 9}, problems.empty(), {}, 440, 1.0);
        QImage image = render_items(items, 440, OUTSIDE);
        benchmark::DoNotOptimize(image);
        state.SetLabel(std::to_string(corners.size()) + " corners, " + std::to_string(cells.size()) + " cells");
    }
}
BENCHMARK(BM_WholeMapAreaCheck)->Unit(benchmark::kMillisecond);

}  // namespace
