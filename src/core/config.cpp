#include "core/config.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/local_time.hpp"
#include "core/logger.hpp"
#include "core/resources.hpp"
#include "core/settings_check.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

namespace fs = std::filesystem;

namespace {

// Deeper nesting than any real settings file has; guards the recursive steps
// (flatten, write) against a crafted file.
constexpr int kMaxDepth = 256;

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
constexpr WindowsLang kWindowsLangs[] = {{31, "tr"}, {9, "en"}, {42, "vi"}, {4, "zh"}};

// The module's shared state: set-aside names, waiting warnings, the language
// source, and one lock that also keeps two set-asides from racing.
struct State {
    std::mutex lock;
    std::vector<std::string> recovered;
    std::vector<std::string> pending;
    UiLanguageSource ui_language;
};

State& state() {
    static State s;
    return s;
}

std::vector<std::string> split(std::string_view key) {
    std::vector<std::string> steps;
    size_t start = 0;
    while (true) {
        const size_t dot = key.find('.', start);
        steps.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return steps;
        start = dot + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included), or nothing.
std::optional<size_t> utf8_error(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > s.size()) return i;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return i;
        }
        i += len;
    }
    return std::nullopt;
}

// Line and column (from 1) of a byte offset.
std::pair<size_t, size_t> line_column(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, offset - line_start + 1};
}

struct ParseFault {
    size_t line;
    size_t column;
    std::string description;
};

struct TooDeep {};

// The parser's description without its own position prefix.
std::string describe(const nlohmann::json::parse_error& e) {
    const std::string what = e.what();
    const auto column = what.find("column ");
    if (column != std::string::npos) {
        const auto colon = what.find(": ", column);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    return what;
}

// Parses JSON text (already known to be UTF-8) or gives where and why it failed.
std::variant<Json, ParseFault> parse_json(std::string_view text) {
    try {
        Json::parser_callback_t guard = [](int depth, Json::parse_event_t event, Json&) {
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= kMaxDepth) {
                throw TooDeep{};
            }
            return true;
        };
        return Json::parse(text.begin(), text.end(), guard);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte counts the bytes read, the faulty one included.
        const auto [line, column] = line_column(text, e.byte > 0 ? e.byte - 1 : 0);
        return ParseFault{line, column, describe(e)};
    } catch (const TooDeep&) {
        return ParseFault{1, 1, fmt::format("{} seviyeden derin ic ice yapi", kMaxDepth)};
    }
}

void write_json(std::string& out, const Json& value, int indent) {
    const std::string pad(static_cast<size_t>(indent) + 2, ' ');
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\r\n";
            size_t i = 0;
            for (const auto& [key, member] : value.items()) {
                out += pad;
                out += Json(key).dump(-1, ' ', false);
                out += ": ";
                write_json(out, member, indent + 2);
                out += ++i < value.size() ? ",\r\n" : "\r\n";
            }
            out += std::string(static_cast<size_t>(indent), ' ') + "}";
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\r\n";
            for (size_t i = 0; i < value.size(); ++i) {
                out += pad;
                write_json(out, value[i], indent + 2);
                out += i + 1 < value.size() ? ",\r\n" : "\r\n";
            }
            out += std::string(static_cast<size_t>(indent), ' ') + "]";
            return;
        }
        case Json::value_t::number_float: {
            const double real = value.get<double>();
            if (!std::isfinite(real)) throw InvalidValueError("Ayar degeri sonlu bir sayi olmali: " + format_real(real));
            out += format_real(real);
            return;
        }
        case Json::value_t::string:
            out += value.dump(-1, ' ', false);  // non-ASCII stays itself; invalid UTF-8 throws
            return;
        default:
            out += value.dump();  // integers, booleans, null
            return;
    }
}

std::optional<int> platform_ui_language() {
    try {
        return platform::native().process().ui_language();
    } catch (...) {
        return std::nullopt;  // no desktop: no language to follow
    }
}

bool same_file_path(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return ca == cb;
}

}  // namespace

// ---------------------------------------------------------------- Config

Config::Config(Json data, fs::path source) : data_(std::move(data)), source_(std::move(source)) {}

const Json& Config::get(std::string_view key) const {
    const Json* node = &data_;
    std::vector<std::string> walked;
    for (const auto& step : split(key)) {
        walked.push_back(step);
        if (!node->is_object() || !node->contains(step)) {
            throw ConfigError(fmt::format("{} icinde '{}' ayari eksik (istenen: '{}').", source_.filename().string(),
                                          join(walked, "."), key));
        }
        node = &(*node)[step];
    }
    return *node;
}

fs::path Config::path(std::string_view key) const {
    const Json& value = get(key);
    if (!value.is_string()) {
        throw ConfigError(fmt::format("{} icinde '{}' bir yol (metin) olmali.", source_.filename().string(), key));
    }
    return project_root() / fs::path(value.get<std::string>());
}

// ---------------------------------------------------------------- shared steps

Json merge(const Json& base, const Json& over) {
    Json result = base;
    for (const auto& [key, value] : over.items()) {
        if (value.is_object() && result.contains(key) && result[key].is_object()) {
            result[key] = merge(result[key], value);
        } else {
            result[key] = value;
        }
    }
    return result;
}

Json flatten(const Json& d, const std::string& prefix) {
    Json out = Json::object();
    for (const auto& [name, value] : d.items()) {
        const std::string key = prefix + name;
        if (value.is_object()) {
            const Json inner = flatten(value, key + ".");
            for (const auto& [sub, leaf] : inner.items()) out[sub] = leaf;
        } else {
            out[key] = value;
        }
    }
    return out;
}

const Json& dig(const Json& data, std::string_view key) {
    const Json* node = &data;
    for (const auto& step : split(key)) {
        if (!node->is_object()) throw InvalidValueError(fmt::format("'{}' icinde '{}' bir nesne degil", key, step));
        if (!node->contains(step)) throw NotFoundError(fmt::format("'{}' bulunamadi", key));
        node = &(*node)[step];
    }
    return *node;
}

double num(const Json& value) {
    if (value.is_number()) return value.get<double>();
    throw InvalidValueError("sayi olmali");
}

// ---------------------------------------------------------------- warnings and state

void config_warning(const std::string& message) {
    if (!root_logger().handlers().empty()) {
        get_logger("config").warning(message);
        return;
    }
    std::lock_guard guard(state().lock);
    state().pending.push_back(message);
}

std::vector<std::string> take_pending_warnings() {
    std::lock_guard guard(state().lock);
    return std::exchange(state().pending, {});
}

void log_pending_warnings() {
    for (const auto& message : take_pending_warnings()) get_logger("config").warning(message);
}

std::vector<std::string> recovered() {
    std::lock_guard guard(state().lock);
    return state().recovered;
}

// ---------------------------------------------------------------- languages

void set_ui_language_source(UiLanguageSource source) {
    std::lock_guard guard(state().lock);
    state().ui_language = std::move(source);
}

std::optional<std::string> windows_language() {
    UiLanguageSource source;
    {
        std::lock_guard guard(state().lock);
        source = state().ui_language;
    }
    const std::optional<int> id = source ? source() : platform_ui_language();
    if (!id) return std::nullopt;
    const int primary = *id & 1023;
    for (const auto& lang : kWindowsLangs) {
        if (lang.primary_id == primary) return std::string(lang.code);
    }
    return std::nullopt;
}

void resolve_auto_languages(Json& data) {
    const std::optional<std::string> win = windows_language();
    for (const auto& pair : kLanguagePairs) {
        const auto dot = pair.setting.find('.');
        const std::string section(pair.setting.substr(0, dot));
        const std::string name(pair.setting.substr(dot + 1));
        const bool has = data.is_object() && data.contains(section) && data[section].is_object() &&
                         data[section].contains(name);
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
        std::string choice = "tr";
        if (win && is_ready(*win)) {
            choice = *win;
        } else if (is_ready("en")) {
            choice = "en";
        } else if (!ready.empty()) {
            choice = ready.front();
        }
        data[section][name] = choice;
    }
}

// ---------------------------------------------------------------- the user settings file

fs::path default_config_path() { return project_root() / "config.json"; }
fs::path user_settings_path() { return project_root() / USER_SETTINGS_NAME; }

UserSettings::UserSettings(fs::path folder, WallClock clock)
    : path_(std::move(folder) / USER_SETTINGS_NAME), clock_(std::move(clock)) {}

fs::path UserSettings::temp_path() const {
    fs::path tmp = path_;
    return tmp.replace_extension(".tmp");
}

Json UserSettings::read() const {
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec)) return Json::object();
    std::string text;
    try {
        const resources::Bytes bytes = resources::read_bytes(path_);
        text.assign(bytes.begin(), bytes.end());
    } catch (const Error& e) {
        return set_aside(e.what());
    }
    std::string_view body = text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    if (const auto bad = utf8_error(body)) {
        const auto [line, column] = line_column(body, *bad);
        return set_aside(fmt::format("UTF-8 degil: satir {}, sutun {}", line, column));
    }
    auto parsed = parse_json(body);
    if (auto* fault = std::get_if<ParseFault>(&parsed)) {
        return set_aside(fmt::format("{} (satir {}, sutun {})", fault->description, fault->line, fault->column));
    }
    Json& data = std::get<Json>(parsed);
    if (!data.is_object()) return set_aside("nesne degil");
    return std::move(data);
}

Json UserSettings::set_aside(const std::string& error_text) const {
    const fs::path folder = path_.parent_path();
    const std::string stamp = format_local_time(clock_ ? clock_() : std::chrono::system_clock::now(), "%Y%m%d_%H%M%S");
    std::string name;
    {
        // One set-aside at a time, and never onto an earlier one of the same second.
        std::lock_guard guard(state().lock);
        std::error_code ec;
        name = fmt::format("{}{}.json", SET_ASIDE_PREFIX, stamp);
        for (int n = 2; fs::exists(folder / name, ec) || fs::is_symlink(folder / name, ec); ++n) {
            name = fmt::format("{}{}_{}.json", SET_ASIDE_PREFIX, stamp, n);
        }
        fs::rename(path_, folder / name, ec);
        if (ec) return Json::object();  // met again by the next read
        state().recovered.push_back(name);
    }
    config_warning(fmt::format("{} bozuktu ({}); {} olarak kenara alindi, ayarlar varsayilan",
                               path_.filename().string(), error_text, name));
    return Json::object();
}

std::string format_user_settings(const Json& data) {
    std::string out;
    try {
        write_json(out, data, 0);
    } catch (const nlohmann::json::exception& e) {
        throw InvalidValueError(std::string("Ayar metni UTF-8 degil, yazilamadi: ") + e.what());
    }
    out += "\r\n";
    return out;
}

void UserSettings::write(const Json& data) const {
    const std::string text = format_user_settings(data);  // fails before any file is touched
    try {
        platform::durable_replace(path_, text, temp_path());
    } catch (const platform::OsError& e) {
        throw RuntimeError(e.what());
    }
}

void UserSettings::save(std::string_view key, const Json& value) const {
    Json data = read();
    const auto steps = split(key);
    Json* node = &data;
    std::vector<std::string> walked;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        walked.push_back(steps[i]);
        if (!node->contains(steps[i])) {
            (*node)[steps[i]] = Json::object();
        } else if (!(*node)[steps[i]].is_object()) {
            throw InvalidValueError(fmt::format("'{}' bir nesne degil, '{}' kaydedilemedi", join(walked, "."), key));
        }
        node = &(*node)[steps[i]];
    }
    (*node)[steps.back()] = value;
    write(data);
}

void UserSettings::reset(std::string_view key) const {
    Json data = read();
    const auto steps = split(key);
    std::vector<std::pair<Json*, std::string>> chain;
    Json* node = &data;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        if (!node->contains(steps[i]) || !(*node)[steps[i]].is_object()) return;
        chain.emplace_back(node, steps[i]);
        node = &(*node)[steps[i]];
    }
    if (!node->contains(steps.back())) return;
    node->erase(steps.back());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Json& parent = *it->first;
        if (parent[it->second].is_object() && parent[it->second].empty()) parent.erase(it->second);
    }
    write(data);
}

// ---------------------------------------------------------------- loading

Config load_config_with(const UserSettings* settings, const std::optional<fs::path>& path) {
    const fs::path file = path && !path->empty() ? *path : default_config_path();
    const std::string name = file.filename().string();
    if (!resources::exists(file)) throw ConfigError("Ayar dosyasi bulunamadi: " + file.string());

    const resources::Bytes bytes = resources::read_bytes(file);
    const std::string text(bytes.begin(), bytes.end());
    if (const auto bad = utf8_error(text)) {
        const auto [line, column] = line_column(text, *bad);
        throw ConfigError(fmt::format("{} bozuk: satir {}, sutun {} -> UTF-8 olmayan bayt", name, line, column));
    }
    auto parsed = parse_json(text);
    if (auto* fault = std::get_if<ParseFault>(&parsed)) {
        std::exception_ptr cause;
        try {
            throw InvalidValueError(fault->description);
        } catch (...) {
            cause = std::current_exception();
        }
        throw ConfigError(fmt::format("{} bozuk: satir {}, sutun {} -> {}", name, fault->line, fault->column,
                                      fault->description),
                          cause);
    }
    Json data = std::move(std::get<Json>(parsed));
    if (!data.is_object()) throw ConfigError(name + " en dista { } ile baslayan bir nesne olmali.");

    if (settings && same_file_path(file, default_config_path())) {
        const Json cleaned = sanitize_user_settings(data, settings->read());
        data = merge(data, cleaned);
    }
    resolve_auto_languages(data);
    return Config(std::move(data), file);
}

Config load_config(const std::optional<fs::path>& path, bool user) {
    if (!user) return load_config_with(nullptr, path);
    const UserSettings settings(project_root());
    return load_config_with(&settings, path);
}

void save_user_setting(std::string_view key, const Json& value) { UserSettings(project_root()).save(key, value); }

void reset_user_setting(std::string_view key) { UserSettings(project_root()).reset(key); }

}  // namespace zelto::core
