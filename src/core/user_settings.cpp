/*
 * Keeps one folder's user settings as a JSON object that is read and replaced as a whole. Saving
 * or resetting a key reads the file, edits the tree in memory and writes all of it back through a
 * temporary file. Content that cannot be used is renamed out of the way during the read, and the
 * caller carries on with an empty object. The names of such files gather in one list for the whole
 * process, guarded by a mutex, which recovered() copies out.
 */
#include "core/user_settings.hpp"

#include <mutex>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "core/config_warnings.hpp"
#include "core/json_tree.hpp"
#include "core/local_time.hpp"
#include "core/paths.hpp"
#include "core/resources.hpp"
#include "platform/files.hpp"

namespace zelto::core {

namespace fs = std::filesystem;

namespace {

// The set-aside names, under one lock that also keeps two set-asides from racing.
struct SetAsides {
    std::mutex lock;
    std::vector<std::string> names;
};

SetAsides& set_asides() {
    // Built on first use, which the language makes thread-safe, so it does not depend on the
    // start-up order of other statics.
    static SetAsides s;
    return s;
}

}  // namespace

fs::path user_settings_path() { return project_root() / USER_SETTINGS_NAME; }

UserSettings::UserSettings(fs::path folder, WallClock clock)
    : path_(std::move(folder) / USER_SETTINGS_NAME), clock_(std::move(clock)) {}

fs::path UserSettings::temp_path() const {
    // Works on a copy because replace_extension changes the path in place. The result lies in the
    // same folder as the settings file.
    fs::path tmp = path_;
    return tmp.replace_extension(".tmp");
}

Json UserSettings::read() const {
    std::error_code ec;
    // A missing file, a folder of that name or a failed query all count as no settings; nothing is
    // set aside for them.
    if (!fs::is_regular_file(path_, ec)) return Json::object();
    std::string text;
    try {
        const resources::Bytes bytes = resources::read_bytes(path_);
        text.assign(bytes.begin(), bytes.end());
    } catch (const Error& e) {
        return set_aside(e.what());
    }
    std::string_view body = text;
    // Drops a leading UTF-8 byte order mark, so the parser sees the JSON text alone.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    auto parsed = parse_json_text(body);
    if (const auto* fault = std::get_if<JsonFault>(&parsed)) {
        if (fault->kind == JsonFault::Kind::not_utf8) {
            return set_aside(fmt::format("UTF-8 degil: satir {}, sutun {}", fault->at.line, fault->at.column));
        }
        return set_aside(fmt::format("{} (satir {}, sutun {})", fault->description, fault->at.line, fault->at.column));
    }
    Json& data = std::get<Json>(parsed);
    if (!data.is_object()) return set_aside("nesne degil");
    // data is a reference into parsed, so without the move the whole tree would be copied.
    return std::move(data);
}

Json UserSettings::set_aside(const std::string& error_text) const {
    const fs::path folder = path_.parent_path();
    // Without a clock given to the constructor, the system clock supplies the time.
    const std::string stamp = format_local_time(clock_ ? clock_() : std::chrono::system_clock::now(), "%Y%m%d_%H%M%S");
    std::string name;
    {
        // One set-aside at a time, and never onto an earlier one of the same second.
        std::lock_guard guard(set_asides().lock);
        std::error_code ec;
        name = fmt::format("{}{}.json", SET_ASIDE_PREFIX, stamp);
        // The first name has no number, the next in the same second ends in "_2", then "_3".
        // is_symlink is asked as well because exists follows links and reports false for one whose
        // target is gone, although the name is taken. The lock covers both choice and rename, so
        // two threads cannot settle on the same name.
        for (int n = 2; fs::exists(folder / name, ec) || fs::is_symlink(folder / name, ec); ++n) {
            name = fmt::format("{}{}_{}.json", SET_ASIDE_PREFIX, stamp, n);
        }
        fs::rename(path_, folder / name, ec);
        if (ec) return Json::object();  // met again by the next read
        set_asides().names.push_back(name);
    }
    // Runs after the lock is released; the mutex is not recursive, so a warning that led to
    // recovered() while it was held would deadlock.
    config_warning(fmt::format("{} bozuktu ({}); {} olarak kenara alindi, ayarlar varsayilan",
                               path_.filename().string(), error_text, name));
    return Json::object();
}

void UserSettings::write(const Json& data) const {
    const std::string text = format_user_settings(data);  // fails before any file is touched
    try {
        platform::durable_replace(path_, text, temp_path());
    } catch (const platform::OsError& e) {
        throw RuntimeError(e.what());
    }
}

// Missing objects on the way are created: "spiral.rings" saved into {} gives {"spiral": {"rings":
// ...}}. If the read has just set a corrupt file aside, the new file holds this key alone.
void UserSettings::save(std::string_view key, const Json& value) const {
    Json data = read();
    const auto steps = split_key(key);
    Json* node = &data;
    std::vector<std::string> walked;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        walked.push_back(steps[i]);
        if (!node->contains(steps[i])) {
            (*node)[steps[i]] = Json::object();
        } else if (!(*node)[steps[i]].is_object()) {
            throw InvalidValueError(fmt::format("'{}' bir nesne degil, '{}' kaydedilemedi", join_key(walked), key));
        }
        node = &(*node)[steps[i]];
    }
    (*node)[steps.back()] = value;
    write(data);
}

// The read can still set a corrupt file aside; the key is then absent and nothing is written.
void UserSettings::reset(std::string_view key) const {
    Json data = read();
    const auto steps = split_key(key);
    std::vector<std::pair<Json*, std::string>> chain;
    Json* node = &data;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        if (!node->contains(steps[i]) || !(*node)[steps[i]].is_object()) return;
        chain.emplace_back(node, steps[i]);
        node = &(*node)[steps[i]];
    }
    if (!node->contains(steps.back())) return;
    node->erase(steps.back());
    // Goes from the deepest parent upward, since an object may become empty only once its child is
    // gone. Resetting "bot.mode" in {"bot": {"mode": "izle"}} leaves {}, but "bot" stays if it
    // also holds "scan". Erasing a child does not move its ancestors, so the remaining pointers
    // stay valid.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Json& parent = *it->first;
        if (parent[it->second].is_object() && parent[it->second].empty()) parent.erase(it->second);
    }
    write(data);
}

void save_user_setting(std::string_view key, const Json& value) { UserSettings(project_root()).save(key, value); }

void reset_user_setting(std::string_view key) { UserSettings(project_root()).reset(key); }

std::vector<std::string> recovered() {
    std::lock_guard guard(set_asides().lock);
    // The copy is made before the guard lets go of the lock, so callers hold a list of their own.
    return set_asides().names;
}

}  // namespace zelto::core
