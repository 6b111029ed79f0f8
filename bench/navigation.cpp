// The camera moves' per-frame work on one core, on frames already grabbed:
// the band watch's look at a frame without the band (it runs inside every key
// hold, so its cost lengthens the hold), the magnifier search, and the dialog
// state of an open teleport dialog (polled every 0.1 s while waiting).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "bot/nav/nav_fixture.hpp"

namespace {

using namespace zelto;

testing::NavGame& game() {
    static testing::NavGame* g = [] {
        cv::setNumThreads(1);
        return new testing::NavGame();
    }();
    return *g;
}

void BM_WatchFrameWithoutBand(benchmark::State& state) {
    auto nav = game().navigator(false);
    const cv::Mat frame = game().frame();
    for (auto _ : state) nav->watch_frame(frame);
    if (nav->watch.hits() != 0) state.SkipWithError("a band was seen");
}
BENCHMARK(BM_WatchFrameWithoutBand)->Unit(benchmark::kMicrosecond);

void BM_FindMagnifier(benchmark::State& state) {
    auto tp = game().teleporter();
    const cv::Mat frame = game().frame();
    if (!tp->dialog().find_magnifier(frame, nullptr)) state.SkipWithError("no magnifier");
    for (auto _ : state) benchmark::DoNotOptimize(tp->dialog().find_magnifier(frame, nullptr));
}
BENCHMARK(BM_FindMagnifier)->Unit(benchmark::kMicrosecond);

void BM_DialogOpen(benchmark::State& state) {
    // The built-in templates over the game's own dialog.
    auto tp = bot::Teleporter::from_config(*game().ctx);
    testing::Scene scene;
    scene.add(testing::teleport_dialog({}));
    const cv::Mat frame = testing::reference_frame(scene);
    if (!tp->dialog().dialog(frame).visible) state.SkipWithError("no dialog");
    for (auto _ : state) benchmark::DoNotOptimize(tp->dialog().dialog(frame));
}
BENCHMARK(BM_DialogOpen)->Unit(benchmark::kMillisecond);

}  // namespace
