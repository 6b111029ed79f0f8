#pragma once
// The merged, read-only configuration: built-in defaults with the user's checked
// settings laid over them, and the user settings file that holds those settings.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/paths.hpp"

namespace zelto::core {

using Json = nlohmann::ordered_json;

class Config {
public:
    Config(Json data, std::filesystem::path source);

    // The stored value under a dotted key ("nav.settle_s"); ConfigError when missing.
    const Json& get(std::string_view key) const;
    // project_root() joined with the value of a path setting.
    std::filesystem::path path(std::string_view key) const;
    // The defaults file that was read.
    const std::filesystem::path& source() const { return source_; }

private:
    Json data_;
    std::filesystem::path source_;
};

inline constexpr std::string_view USER_SETTINGS_NAME = "user_settings.json";
inline constexpr std::string_view SET_ASIDE_PREFIX = "user_settings.bozuk_";

// project_root() / "config.json" (always served by the built-in copy).
std::filesystem::path default_config_path();
// project_root() / "user_settings.json".
std::filesystem::path user_settings_path();

// The user settings file of one folder: read (a corrupt file is set aside),
// written whole through "user_settings.tmp", one dotted key saved or reset.
class UserSettings {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` gives the local time used in set-aside names (tests fix it).
    explicit UserSettings(std::filesystem::path folder, WallClock clock = {});

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path temp_path() const;

    // The user object: {} when there is no file; a file that is unreadable, not
    // UTF-8, not JSON or no object is set aside and {} returned.
    Json read() const;
    // Stores one dotted key (no checks); InvalidValueError when a leading step
    // holds something that is not an object. Writes nothing on any error.
    void save(std::string_view key, const Json& value) const;
    // Removes one dotted key and every object that it leaves empty; writes
    // nothing when the key is not there.
    void reset(std::string_view key) const;
    // Replaces the file in one step; the old file stays as it was on any error.
    void write(const Json& data) const;

private:
    Json set_aside(const std::string& error_text) const;

    std::filesystem::path path_;
    WallClock clock_;
};

// The text of the user settings file: two-space indent, CR LF line breaks,
// non-ASCII as itself, reals shortest with ".0". InvalidValueError for a real
// that is not finite (it would not read back).
std::string format_user_settings(const Json& data);

// The built-in defaults merged with the checked user settings of the program
// folder; "auto" languages resolved. ConfigError for a missing or broken
// defaults file. `path` other than the defaults file loads that file alone.
Config load_config(const std::optional<std::filesystem::path>& path = std::nullopt, bool user = true);
// The same with the user settings of `settings` (null: without user settings).
Config load_config_with(const UserSettings* settings, const std::optional<std::filesystem::path>& path = std::nullopt);

void save_user_setting(std::string_view key, const Json& value);
void reset_user_setting(std::string_view key);

// The names (without folder) of the user settings files set aside in this process.
std::vector<std::string> recovered();

// "config" warnings raised before logging has an output wait here; the entry
// writes them once logging is set up. With an output they go to the log at once.
void config_warning(const std::string& message);
std::vector<std::string> take_pending_warnings();
// Writes the waiting warnings to the logger "config".
void log_pending_warnings();

// The system's UI language as a code: "tr", "en", "vi", "zh", or nothing.
std::optional<std::string> windows_language();
// Where the system's UI language id (a Windows LANGID) comes from; tests set
// their own, an empty function restores the platform's process facts.
using UiLanguageSource = std::function<std::optional<int>()>;
void set_ui_language_source(UiLanguageSource source);

// Replaces "auto" in "panel.language" and "bot.game_language" by a ready code.
void resolve_auto_languages(Json& data);

// base with over laid on it: objects merged member by member, anything else replaced.
Json merge(const Json& base, const Json& over);
// Dotted keys to leaf values, in order; arrays are leaves, empty objects vanish.
Json flatten(const Json& d, const std::string& prefix = "");
// The value at a dotted key: NotFoundError for a missing step, InvalidValueError
// for a step into something that is not an object.
const Json& dig(const Json& data, std::string_view key);
// A number as a real; InvalidValueError "sayi olmali" for booleans and the rest.
double num(const Json& value);

}  // namespace zelto::core
