// The teleport waits for the camera to stop by comparing consecutive frames over
// a 1000 x 600 region; one comparison should stay under 25 ms on one core.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "support/draw_gems.hpp"
#include "vision/shift.hpp"

using namespace zelto;

namespace {

void BM_ImageShift(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat world(1000, 1700, CV_8UC3);
    testing::paint_ground(world, testing::Ground::Grass, 9);
    const cv::Mat a = world(cv::Rect(50, 50, 1600, 900)).clone();
    const cv::Mat b = world(cv::Rect(57, 46, 1600, 900)).clone();
    const cv::Rect roi(300, 150, 1000, 600);
    for (auto _ : state) benchmark::DoNotOptimize(vision::image_shift(a, b, roi));
}
BENCHMARK(BM_ImageShift)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
