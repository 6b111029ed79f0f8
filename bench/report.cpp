// The problem report is made while the user waits, and the history view loads
// the whole history when it opens. These measure a full report (a 3 MB log
// tail, a 500-line history and three 1600 x 900 screenshots, one over the cap)
// and a 500-line history load.
#include <benchmark/benchmark.h>

#include "short_run.hpp"

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "bot/record/history.hpp"
#include "bot/record/report.hpp"
#include "core/logger.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/screen_scenes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "vision/imageio.hpp"

namespace zelto::bot {
namespace {

namespace fs = std::filesystem;
using core::Json;

// A program folder with its logs: the log and its rotation, the history, the
// user settings and three error screenshots.
class ReportBench {
public:
    // Builds the folder that both benchmarks read, in an order that matters: the files come first,
    // then two trial reports measure them, and only then is the final config stored in cfg_. None
    // of this is timed, since the object is made before the benchmark loops start.
    ReportBench() {
        std::string log;
        // The text grows until it passes 3.2 million bytes. The first 1,000,000 become the rotated
        // log and the rest, about 2.2 million, the current one. The cut counts bytes, so it may
        // fall inside a line.
        for (int i = 0; log.size() < 3200000; ++i)
            log += fmt::format(
                "2026-03-14 15:{:02}:{:02} | INFO    | harvest    | Hucre ({}, {}) tarandi: {} bos, "
                "{} dolu | {} hucre ({} atlandi), {}.{} dk\n",
                i / 60 % 60, i % 60, 500 + i % 97, 600 - i % 89, i % 5, i % 7, i, i % 13, i / 100, i % 10);
        dir_.write("logs/bot.log.1", log.substr(0, 1000000));
        dir_.write("logs/bot.log", log.substr(1000000));
        std::string history;
        for (int i = 0; i < 500; ++i) history += history::line(record(i)) + "\n";
        dir_.write("logs/oturum_gecmisi.jsonl", history);
        dir_.write("program/user_settings.json", "{\r\n  \"bot\": {\r\n    \"mode\": \"topla\"\r\n  }\r\n}\r\n");
        const auto& cases = testing::screen_cases();
        // Modification times step from 30 to 28 seconds ago, so shot_2 is the newest and the age
        // order is the same on each run.
        for (int i = 0; i < 3; ++i) {
            cv::Mat frame = testing::reference_frame(testing::scene_of(cases[static_cast<size_t>(i)], "tr"));
            // Real screenshots are textured; the rendered scenes are flat.
            cv::Mat grain(frame.size(), frame.type());
            // Noise hardly compresses as PNG, so the three files come out large and close in size,
            // which the average taken below relies on.
            cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(12));
            frame += grain;
            const fs::path path = vision::write_image(dir_ / fmt::format("logs/hatalar/shot_{}.png", i), frame);
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(30 - i));
        }
        sim_.facts().desktop = dir_ / "Desktop";
        // The cap half a screenshot below the whole archive: one is dropped.
        const auto whole = report::build(sim_, facts_, root(), config(1000.0), dir_ / "olcum");
        // Three screenshots separate the two archives, so a third of the difference is their
        // average size. With a 1 MB base and 4 MB shots the whole is 13 MB and the cap 11 MB: two
        // shots (9 MB) fit, three do not.
        const double shot = static_cast<double>(whole.size - base_size()) / 3.0;
        cfg_.emplace(config((static_cast<double>(whole.size) - 0.5 * shot) / 1048576.0));
    }

    // Every path set here lies in the temporary folder, so the reports and the history load use
    // the generated files. Only max_mb differs between calls: 1000 to fit everything, 0 for no
    // screenshots, then the computed cap.
    core::Config config(double max_mb) const {
        auto data = testing::default_config_json();
        testing::set_dotted(data, "logging.file", (dir_ / "logs" / "bot.log").string());
        testing::set_dotted(data, "logging.error_dir", (dir_ / "logs" / "hatalar").string());
        testing::set_dotted(data, "history.file", (dir_ / "logs" / "oturum_gecmisi.jsonl").string());
        testing::set_dotted(data, "report.max_mb", max_mb);
        return core::Config(std::move(data), "config.json");
    }
    fs::path root() const { return dir_ / "program"; }

    // Needs cfg_, which the constructor fills last. The output goes to a folder of its own, apart
    // from the trial reports in "olcum", so clear_out() removes only what this made.
    report::Result build() { return report::build(sim_, facts_, root(), *cfg_, dir_ / "out"); }
    const core::Config& cfg() const { return *cfg_; }
    void clear_out() { fs::remove_all(dir_ / "out"); }

private:
    // Sessions start an hour apart and last 1800.25 s. For i = 20 the third value is 36 (30 + 20 %
    // 7) and each counter is 3 (20 % 17).
    static Record record(int i) {
        RunCounters stats;
        for (const char* name :
             {"cells", "cells_skipped", "seen_bos", "seen_busy", "sent", "watched", "busy_after_click", "already_sent",
              "miss_waits", "miss_recovered", "errors", "region_changes", "reconnects"})
            stats[name] = i % 17;
        return Record(1765929600.5 + i * 3600.0, 1765929600.5 + i * 3600.0 + 1800.25, 30.0 + i % 7, "f12", "topla",
                      stats,
                      RunSettings{{"bot.loop_interval_s", 1.0},
                                  {"nav.settle_s", 0.35},
                                  {"spiral.rings", 3},
                                  {"spiral.rings_max", 6},
                                  {"bot.game_language", "tr"}});
    }
    // The archive without its screenshots.
    std::uint64_t base_size() { return report::build(sim_, facts_, root(), config(0.0), dir_ / "olcum").size; }

    testing::TempDir dir_;
    platform::sim::SimPlatform sim_;
    FactsSources facts_;
    // Optional because the cap is known only after the trial builds; empty until the constructor's
    // last statement.
    std::optional<core::Config> cfg_;
};

void BM_BuildReport(benchmark::State& state) {
    ReportBench bench;
    int shots = 0;
    for (auto _ : state) {
        shots = bench.build().shots;
        // Deleting the archive stays out of the timing, yet has to happen on each pass so that the
        // next build starts without the previous output.
        state.PauseTiming();
        bench.clear_out();
        state.ResumeTiming();
    }
    // Taken from the last build. It shows whether the cap did its work: two of the three
    // screenshots should be left.
    state.counters["shots"] = shots;
}
BENCHMARK(BM_BuildReport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

void BM_LoadHistory(benchmark::State& state) {
    // Only the history file and the config are used here, but the logs, screenshots and trial
    // reports are made as well, so the set-up takes far longer than one load.
    ReportBench bench;
    for (auto _ : state) benchmark::DoNotOptimize(history::load(fs::path(), bench.cfg()));
}
BENCHMARK(BM_LoadHistory)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zelto::bot
