// The area editor redraws the cover and the route of the drawn area while the
// user types, so both must come well within a frame even for the whole map.
#include <benchmark/benchmark.h>

#include "bot/plan/area_route.hpp"

using namespace zelto;
using namespace zelto::bot;

namespace {

const std::vector<Point> kWholeMap{{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}};

// A jagged outline over most of the map: many rows of crossings and many jumps.
std::vector<Point> comb() {
    std::vector<Point> pts{{0, 0}, {1200, 0}};
    for (int k = 0; k < 12; ++k) {
        const double x = 1200 - k * 100;
        pts.push_back({x, 1200});
        pts.push_back({x - 50, 100});
    }
    pts.push_back({0, 1200});
    return pts;
}

void BM_WholeMapCoverAndRoute(benchmark::State& state) {
    const Point city{double(state.range(0)), double(state.range(1))};
    for (auto _ : state) {
        auto cover = polygon_cells(kWholeMap, city, {10, 9}, 0.3, 5);
        auto route = polygon_route(kWholeMap, city, {10, 9}, 0.3, 5, 0.3, 3);
        benchmark::DoNotOptimize(cover);
        benchmark::DoNotOptimize(route);
    }
    state.SetLabel("cover + route");
}
BENCHMARK(BM_WholeMapCoverAndRoute)->Args({600, 600})->Args({0, 0})->Unit(benchmark::kMillisecond);

void BM_CombRoute(benchmark::State& state) {
    const auto pts = comb();
    for (auto _ : state) {
        auto route = polygon_route(pts, {600, 600}, {10, 9}, 0.3, 5, 0.3, 3);
        benchmark::DoNotOptimize(route);
    }
}
BENCHMARK(BM_CombRoute)->Unit(benchmark::kMillisecond);

void BM_UpcomingCells(benchmark::State& state) {
    const auto route = polygon_route(kWholeMap, {600, 600}, {10, 9}, 0.3, 5, 0.3, 3);
    std::vector<ScanEntry> scanned;
    for (std::size_t k = 0; k < route.size(); k += 3)
        scanned.push_back({double(route[k].pos.x), double(route[k].pos.y), double(k)});
    for (auto _ : state) {
        auto next = upcoming_cells(route, 100, scanned, {10, 9}, 30);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_UpcomingCells)->Unit(benchmark::kMillisecond);

}  // namespace
