#pragma once
// The merged, read-only configuration: built-in defaults with the user's checked
// settings laid over them and "auto" languages resolved.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/json_tree.hpp"
#include "core/paths.hpp"
#include "core/user_settings.hpp"

namespace zelto::platform {
class Process;
}

namespace zelto::core {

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

// project_root() / "config.json" (always served by the built-in copy).
std::filesystem::path default_config_path();

// The built-in defaults merged with the checked user settings of the program
// folder; "auto" languages resolved from the system's UI language, which
// `process` is asked for once per load. ConfigError for a missing or broken
// defaults file. `path` other than the defaults file loads that file alone.
Config load_config(platform::Process& process, const std::optional<std::filesystem::path>& path = std::nullopt,
                   bool user = true);
// The same with the user settings of `settings` (null: without user settings)
// and the system's UI language code as windows_language gives it.
Config load_config_with(const UserSettings* settings, const std::optional<std::string>& system_language,
                        const std::optional<std::filesystem::path>& path = std::nullopt);

// The system's UI language as a code: "tr", "en", "vi", "zh", or nothing (an
// unknown language, or a system that cannot tell).
std::optional<std::string> windows_language(platform::Process& process);

// Replaces "auto" (in any case) in "panel.language" and "bot.game_language" by
// a ready code: the system's language when ready, else "en" when ready, else
// the first ready code, else "tr".
void resolve_auto_languages(Json& data, const std::optional<std::string>& system_language);

}  // namespace zelto::core
