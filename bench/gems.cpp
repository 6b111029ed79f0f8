// Gem detection runs on every map frame the harvest scans: a map with six
// nodes (free, taken, marches, a red roof) should be judged well under 10 ms on
// one core.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include "short_run.hpp"

#include "support/draw_gems.hpp"
#include "support/test_config.hpp"
#include "vision/gems.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// cv::Mat takes rows before columns, so (900, 1600) is a frame 1600 wide and 900 high, while the
// node positions are x, y. Its pixels start undefined, so the ground must be painted before the
// nodes are drawn on it.
cv::Mat six_node_map() {
    cv::Mat frame(900, 1600, CV_8UC3);
    paint_ground(frame, Ground::Grass, 3);
    draw_gem_node(frame, {560, 250}, GemDrawStatus::Free);
    draw_gem_node(frame, {860, 250}, GemDrawStatus::Taken);
    draw_gem_node(frame, {1160, 290}, GemDrawStatus::MarchBlue);
    draw_gem_node(frame, {560, 560}, GemDrawStatus::MarchWhite);
    draw_gem_node(frame, {860, 580}, GemDrawStatus::Free);
    draw_gem_node(frame, {1160, 560}, GemDrawStatus::NotGemDull);
    return frame;
}

void BM_GemDetectorDetect(benchmark::State& state) {
    // The thread count is a setting of the whole process: 1 makes OpenCV run its parallel loops on
    // the calling thread, so the time is that of one core.
    cv::setNumThreads(1);
    const auto detector = vision::GemDetector::from_config(test_config());
    const cv::Mat frame = six_node_map();
    size_t nodes = 0;
    for (auto _ : state) {
        auto found = detector.detect(frame);
        nodes = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::to_string(nodes) + " nodes");
}
BENCHMARK(BM_GemDetectorDetect)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

// A map without any red: only the mask and the blob search run.
void BM_GemDetectorEmptyMap(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto detector = vision::GemDetector::from_config(test_config());
    cv::Mat frame(900, 1600, CV_8UC3);
    paint_ground(frame, Ground::Grass, 4);
    for (auto _ : state) benchmark::DoNotOptimize(detector.detect(frame));
}
BENCHMARK(BM_GemDetectorEmptyMap)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

// The red mask of a whole map frame: the one-pass mask against converting the
// frame to HSV and testing the range, which must give the same mask.
cv::Mat red_mask_by_conversion(const cv::Mat& frame, const vision::GemDetector& detector) {
    // For 8-bit frames OpenCV stores hue as degrees / 2 to fit a byte: a red of 350 degrees
    // becomes 175. The range from detector.red() is tested against these halved values.
    cv::Mat hsv;
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
    return vision::hsv_range_mask(hsv, detector.red());
}

void BM_RedMaskOnePass(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto detector = vision::GemDetector::from_config(test_config());
    const cv::Mat frame = six_node_map();
    const cv::Mat one_pass = vision::hsv_mask(frame, detector.red());
    const cv::Mat converted = red_mask_by_conversion(frame, detector);
    // Comparing matrices of different sizes throws in OpenCV, so the sizes are tested first and a
    // mismatch is reported as -1. Otherwise each differing pixel counts once, so 3 changed pixels
    // give 3. Either result is non-zero and fails the check below.
    const int differing = one_pass.size() == converted.size() ? cv::countNonZero(one_pass != converted) : -1;
    state.counters["differing_pixels"] = differing;
    // After SkipWithError the timing loop makes no passes, so a wrong mask yields an error and not
    // a time.
    if (differing != 0) state.SkipWithError("the one-pass mask differs from cvtColor and the range test");
    for (auto _ : state) benchmark::DoNotOptimize(vision::hsv_mask(frame, detector.red()));
}
BENCHMARK(BM_RedMaskOnePass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

void BM_RedMaskConvertThenRange(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto detector = vision::GemDetector::from_config(test_config());
    const cv::Mat frame = six_node_map();
    for (auto _ : state) benchmark::DoNotOptimize(red_mask_by_conversion(frame, detector));
}
BENCHMARK(BM_RedMaskConvertThenRange)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

}  // namespace

namespace {

// The parts of one node's judgement: the march check and the template searches.
struct OneNode {
    cv::Mat frame = cv::Mat(900, 1600, CV_8UC3);
    vision::Blob blob;
    OneNode() {
        paint_ground(frame, Ground::Grass, 5);
        const DrawnNode node = draw_gem_node(frame, {800, 450}, GemDrawStatus::Free);
        // The blob is made from the drawn box and a fixed 2000, not by the detector, so the
        // benchmarks using it leave the blob search out of their times.
        blob = {node.box.x, node.box.y, node.box.width, node.box.height, 2000};
    }
};

void BM_MarchIncoming(benchmark::State& state) {
    cv::setNumThreads(1);
    const OneNode n;
    const auto march = vision::MarchDetector::from_config(test_config());
    for (auto _ : state) benchmark::DoNotOptimize(march.incoming(n.frame, n.blob));
}
BENCHMARK(BM_MarchIncoming)->Unit(benchmark::kMicrosecond);

void BM_GemTemplates(benchmark::State& state) {
    cv::setNumThreads(1);
    const OneNode n;
    const auto detector = vision::GemDetector::from_config(test_config());
    // 20 pixels are added on every side, so the size grows by 40: a blob at x 780 and 40 wide
    // gives 760 to 840. The cut must lie inside the frame or OpenCV throws; a node in mid-frame
    // leaves room for it.
    const cv::Rect gem(n.blob.x - 20, n.blob.y - 20, n.blob.w + 40, n.blob.h + 40);
    // Starts 60 above the blob and ends h / 2 + 20 below its top: with h 40 that is 100 rows, from
    // y - 60 to y + 40.
    const cv::Rect pick(n.blob.x - 20, n.blob.y - 60, n.blob.w + 40, n.blob.h / 2 + 80);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vision::best_match(n.frame(gem), detector.gem_templates()));
        // The lone pickaxe goes in as a span of one over the detector's own object, so the same
        // search serves both. The time is the sum of the two searches.
        benchmark::DoNotOptimize(vision::best_match(n.frame(pick), std::span(&detector.pickaxe(), 1)));
    }
}
BENCHMARK(BM_GemTemplates)->Unit(benchmark::kMicrosecond);

}  // namespace
