// The history view's refresh over a full history (500 sessions, the default
// history.max_rows): the file read, the rows worded and the table filled.
#include <benchmark/benchmark.h>

#include "short_run.hpp"

#include <QApplication>

#include "offscreen_app.hpp"

#include "bot/record/history.hpp"
#include "core/i18n.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "ui/views/history_view.hpp"

namespace {

using namespace zelto;

// Writes the history file under the folder given to the view as its root, then times refresh() on
// a view already shown. The Qt application has to exist before any widget is made.
void HistoryViewRefresh500(benchmark::State& state) {
    bench::offscreen_app();
    core::i18n::set_language("en");
    testing::TempDir dir;
    std::string lines;
    const char* reasons[] = {"end", "f12", "corner", "stopped", "ag koptu"};
    for (int i = 0; i < 500; ++i) {
        // Sessions last 3600 s and start 4000 s apart, so they never overlap. For i = 7 the reason
        // is "corner" (7 % 5 = 2), with 47 cells, 7 sent and 1 error.
        const double started = 1765929600.0 + i * 4000.0;
        lines +=
            bot::history::line(bot::Record(started, started + 3600.0, 30.0 + i % 90, reasons[i % 5], "topla",
                                           bot::RunCounters{{"cells", 40 + i}, {"sent", i % 30}, {"errors", i % 3}},
                                           {{"spiral.rings", 2}, {"nav.settle_s", 0.6}})) +
            "\n";
    }
    dir.write("logs/oturum_gecmisi.jsonl", lines);
    ui::HistoryView view(nullptr, dir.path(), testing::test_config(), [] {});
    view.resize(900, 700);
    view.show();
    // Handles the events of the first showing now, so that they do not count towards the first
    // timed refresh.
    QApplication::processEvents();
    for (auto _ : state) {
        view.refresh();
        QApplication::processEvents();  // the table lays itself out
    }
}
BENCHMARK(HistoryViewRefresh500)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zelto::bench::repetitions(5))
    ->ReportAggregatesOnly(true);

}  // namespace
