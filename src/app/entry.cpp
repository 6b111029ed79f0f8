/*
 * Starts the program and turns failures into a message and exit code 1. run() wraps start(), which
 * loads the config, sets up logging and language, and then either runs the self-test or builds the
 * panel and stays in its main loop. That order is needed: logging takes its settings from the
 * config, and the panel hooks into logging. Config errors in the first steps end in fatal()
 * directly; other exceptions reach run(), which logs them before calling fatal(). Entry supplies
 * the streams, process, loaders and panel factory, and its process may be null.
 */
#include "app/entry.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/admin.hpp"
#include "core/config.hpp"
#include "core/dpi.hpp"
#include "core/frame_pool.hpp"
#include "core/i18n.hpp"
#include "core/log_setup.hpp"
#include "core/logger.hpp"
#include "platform/platform.hpp"

namespace zelto::app {

using namespace core;

namespace {

// Matches whole arguments only: "--demo=1" does not count as "--demo".
bool has_arg(const std::vector<std::string>& args, std::string_view option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

void write(std::FILE* stream, const std::string& text) {
    // A program without a console may have no stream; the text is then dropped.
    if (stream == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The codes offered in panel.languages; a --lang value must be one of them
// before it may name a locale file.
bool offered_language(const Config& cfg, const std::string& code) {
    // A missing setting, a value that is not an array and malformed entries all count as "not
    // offered", so a faulty list leads to the default language and does not stop the start.
    try {
        const Json& languages = cfg.get("panel.languages");
        if (!languages.is_array()) return false;
        return std::any_of(languages.begin(), languages.end(), [&](const Json& entry) {
            return entry.is_object() && entry.contains("code") && entry["code"].is_string() &&
                   entry["code"].get<std::string>() == code;
        });
    } catch (const ConfigError&) {
        return false;
    }
}

// A command-line value as one printable log line.
std::string printable(const std::string& text) {
    std::string out;
    // The cast keeps UTF-8 bytes of 0x80 and above: as a signed char they would be negative and
    // become '?'. A line break does become '?', so the value cannot split the log line.
    for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

int start(const std::vector<std::string>& args, const Entry& entry) {
    // Frames and the images made from them reuse their blocks from the first grab on.
    use_frame_pool();
    // Optional so that the config can be made inside the try block and still be used after it.
    std::optional<Config> cfg;
    try {
        cfg.emplace(entry.load_config());
        setup_logging(*cfg, entry.err);
        // Runs only after setup_logging(), when warnings gathered earlier have a log to go to.
        if (entry.log_pending_warnings) entry.log_pending_warnings();
        i18n::load(*cfg);
    } catch (const ConfigError& e) {
        return fatal(std::string("AYAR HATASI: ") + e.what(), entry);
    }
    Logger& log = get_logger("panel");

    if (entry.process != nullptr) {
        try {
            entry.process->set_app_id(std::string(APP_ID));
        } catch (const platform::OsError&) {
            // Only groups the taskbar buttons; start-up goes on without it.
        }
    }

    // Read after the config has loaded, so a config error ends even a self-test run with 1.
    const Options options = parse_args(args);
    if (options.selftest) {
        const bot::SelftestReport result = entry.run_selftest(*cfg);
        write(entry.out, result.report);
        if (entry.is_exe && !options.quiet && entry.process != nullptr) {
            entry.process->message_box(result.report,
                                       std::string("Zelto Pro oz-test: ") + (result.ok ? "TAMAM" : "HATA VAR"),
                                       result.ok ? platform::MessageIcon::information : platform::MessageIcon::error);
        }
        // The exit code carries the result, so a script can use --quiet and needs no message box.
        return result.ok ? 0 : 1;
    }

    PanelStart panel{options.demo, options.video, options.lang};
    // Without --lang the language set up by i18n::load() stays. An unknown code is replaced in
    // panel.lang too, so the panel and the texts agree.
    if (panel.lang) {
        if (!offered_language(*cfg, *panel.lang)) {
            log.warning("Bilinmeyen dil kodu yok sayildi: " + quote(printable(*panel.lang)) +
                        ", varsayilan dil kullaniliyor.");
            panel.lang = std::string(i18n::DEFAULT);
        }
        i18n::set_language(*panel.lang);
    }

    // The live source hangs its log handler on the root when it is built, so
    // the panel comes only now, after logging was set up.
    if (!entry.make_panel) {
        throw RuntimeError("Bu derlemede panel yok.");
    }
    std::unique_ptr<App> app = entry.make_panel(*cfg, panel);
    const bool admin = entry.process != nullptr && is_admin(*entry.process);
    const std::string awareness = entry.process != nullptr ? current_awareness(*entry.process) : "bilinmiyor";
    log.info(panel_opened_line(options.demo, awareness, admin, entry.is_exe));
    // Returns when the panel is closed; until then app keeps it alive.
    app->mainloop();
    return 0;
}

}  // namespace

// Unknown arguments are ignored, and --video counts only together with --demo.
Options parse_args(const std::vector<std::string>& args) {
    Options options;
    options.selftest = has_arg(args, "--selftest");
    options.quiet = has_arg(args, "--quiet");
    options.demo = has_arg(args, "--demo");
    options.video = options.demo && has_arg(args, "--video");
    if (!args.empty()) {
        // The search stops before the last argument, so it + 1 is always valid. With "--demo
        // --lang tr" it finds "--lang" and takes "tr"; a lone "--lang" gives it == last and sets
        // nothing. The next argument is taken as it is, even if it is an option.
        const auto last = args.end() - 1;
        const auto it = std::find(args.begin(), last, "--lang");
        if (it != last && !(it + 1)->empty()) options.lang = *(it + 1);
    }
    return options;
}

std::string panel_opened_line(bool demo, const std::string& awareness, bool admin, bool exe) {
    return "Panel acildi (" + std::string(demo ? "DEMO" : "gercek bot") + ", DPI: " + awareness +
           ", yonetici: " + format_bool(admin) + ", exe: " + format_bool(exe) + ")";
}

// Writes the text before trying the message box, so it is already out if the box fails. Always
// returns 1, which callers pass on as the exit code.
int fatal(const std::string& message, const Entry& entry) {
    write(entry.err, message);
    if (entry.is_exe && entry.process != nullptr) {
        try {
            entry.process->message_box(message, "Zelto Pro", platform::MessageIcon::error);
        } catch (const platform::OsError&) {
            // The text is on standard error; nothing more can be shown.
        }
    }
    return 1;
}

int run(const std::vector<std::string>& args, const Entry& entry) {
    // Keeps the exception beyond its catch block, because it is needed twice: for the log, then
    // for the message.
    std::exception_ptr error;
    try {
        return start(args, entry);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        get_logger("panel").exception("Acilista beklenmeyen hata", error);
    } catch (...) {
        // A failing log write must not hide the failure itself.
    }
    std::string text;
    try {
        // Thrown again only to get its type and text back; anything not derived from
        // std::exception gets a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = std::string(kind_of(e)) + ": " + e.what();
    } catch (...) {
        text = "Error: bilinmeyen hata";
    }
    return fatal("Zelto Pro acilamadi: " + text + std::string(LOG_HINT), entry);
}

}  // namespace zelto::app
