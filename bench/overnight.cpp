// One gathering night behind the panel (tests/ui/panel/night_run.hpp): the
// default settings on the game world and the fake clock for 8 simulated hours
// of the bot running, the panel refreshed offscreen every 250 simulated ms
// from the same log, nodes coming and going, a network drop every hour, a
// stray dialog every 25 minutes, a 10-minute pause half-way. Reported:
//   sim_hours            simulated hours from the start to the end (the pause included)
//   bot_hours            of which a run of the bot was going: not the pause, nor after the
//                        bot stopped by itself (goal >= 8)
//   stops                runs that ended without the user asking (goal 0); any makes the
//                        program exit non-zero
//   errors               log records at error level (goal 0), panel_errors of them from the panel
//   rss_growth_mb        resident memory after hour 8 minus after hour 1 (goal <= 5)
//   bot_cpu_per_sim_s    the bot's worker thread, less the world's share (goal <= 0.10)
//   world_cpu_per_sim_s  the game world drawing frames and answering input on that thread
//   panel_cpu_per_sim_s  the panel's thread: refreshes, the log pump, the run's driving
//   cells_per_sim_hour, sent_per_sim_hour
//   teleports            teleport attempts, by the line each ends with; teleports_failed of
//                        them ended "Isinlanma basarisiz: "
//   sim_s_per_cell       simulated seconds per scanned cell, and its parts *_s_per_cell:
//                        move (key holds, teleports), settle (the pause after a hold),
//                        read (the consensus reads' gaps), scan (rescans after a teleport),
//                        collect (everything after a cell's scan: centring, boxes, sends),
//                        recover (dialogs, the reference view, the network), loop (the
//                        machine's pause between steps), other (start-up)
//   floor_s_per_cell     the least the configured waits allow per arrow-key cell
//   log_dir_mb, error_shots, error_shots_mb   the log folder and its error screenshots at the end
//   idle_cpu_after       the panel's thread, CPU seconds per second over a real minute of the
//                        idle panel after the last run ended, its refreshes on the simulated
//                        clock (goal <= 0.01)
//   idle_rss_over_fresh_mb  resident memory then, less that of the fresh panel before START,
//                        with the game world's drawing let go (goal <= 30)
// ZELTO_NIGHT_HOURS sets other hours for a quick look, ZELTO_NIGHT_SEED another
// map of nodes and input, ZELTO_NIGHT_STRAY_S another gap between stray dialogs,
// ZELTO_NIGHT_LOGS a folder the run's logs are kept in, ZELTO_NIGHT_IDLE_S another length
// (real seconds) of the idle panel's two measures. Each hour prints a line as it ends.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "offscreen_app.hpp"
#include "ui/panel/night_run.hpp"

namespace {

using namespace zelto;
using testing::TimeUse;

// Runs the bot stopped by itself in; the program's exit status tells.
std::atomic<int> stopped_runs{0};

void BM_Overnight(benchmark::State& state) {
    bench::offscreen_app();
    testing::NightPlan plan;
    if (const char* hours = std::getenv("ZELTO_NIGHT_HOURS")) {
        plan.hours = std::stod(hours);
        plan.pause_at_h = plan.hours / 2;
    }
    if (const char* stray = std::getenv("ZELTO_NIGHT_STRAY_S")) plan.stray_every_s = std::stod(stray);
    if (const char* seed = std::getenv("ZELTO_NIGHT_SEED")) plan.seed = static_cast<unsigned>(std::stoul(seed));
    if (const char* keep = std::getenv("ZELTO_NIGHT_LOGS")) plan.keep_logs = keep;
    if (const char* idle = std::getenv("ZELTO_NIGHT_IDLE_S")) plan.idle.seconds = std::stod(idle);
    plan.on_hour = [](const testing::NightHour& h) {
        std::printf(
            "hour %d: rss %.1f MB, heap %.1f MB, bot %.1f s, world %.1f s, panel %.1f s CPU, %d cells, %d sent\n",
            h.hour, h.rss_mb, h.heap_mb, h.bot_cpu_s, h.world_cpu_s, h.panel_cpu_s, h.cells, h.sent);
        std::fflush(stdout);
    };
    testing::NightReport night;
    for (auto _ : state) night = testing::NightRun(plan).run();

    const auto counter = [&](const char* name) {
        const auto it = night.stats.find(name);
        return it == night.stats.end() ? 0.0 : static_cast<double>(it->second);
    };
    const double cells = counter("cells");
    const double active_h = night.active_s / 3600.0;
    auto& c = state.counters;
    c["sim_hours"] = night.sim_s / 3600.0;
    c["bot_hours"] = night.bot_s / 3600.0;
    c["stops"] = night.stops;
    stopped_runs += night.stops;
    c["errors"] = night.errors;
    c["panel_errors"] = night.panel_errors;
    if (night.hours.size() >= 8) c["rss_growth_mb"] = night.hours[7].rss_mb - night.hours[0].rss_mb;
    if (night.hours.size() >= 2) c["rss_growth_last_mb"] = night.hours.back().rss_mb - night.hours.front().rss_mb;
    c["bot_cpu_per_sim_s"] = night.bot_cpu_s / night.active_s;
    c["world_cpu_per_sim_s"] = night.world_cpu_s / night.active_s;
    c["panel_cpu_per_sim_s"] = night.panel_cpu_s / night.sim_s;
    c["cells_per_sim_hour"] = cells / active_h;
    c["sent_per_sim_hour"] = counter("sent") / active_h;
    c["reconnects"] = counter("reconnects");
    c["teleports"] = night.teleports;
    c["teleports_failed"] = night.teleports_failed;
    double used = 0;
    for (int k = 0; k < TimeUse::kinds; ++k) {
        c[std::string(TimeUse::NAMES[static_cast<std::size_t>(k)]) + "_s_per_cell"] =
            night.use_s[static_cast<std::size_t>(k)] / cells;
        used += night.use_s[static_cast<std::size_t>(k)];
    }
    c["sim_s_per_cell"] = used / cells;
    c["floor_s_per_cell"] = night.floor_s_per_cell;
    c["log_dir_mb"] = static_cast<double>(night.logs.bytes) / (1024.0 * 1024.0);
    c["error_shots"] = night.shots.files;
    c["error_shots_mb"] = static_cast<double>(night.shots.bytes) / (1024.0 * 1024.0);
    c["feed_lines"] = static_cast<double>(night.feed_lines);
    c["violations"] = static_cast<double>(night.violations.size());
    c["idle_cpu_after"] = night.idle_cpu_after;
    c["idle_rss_over_fresh_mb"] = night.idle_rss_after_mb - night.idle_rss_fresh_mb;
    std::printf(
        "nodes: %d appeared, %d taken by others, %d gathered by us; memories at the end: %zu cells, %zu sent, "
        "%zu watched; %d drops, %d strays, resumed %s\n",
        night.nodes_appeared, night.nodes_taken, night.nodes_gathered, night.memory_cells, night.sent_nodes,
        night.watched_nodes, night.drops, night.strays, night.resumed ? "yes" : "no");
    for (const auto& [reason, n] : night.shot_reasons) std::printf("error screenshots '%s': %d\n", reason.c_str(), n);
    for (const auto& line : night.stop_lines) std::printf("stop: %s\n", line.c_str());
    for (const auto& line : night.error_lines) std::printf("error: %s\n", line.c_str());
    for (const auto& v : night.violations) std::printf("violation: %s (%s)\n", v.what.c_str(), v.rule.c_str());
}
BENCHMARK(BM_Overnight)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (stopped_runs > 0) {
        std::fprintf(stderr, "overnight: the bot stopped %d time(s) during the night\n", stopped_runs.load());
        return 1;
    }
    return 0;
}
