#pragma once
// A benchmark program runs long, by hand, for its figures, or short, as a test
// (ZELTO_BENCH_SHORT set, label bench): a short run measures each benchmark
// once for a moment and keeps every check the long run makes, so a program
// that no longer works or no longer agrees with its comparison fails there.
//
//   BENCHMARK(BM_x)->Repetitions(bench::repetitions(5))->MinTime(bench::min_time(2.0));
#include <cstdlib>
#include <string_view>

namespace zelto::bench {

// Read once: the benchmarks register before main.
inline bool short_run() {
    static const bool on = [] {
        const char* v = std::getenv("ZELTO_BENCH_SHORT");
        return v && *v && std::string_view(v) != "0";
    }();
    return on;
}

// The repetitions a long run makes; one in a short run.
inline int repetitions(int n) { return short_run() ? 1 : n; }

// The least time a long run measures each benchmark for, in seconds.
inline double min_time(double seconds) { return short_run() ? 0.01 : seconds; }

}  // namespace zelto::bench
