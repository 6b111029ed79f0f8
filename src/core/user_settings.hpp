#pragma once
// The user settings file "user_settings.json" of the program folder: the
// values the user changed, read whole, replaced whole, and set aside under a
// new name when it cannot be read.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace zelto::core {

inline constexpr std::string_view USER_SETTINGS_NAME = "user_settings.json";
inline constexpr std::string_view SET_ASIDE_PREFIX = "user_settings.bozuk_";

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

// UserSettings::save and reset on the program folder's file.
void save_user_setting(std::string_view key, const Json& value);
void reset_user_setting(std::string_view key);

// The names (without folder) of the user settings files set aside in this
// process, oldest first; the list only grows.
std::vector<std::string> recovered();

}  // namespace zelto::core
