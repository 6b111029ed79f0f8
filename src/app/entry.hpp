#pragma once
// The program's start-up: command line, the start-up order and the one fatal
// path. main() only makes the process DPI aware and calls run(); everything
// else lives here so it can be driven in-process.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/runtime/selftest.hpp"

namespace zelto::platform {
class Process;
}

namespace zelto::core {
class Config;
}

namespace zelto::app {

inline constexpr std::string_view APP_ID = "plumvaret.ZeltoPro";
// The fatal text's hint names this path whatever logging.file holds.
inline constexpr std::string_view LOG_HINT = "\n\nAyrinti: program klasorundeki logs\\bot.log";

// The command line. Options are whole arguments compared exactly; anything
// else is ignored.
struct Options {
    bool selftest = false;
    bool quiet = false;  // with selftest: no message box
    bool demo = false;
    bool video = false;  // only with demo: no simulated alert, no demo chip
    // The argument after the first "--lang" that is not the last argument;
    // none when that is empty.
    std::optional<std::string> lang;
};
Options parse_args(const std::vector<std::string>& args);

// What the panel is started with.
struct PanelStart {
    bool demo = false;
    bool video = false;
    std::optional<std::string> lang;  // a code of panel.languages, or none
};

// A built panel over its source; mainloop() returns once its window is closed.
class App {
public:
    virtual ~App() = default;
    virtual void mainloop() = 0;
};

// What start-up needs from the world. The program fills it with the real
// services; tests with their own.
struct Entry {
    platform::Process* process = nullptr;  // message boxes, app id, start-line facts
    bool is_exe = false;
    std::FILE* out = stdout;  // the self-test report
    std::FILE* err = stderr;  // fatal texts and the log's console output; null when the process has none
    std::function<core::Config()> load_config;
    // Writes the warnings of the configuration load that came before logging.
    std::function<void()> log_pending_warnings;
    std::function<bot::SelftestReport(const core::Config&)> run_selftest;
    // Builds the source and the panel over it. Empty in a build without the panel.
    std::function<std::unique_ptr<App>(const core::Config&, const PanelStart&)> make_panel;
};

// The process's exit code after the whole start-up, the panel's run included.
// Every ordinary error ends in the fatal path with 1.
int run(const std::vector<std::string>& args, const Entry& entry);

// Shows a start-up failure (standard error; a message box in the packaged
// program) and returns 1.
int fatal(const std::string& message, const Entry& entry);

// "Panel acildi (gercek bot, DPI: per-monitor-v2, yonetici: True, exe: True)".
std::string panel_opened_line(bool demo, const std::string& awareness, bool admin, bool exe);

}  // namespace zelto::app
