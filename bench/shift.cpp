// The teleport waits for the camera to stop by comparing consecutive frames over
// a 1000 x 600 region; one comparison should stay under 25 ms on one core.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "support/draw_gems.hpp"
#include "vision/shift.hpp"

using namespace zelto;

namespace {

struct Frames {
    cv::Mat a, b;
    const cv::Rect roi{300, 150, 1000, 600};
    Frames() {
        cv::Mat world(1000, 1700, CV_8UC3);
        testing::paint_ground(world, testing::Ground::Grass, 9);
        a = world(cv::Rect(50, 50, 1600, 900)).clone();
        b = world(cv::Rect(57, 46, 1600, 900)).clone();
    }
};

void BM_ImageShift(benchmark::State& state) {
    cv::setNumThreads(1);
    const Frames f;
    for (auto _ : state) benchmark::DoNotOptimize(vision::image_shift(f.a, f.b, f.roi));
}
BENCHMARK(BM_ImageShift)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same measurement through cv::phaseCorrelate, for comparison.
void BM_OpenCvPhaseCorrelate(benchmark::State& state) {
    cv::setNumThreads(1);
    const Frames f;
    for (auto _ : state) {
        cv::Mat ga, gb, fa, fb, window;
        cv::cvtColor(f.a(f.roi), ga, cv::COLOR_BGR2GRAY);
        cv::cvtColor(f.b(f.roi), gb, cv::COLOR_BGR2GRAY);
        ga.convertTo(fa, CV_32F);
        gb.convertTo(fb, CV_32F);
        cv::createHanningWindow(window, f.roi.size(), CV_32F);
        double response = 0.0;
        benchmark::DoNotOptimize(cv::phaseCorrelate(fa, fb, window, &response));
    }
}
BENCHMARK(BM_OpenCvPhaseCorrelate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
