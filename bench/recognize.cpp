// The screen recogniser's fast path, the bot's hottest path, on one core: the
// searches sharing each reduced frame's spectrum against the same searches done
// by cv::matchTemplate one template at a time. Every score of the two must agree
// within 1e-4; the first benchmark reports the largest difference it saw. Also
// the network-lost check that every grab of a guarded step makes, both ways,
// which must answer alike on every frame.
#include <benchmark/benchmark.h>

#include "short_run.hpp"

#include <cmath>

#include <opencv2/core.hpp>

#include "support/screen_scenes.hpp"
#include "vision/screens.hpp"

namespace {

using namespace zelto;
using namespace zelto::testing;

struct Fixture {
    vision::ScreenRecognizer shared = vision::ScreenRecognizer::from_config(builtin_config(), "tr");
    vision::ScreenRecognizer single = vision::ScreenRecognizer::from_config(builtin_config(), "tr");
    std::vector<cv::Mat> frames;

    Fixture() {
        cv::setNumThreads(1);
        single.share_spectra(false);
        for (const auto& c : screen_cases()) {
            Scene s = scene_of(c, "tr");
            s.camera = {512.0, 700.0};
            frames.push_back(reference_frame(s));
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The largest difference between the two searches' scores over every template of every frame.
double largest_difference() {
    double worst = 0.0;
    auto& f = fixture();
    for (const cv::Mat& frame : f.frames) {
        const auto a = f.shared.recognize(frame), b = f.single.recognize(frame);
        if (a.name != b.name) return INFINITY;
        for (const auto& [name, score] : a.evidence) worst = std::max(worst, std::abs(score - b.evidence.at(name)));
    }
    return worst;
}

void recognize_shared_spectra(benchmark::State& state) {
    auto& f = fixture();
    const double diff = largest_difference();
    if (!(diff <= 1e-4)) state.SkipWithError("scores differ from cv::matchTemplate by more than 1e-4");
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.shared.recognize(f.frames[i++ % f.frames.size()]));
    state.counters["max_score_diff"] = diff;
}

void recognize_match_template(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.single.recognize(f.frames[i++ % f.frames.size()]));
}

void network_lost(benchmark::State& state, bool shared) {
    auto& f = fixture();
    if (shared) {
        int disagree = 0;
        for (const cv::Mat& frame : f.frames) disagree += f.shared.network_lost(frame) != f.single.network_lost(frame);
        state.counters["network_lost_disagree"] = disagree;
        if (disagree != 0) state.SkipWithError("the network-lost check differs from cv::matchTemplate's");
    }
    const auto& r = shared ? f.shared : f.single;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(r.network_lost(f.frames[i++ % f.frames.size()]));
}
void network_lost_shared_spectra(benchmark::State& state) { network_lost(state, true); }
void network_lost_match_template(benchmark::State& state) { network_lost(state, false); }

}  // namespace

BENCHMARK(network_lost_shared_spectra)->Unit(benchmark::kMicrosecond)->MinTime(zelto::bench::min_time(1.0));
BENCHMARK(network_lost_match_template)->Unit(benchmark::kMicrosecond)->MinTime(zelto::bench::min_time(1.0));
BENCHMARK(recognize_shared_spectra)->Unit(benchmark::kMillisecond)->MinTime(zelto::bench::min_time(2.0));
BENCHMARK(recognize_match_template)->Unit(benchmark::kMillisecond)->MinTime(zelto::bench::min_time(2.0));
