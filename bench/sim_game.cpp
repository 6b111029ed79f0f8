// The game world's frames on one core: a map frame at a new camera position with
// six gem nodes (goal: under 15 ms median), and an unchanged world, which serves
// its last frame (goal: under 1 ms); both layouts.
#include <benchmark/benchmark.h>

#include "short_run.hpp"

#include <opencv2/core.hpp>

#include "support/fake_clock.hpp"
#include "support/game_world.hpp"
#include "support/test_config.hpp"

namespace {

using namespace zelto;
using testing::GameWorld;

const core::Config& cfg() {
    static const core::Config c = [] {
        cv::setNumThreads(1);
        return testing::test_config();
    }();
    return c;
}

void six_nodes(GameWorld& world) {
    for (int k = 0; k < 6; ++k) world.add_gem({594.0 + 2.5 * k, 596.0 + 1.5 * (k % 3)});
}

void moving_camera(benchmark::State& state, testing::SceneLayout layout) {
    testing::FakeClock clock;
    GameWorld world(clock, cfg(), layout);
    six_nodes(world);
    double x = 560;
    for (auto _ : state) {
        world.set_camera({x, 600});
        x += 0.37;  // a new position every frame, never a whole pixel step
        benchmark::DoNotOptimize(world.frame().data);
    }
}

void unchanged_world(benchmark::State& state, testing::SceneLayout layout) {
    testing::FakeClock clock;
    GameWorld world(clock, cfg(), layout);
    six_nodes(world);
    world.frame();
    for (auto _ : state) {
        clock.advance(0.1);
        benchmark::DoNotOptimize(world.frame().data);
    }
}

void new_camera_normal(benchmark::State& s) { moving_camera(s, testing::SceneLayout::normal); }
void new_camera_small(benchmark::State& s) { moving_camera(s, testing::SceneLayout::small); }
void unchanged_normal(benchmark::State& s) { unchanged_world(s, testing::SceneLayout::normal); }
void unchanged_small(benchmark::State& s) { unchanged_world(s, testing::SceneLayout::small); }

}  // namespace

BENCHMARK(new_camera_normal)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(new_camera_small)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(unchanged_normal)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(unchanged_small)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);
