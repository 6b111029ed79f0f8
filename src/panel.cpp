// Zelto Pro's entry point: make the process per-monitor-v2 DPI aware before any
// window exists, then run the start-up.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.hpp"
#include "base/errors.hpp"
#include "bot/runtime/selftest.hpp"
#include "core/config.hpp"
#include "core/config_warnings.hpp"
#include "core/dpi.hpp"
#include "core/logger.hpp"
#include "core/paths.hpp"
#include "platform/platform.hpp"
#include "ui/panel/panel_app.hpp"
#include "ui/sources/bot_session.hpp"
#include "ui/sources/demo.hpp"
#include "ui/sources/live.hpp"

int main(int argc, char** argv) {
    using namespace zelto;
    platform::Platform* os = nullptr;
    try {
        os = &platform::native();
        core::enable_dpi_awareness(os->process());
    } catch (const std::exception& e) {
        // Nothing else has started yet: no log, no message box.
        std::fprintf(stderr, "%s: %s\n", std::string(kind_of(e)).c_str(), e.what());
        return 1;
    }

    // The one desktop of the process, handed to every service that needs it.
    app::Entry entry;
    entry.process = &os->process();
    entry.is_exe = core::is_exe();
    entry.out = stdout;
    entry.err = core::standard_error();
    entry.load_config = [os] { return core::load_config(os->process()); };
    entry.log_pending_warnings = [] { core::log_pending_warnings(); };
    entry.run_selftest = [os](const core::Config& cfg) { return bot::run_selftest(*os, cfg); };
    // The panel over the demo's scripted run, or over the bot's own sessions.
    entry.make_panel = [os, program = std::string(argc > 0 ? argv[0] : "zeltopro")](const core::Config& cfg,
                                                                                    const app::PanelStart& start) {
        return ui::open_panel(
            cfg, start, *os, program,
            [os](const core::Config& config, const app::PanelStart& how) -> std::unique_ptr<ui::Source> {
                if (how.demo) {
                    std::optional<core::Json> manual;
                    try {
                        manual = config.get("manual");
                    } catch (const ConfigError&) {
                        // without area settings the demo scans its spiral
                    }
                    return std::make_unique<ui::DemoSource>(std::nullopt, !how.video, manual);
                }
                ui::LiveOptions options;
                options.make_session = ui::bot_sessions(*os);
                return std::make_unique<ui::BotSource>(*os, std::move(options));
            });
    };
    const int code = app::run(std::vector<std::string>(argv + 1, argv + argc), entry);
    // A bot run that did not end when the panel closed still uses what the
    // process would now free: end at once.
    if (ui::live_workers_running() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // A capture check past its limit may still run: the process then ends at once.
    return bot::end_after_selftest(code);
}
