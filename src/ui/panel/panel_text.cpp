/*
 * Builds short display texts from plain values and tests whether a path lies under a program
 * folder. The one-argument installed() reads the environment and passes the values to the
 * two-argument form, which does the comparison and can be tested with fixed folders.
 */
#include "ui/panel/panel_text.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/values.hpp"

namespace zelto::ui {

namespace {

std::string two_digits(std::int64_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(n));
    return text;
}

}  // namespace

// Truncates before splitting, so 3725.9 becomes 3725 and reads "01:02:05". The value must be
// finite and fit 64 bits.
std::string fmt_duration(double seconds) {
    const auto s = static_cast<std::int64_t>(std::trunc(seconds));
    return two_digits(s / 3600) + ":" + two_digits(s % 3600 / 60) + ":" + two_digits(s % 60);
}

std::string window_title(const std::string& app_name, const std::string& version, bool demo) {
    return app_name + " " + version + (demo ? "  \u2014  DEMO" : "");
}

std::string lang_entry_text(const std::string& name, bool chosen, bool ready, const std::string& soon) {
    std::string text = std::string(chosen ? "\u2713" : "  ") + "   " + name;
    if (!ready) text += "   \u00b7  " + soon;
    return text;
}

bool installed(const std::string& root, const std::vector<std::optional<std::string>>& program_folders) {
    const std::string here = core::lower_text(root);
    for (const auto& folder : program_folders) {
        if (!folder || folder->empty()) continue;
        std::string base = core::lower_text(*folder);
        while (!base.empty() && base.back() == '\\') base.pop_back();
        // The single closing backslash makes the prefix end at a folder boundary: "C:\Tools"
        // matches "C:\Tools\App" but not "C:\Tools2\App".
        base += '\\';
        if (here.starts_with(base)) return true;
    }
    return false;
}

bool installed(const std::string& root) {
    std::vector<std::optional<std::string>> folders;
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const char* value = std::getenv(name);
        // A null pointer must not reach std::string, so an unset variable travels as nullopt and
        // is skipped later.
        folders.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    return installed(root, folders);
}

}  // namespace zelto::ui
