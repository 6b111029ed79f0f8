#include "bot/record/system_facts.hpp"

#include <fmt/format.h>

#include <utility>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/game_window.hpp"
#include "core/i18n.hpp"
#include "core/local_time.hpp"
#include "core/values.hpp"

namespace zelto::bot {

using namespace core;

namespace {

constexpr double kGiB = 1073741824.0;

// The value of one fact, or "okunamadi (" + why + ")" when it cannot be read.
template <typename F>
std::string fact_or_error(F&& make) {
    try {
        return make();
    } catch (const std::exception& e) {
        return std::string("okunamadi (") + e.what() + ")";
    }
}

std::string where_text(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " @ (" + std::to_string(r.left) + ", " +
           std::to_string(r.top) + ")";
}

}  // namespace

std::string cpu_text(platform::Process& process) {
    return trimmed(process.processor_name()) + " \u00b7 " + std::to_string(process.logical_processors()) + " cekirdek";
}

std::string memory_text(platform::Process& process) {
    const platform::MemoryStatus m = process.memory();
    // A machine without memory is a call that did not answer, not a fact.
    if (m.total_bytes == 0) throw RuntimeError("sistem bellek miktarini vermedi");
    return fmt::format("{:.1f} GB (bos {:.1f} GB)", static_cast<double>(m.total_bytes) / kGiB,
                       static_cast<double>(m.available_bytes) / kGiB);
}

std::vector<std::string> monitor_lines(platform::Platform& os) {
    std::vector<std::string> lines;
    for (const Monitor& m : list_monitors(os)) {
        lines.push_back("Ekran " + m.number() + ": " + where_text(m.rect) + " %" +
                        std::to_string(round_half_even(m.scale * 100.0)) + (m.primary ? " ana" : ""));
    }
    return lines;
}

std::string game_window_text(platform::Platform& os, const Config& cfg) {
    platform::WindowId hwnd = 0;
    try {
        hwnd = find_game_window(os, text_value(cfg.get("window.title_contains")),
                                text_value(cfg.get("window.class_name")));
    } catch (const std::exception& e) {
        // No game window (or several) is an answer, not a failed fact.
        return e.what();
    }
    const Rect client = get_client_rect(os, hwnd);
    const auto monitor = window_monitor(os, hwnd, list_monitors(os));
    return "ic alan " + where_text(client) + ", ekran " + (monitor ? monitor->number() : std::string("?"));
}

std::string system_info(platform::Platform& os, const Config& cfg, const FactsSources& sources) {
    using Maker = std::function<std::string()>;
    const std::vector<std::pair<std::string, Maker>> rows = {
        {"Program",
         [&] {
             return text_value(cfg.get("panel.app_name")) + " " + text_value(cfg.get("panel.version")) +
                    (sources.is_exe ? " (exe)" : " (kaynak kod)");
         }},
        {"Tarih", [&] { return core::format_local_time(sources.now(), "%Y-%m-%d %H:%M:%S"); }},
        {"Windows",
         [&] {
             const platform::OsVersion v = os.process().os_version();
             return v.description + " (" + v.version + ")";
         }},
        {"Islemci", [&] { return cpu_text(os.process()); }},
        {"Bellek", [&] { return memory_text(os.process()); }},
        {"Panel dili", [] { return i18n::current(); }},
        {"Oyun penceresi", [&] { return game_window_text(os, cfg); }},
    };

    std::vector<std::string> lines;
    for (const auto& [label, make] : rows) lines.push_back(label + ": " + fact_or_error(make));
    try {
        std::vector<std::string> block = {"", "Monitorler:"};
        for (const auto& m : monitor_lines(os)) block.push_back("  " + m);
        lines.insert(lines.end(), block.begin(), block.end());
    } catch (const std::exception& e) {
        lines.push_back(std::string("Monitorler: okunamadi (") + e.what() + ")");
    }

    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace zelto::bot
