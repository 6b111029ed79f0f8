// Grabbing a 1600 x 900 client area on X11 into an owned frame, by both
// capture paths, which must grab the same pixels. Target: MIT-SHM under 10 ms
// median.
//
// Needs an X display; without one every benchmark is skipped. To run it on a
// private Xvfb desktop:
//   tests/platform/x11_desktop start /tmp/zd
//   tests/platform/x11_desktop run /tmp/zd build/bench/bench_x11_capture
//   tests/platform/x11_desktop stop /tmp/zd
#include <benchmark/benchmark.h>

#include "short_run.hpp"

#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/x11/capture.hpp"
#include "platform/x11/monitors.hpp"

namespace {

using namespace zelto;
using namespace zelto::platform;

void grab_client_area(benchmark::State& state, CaptureKind kind) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X display (DISPLAY is unset): run it under Xvfb, see the file's head");
        return;
    }
    try {
        auto monitors = x11::X11Monitors(x11::shared_connection()).list();
        const MonitorInfo& m = monitors.at(0);
        if (m.area.width() < 1600 || m.area.height() < 900) {
            state.SkipWithError("the first monitor is smaller than 1600 x 900");
            return;
        }
        x11::X11Capture capture;
        const Box client{m.area.left + 100, m.area.top + 60, m.area.left + 1700, m.area.top + 960};
        if (kind == CaptureKind::first) {
            // The fast path must give the fallback's pixels.
            const auto shm = capture.open(CaptureKind::first, m)->grab(client);
            const auto plain = capture.open(CaptureKind::fallback, m)->grab(client);
            const bool same =
                shm && plain && shm->width == plain->width && shm->height == plain->height && shm->bgr == plain->bgr;
            state.counters["paths_agree"] = same ? 1 : 0;
            if (!same) {
                state.SkipWithError("MIT-SHM and XGetImage grabbed different pixels");
                return;
            }
        }
        auto session = capture.open(kind, m);
        for (auto _ : state) {
            auto frame = session->grab(client);
            if (!frame) {
                state.SkipWithError("the capture gave no frame");
                break;
            }
            benchmark::DoNotOptimize(frame->bgr.data());
        }
        session->close();
        state.SetLabel(capture.backend_name(kind));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_XShmGrab1600x900(benchmark::State& state) { grab_client_area(state, CaptureKind::first); }
void BM_XGetImageGrab1600x900(benchmark::State& state) { grab_client_area(state, CaptureKind::fallback); }

BENCHMARK(BM_XShmGrab1600x900)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly();
BENCHMARK(BM_XGetImageGrab1600x900)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(3))
    ->ReportAggregatesOnly();

}  // namespace
