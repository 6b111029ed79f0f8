// Zelto Pro's entry point: make the process per-monitor-v2 DPI aware before any
// window exists, then run the start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry.hpp"
#include "base/errors.hpp"
#include "bot/selftest.hpp"
#include "core/config.hpp"
#include "core/config_warnings.hpp"
#include "core/dpi.hpp"
#include "core/logger.hpp"
#include "core/paths.hpp"
#include "platform/platform.hpp"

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
    // entry.make_panel: the Qt panel over the live or demo source plugs in here.
    // A capture check past its limit may still run: the process then ends at once.
    return bot::end_after_selftest(app::run(std::vector<std::string>(argv + 1, argv + argc), entry));
}
