// The teleport waits for the camera to stop by comparing consecutive frames over
// a 1000 x 600 region; one comparison should stay under 25 ms on one core.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include "short_run.hpp"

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

// The same measurement through cv::phaseCorrelate, for comparison.
cv::Point2d opencv_shift(const Frames& f) {
    cv::Mat ga, gb, fa, fb, window;
    cv::cvtColor(f.a(f.roi), ga, cv::COLOR_BGR2GRAY);
    cv::cvtColor(f.b(f.roi), gb, cv::COLOR_BGR2GRAY);
    ga.convertTo(fa, CV_32F);
    gb.convertTo(fb, CV_32F);
    cv::createHanningWindow(window, f.roi.size(), CV_32F);
    double response = 0.0;
    return cv::phaseCorrelate(fa, fb, window, &response);
}

// Both must find the frames' shift, (-7, 4), and agree within a tenth of a pixel.
void BM_ImageShift(benchmark::State& state) {
    cv::setNumThreads(1);
    const Frames f;
    const cv::Point2d ours = vision::image_shift(f.a, f.b, f.roi).delta, theirs = opencv_shift(f);
    const double apart = cv::norm(ours - theirs), off = cv::norm(ours - cv::Point2d(-7, 4));
    state.counters["shift_diff_px"] = apart;
    state.counters["shift_error_px"] = off;
    if (!(apart <= 0.1 && off <= 0.5)) state.SkipWithError("the shift disagrees with cv::phaseCorrelate or the frames");
    for (auto _ : state) benchmark::DoNotOptimize(vision::image_shift(f.a, f.b, f.roi));
}
BENCHMARK(BM_ImageShift)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

void BM_OpenCvPhaseCorrelate(benchmark::State& state) {
    cv::setNumThreads(1);
    const Frames f;
    for (auto _ : state) benchmark::DoNotOptimize(opencv_shift(f));
}
BENCHMARK(BM_OpenCvPhaseCorrelate)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

}  // namespace
