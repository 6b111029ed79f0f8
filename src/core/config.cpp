/*
 * Builds the configuration from a defaults file, optional user settings and the system language.
 * load_config() asks for the language and hands over to load_config_with(), which parses the
 * defaults, merges the sanitized user settings and resolves "auto" languages before wrapping the
 * tree in a Config. That order matters: the user settings are sanitized with the plain defaults at
 * hand, and an "auto" that comes from the user is resolved too. Faults in the defaults file and
 * missing keys surface as ConfigError.
 */
#include "core/config.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "core/json_tree.hpp"
#include "core/resources.hpp"
#include "core/settings_check.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

namespace fs = std::filesystem;

namespace {

struct LanguagePair {
    std::string_view setting;
    std::string_view table;
};
constexpr LanguagePair kLanguagePairs[] = {
    {"panel.language", "panel.languages"},
    {"bot.game_language", "panel.game_languages"},
};

struct WindowsLang {
    int primary_id;
    std::string_view code;
};
// Keyed by the primary language, so regional variants share a row: 1033 and 2057 both reduce to 9
// and give "en".
constexpr WindowsLang kWindowsLangs[] = {{31, "tr"}, {9, "en"}, {42, "vi"}, {4, "zh"}};

// Changes just A to Z, so the bytes of other UTF-8 characters pass through untouched and the
// locale plays no part.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Compares resolved paths, so a relative and an absolute spelling of one file match;
// weakly_canonical also accepts a file that does not exist on disk.
bool same_file_path(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return ca == cb;
}

// The defaults file as an object; ConfigError naming the file and the fault.
Json read_defaults(const fs::path& file) {
    const std::string name = file.filename().string();
    if (!resources::exists(file)) throw ConfigError("Ayar dosyasi bulunamadi: " + file.string());

    const resources::Bytes bytes = resources::read_bytes(file);
    auto parsed = parse_json_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (const auto* fault = std::get_if<JsonFault>(&parsed)) {
        if (fault->kind == JsonFault::Kind::not_utf8) {
            throw ConfigError(fmt::format("{} bozuk: satir {}, sutun {} -> UTF-8 olmayan bayt", name, fault->at.line,
                                          fault->at.column));
        }
        // Thrown and caught on the spot to get an exception_ptr, which the ConfigError carries as
        // its cause.
        std::exception_ptr cause;
        try {
            throw InvalidValueError(fault->description);
        } catch (...) {
            cause = std::current_exception();
        }
        throw ConfigError(fmt::format("{} bozuk: satir {}, sutun {} -> {}", name, fault->at.line, fault->at.column,
                                      fault->description),
                          cause);
    }
    Json data = std::move(std::get<Json>(parsed));
    if (!data.is_object()) throw ConfigError(name + " en dista { } ile baslayan bir nesne olmali.");
    return data;
}

}  // namespace

// ---------------------------------------------------------------- Config

Config::Config(Json data, fs::path source) : data_(std::move(data)), source_(std::move(source)) {}

const Json& Config::get(std::string_view key) const {
    const Json* node = &data_;
    // Collects the steps taken so the error names the first one that failed: for "nav.settle_s"
    // without a "nav" object it reports 'nav' as missing and the full key as requested. A scalar
    // in the middle of the path counts as missing as well.
    std::vector<std::string> walked;
    for (const auto& step : split_key(key)) {
        walked.push_back(step);
        if (!node->is_object() || !node->contains(step)) {
            throw ConfigError(fmt::format("{} icinde '{}' ayari eksik (istenen: '{}').", source_.filename().string(),
                                          join_key(walked), key));
        }
        node = &(*node)[step];
    }
    // The reference points into data_, so it must not outlive this Config.
    return *node;
}

fs::path Config::path(std::string_view key) const {
    const Json& value = get(key);
    if (!value.is_string()) {
        throw ConfigError(fmt::format("{} icinde '{}' bir yol (metin) olmali.", source_.filename().string(), key));
    }
    // An absolute path in the setting replaces project_root() here, as operator/ does for an
    // absolute right-hand side.
    return project_root() / fs::path(value.get<std::string>());
}

// ---------------------------------------------------------------- languages

std::optional<std::string> windows_language(platform::Process& process) {
    std::optional<int> id;
    try {
        id = process.ui_language();
    } catch (const std::exception&) {
        return std::nullopt;  // a system that cannot tell: no language to follow
    }
    if (!id) return std::nullopt;
    // Keeps the low ten bits, the primary language: 1055 & 1023 = 31, which is "tr".
    const int primary = *id & 1023;
    for (const auto& lang : kWindowsLangs) {
        if (lang.primary_id == primary) return std::string(lang.code);
    }
    return std::nullopt;
}

void resolve_auto_languages(Json& data, const std::optional<std::string>& system_language) {
    for (const auto& pair : kLanguagePairs) {
        const auto dot = pair.setting.find('.');
        const std::string section(pair.setting.substr(0, dot));
        const std::string name(pair.setting.substr(dot + 1));
        const bool has =
            data.is_object() && data.contains(section) && data[section].is_object() && data[section].contains(name);
        if (!has || !data[section][name].is_string()) continue;
        if (ascii_lower(data[section][name].get<std::string>()) != "auto") continue;

        std::vector<std::string> ready;
        for (const auto& entry : dig(data, pair.table)) {
            if (entry.is_object() && entry.contains("ready") && entry["ready"] == true) {
                const Json& code = dig(entry, "code");
                ready.push_back(code.is_string() ? code.get<std::string>() : code.dump());
            }
        }
        const auto is_ready = [&](const std::string& code) {
            return std::find(ready.begin(), ready.end(), code) != ready.end();
        };
        // With "tr" and "en" ready, a system language of "vi" gives "en"; with just "zh" ready it
        // gives "zh". "tr" remains when the table has no ready entry.
        std::string choice = "tr";
        if (system_language && is_ready(*system_language)) {
            choice = *system_language;
        } else if (is_ready("en")) {
            choice = "en";
        } else if (!ready.empty()) {
            choice = ready.front();
        }
        data[section][name] = choice;
    }
}

// ---------------------------------------------------------------- loading

fs::path default_config_path() { return project_root() / "config.json"; }

Config load_config_with(const UserSettings* settings, const std::optional<std::string>& system_language,
                        const std::optional<fs::path>& path) {
    const fs::path file = path && !path->empty() ? *path : default_config_path();
    Json data = read_defaults(file);
    // User settings apply to the default file alone; another file is loaded without them, though
    // its "auto" languages are still resolved.
    if (settings && same_file_path(file, default_config_path())) {
        const Json cleaned = sanitize_user_settings(data, settings->read());
        data = merge(data, cleaned);
    }
    resolve_auto_languages(data, system_language);
    return Config(std::move(data), file);
}

Config load_config(platform::Process& process, const std::optional<fs::path>& path, bool user) {
    const std::optional<std::string> language = windows_language(process);
    if (!user) return load_config_with(nullptr, language, path);
    const UserSettings settings(project_root());
    return load_config_with(&settings, language, path);
}

}  // namespace zelto::core
