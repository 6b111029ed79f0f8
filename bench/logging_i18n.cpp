// The costs every module pays all the time: a log line that passes the level
// check and is written, one that is filtered out, and a UI text lookup.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/log_setup.hpp"
#include "core/logger.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelto;
using namespace zelto::core;

// Times the formatter alone: the record is filled once by hand, and no logger, handler or file
// takes part.
void BM_FormatLine(benchmark::State& state) {
    const Formatter formatter;
    LogRecord record;
    record.name = "vormix.harvest";
    record.short_name = "harvest";
    record.message = "Hucre (3, -2) taraniyor: (612, 488)";
    record.time = std::chrono::system_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(formatter.format(record));
}
BENCHMARK(BM_FormatLine);

void BM_LogToFile(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "zelto_bench_log";
    const Json data = {
        {"logging",
         {{"level", "INFO"}, {"file", (dir / "bot.log").string()}, {"max_bytes", 5242880}, {"backup_count", 3}}}};
    setup_logging(Config(data, "config.json"), nullptr);
    Logger& log = get_logger("harvest");
    for (auto _ : state) log.info("Hucre (3, -2) taraniyor: (612, 488)");
    for (const auto& handler : root_logger().handlers()) {
        root_logger().remove_handler(handler);
        handler->close();
    }
    // The handlers are taken off and closed before this, since Windows refuses to delete a file
    // that is still open.
    fs::remove_all(dir);
}
BENCHMARK(BM_LogToFile);

void BM_FilteredOut(benchmark::State& state) {
    // Debug ranks below Warning, so with the root at this level the loop times a call whose line
    // is not wanted.
    root_logger().set_level(Level::Warning);
    Logger& log = get_logger("harvest");
    for (auto _ : state) log.debug("gorulmeyen satir");
}
BENCHMARK(BM_FilteredOut);

void BM_Translate(benchmark::State& state) {
    i18n::set_language("en");
    // The language is set once outside the loop, but the four arguments are built anew in every
    // pass, so the time covers making them as well as the lookup.
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::t("monitor.label", {{"n", "1"}, {"w", 1920}, {"h", 1080}, {"pct", 100}}));
    }
}
BENCHMARK(BM_Translate);

}  // namespace
