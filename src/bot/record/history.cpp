#include "bot/record/history.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "platform/files.hpp"

namespace zelto::bot {

using core::Json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 7> kFields = {"started", "ended", "active_min", "reason",
                                                     "mode",    "stats", "settings"};

struct HistorySettings {
    double min_minutes;
    std::string min_minutes_text;  // as stored: the built-in 5 shows as "5"
    int max_rows;

    static HistorySettings from_config(const core::Config& cfg) {
        const core::Section s(cfg, "history");
        return {s.real("min_minutes"), core::text_value(s.get("min_minutes")), s.integer("max_rows")};
    }
};

// The lines of a text split at LF, CR LF and CR only: a record's text may hold
// U+0085 or U+2028, which the writer leaves raw. A final line end makes no
// extra empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The text of a file-system error: the system's text and the path it names,
// as the platform layer words its own.
std::string filesystem_error_text(const fs::filesystem_error& e) {
    return e.code().message() + ": '" + e.path1().string() + "'";
}

bool ends_with_line_end(std::string_view text) { return text.ends_with('\n') || text.ends_with('\r'); }

// Earlier versions locked the history through an empty file beside it, which
// stayed in the folder; it serves nothing now and goes when it can.
void remove_old_lock(const fs::path& file) {
    const fs::path lock = file.string() + ".lock";
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(lock, ec)) && fs::file_size(lock, ec) == 0 && !ec) fs::remove(lock, ec);
}

// The newest `keep` lines when the text holds more, each ended by this
// system's line end; nothing when it holds no more than that.
std::optional<std::string> newest_lines(std::string_view text, std::size_t keep) {
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.size() <= keep) return std::nullopt;
    const std::string_view end = platform::text_line_end();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = lines.size() - keep; i < lines.size(); ++i) {
        out += lines[i];
        out += end;
    }
    return out;
}

Json to_json(const Record& rec) {
    Json stats = Json::object();
    for (const auto& [name, count] : rec.stats) stats[name] = count;
    Json settings = Json::object();
    for (const auto& [key, value] : rec.settings) settings[key] = value;
    return Json{{"started", rec.started},         {"ended", rec.ended}, {"active_min", rec.active_min},
                {"reason", rec.reason},           {"mode", rec.mode},   {"stats", std::move(stats)},
                {"settings", std::move(settings)}};
}

bool is_real(const Json& value) { return value.is_number(); }

bool is_count(const Json& value) {
    return value.is_number_integer() &&
           !(value.is_number_unsigned() &&
             value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// One line as a record, or nothing when it is not a whole one: not JSON, not
// an object, a key that is no field, a required field missing, or a field of
// the wrong kind.
std::optional<Record> parse_record(std::string_view line) {
    auto parsed = core::parse_json_text(line);
    const Json* obj = std::get_if<Json>(&parsed);
    if (!obj || !obj->is_object()) return std::nullopt;
    for (const auto& [key, value] : obj->items())
        if (std::find(kFields.begin(), kFields.end(), key) == kFields.end()) return std::nullopt;
    for (const char* key : {"started", "ended", "active_min"})
        if (!obj->contains(key) || !is_real((*obj)[key])) return std::nullopt;
    if (!obj->contains("reason") || !(*obj)["reason"].is_string()) return std::nullopt;

    Record rec((*obj)["started"].get<double>(), (*obj)["ended"].get<double>(), (*obj)["active_min"].get<double>(),
               (*obj)["reason"].get<std::string>());
    if (const auto mode = obj->find("mode"); mode != obj->end()) {
        if (!mode->is_string()) return std::nullopt;
        rec.mode = mode->get<std::string>();
    }
    if (const auto stats = obj->find("stats"); stats != obj->end()) {
        if (!stats->is_object()) return std::nullopt;
        for (const auto& [name, count] : stats->items()) {
            if (!is_count(count)) return std::nullopt;
            rec.stats[name] = count.get<std::int64_t>();
        }
    }
    if (const auto settings = obj->find("settings"); settings != obj->end()) {
        if (!settings->is_object()) return std::nullopt;
        for (const auto& [key, value] : settings->items()) rec.settings[key] = value;
    }
    return rec;
}

template <typename Map, typename Same>
bool same_entries(const Map& a, const Map& b, Same same) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
        const auto other = b.find(entry.first);
        return other != b.end() && same(entry.second, other->second);
    });
}

}  // namespace

Record::Record(double started_, double ended_, double active_min_, std::string reason_, std::string mode_,
               RunCounters stats_, RunSettings settings_)
    : started(started_),
      ended(ended_),
      active_min(active_min_),
      reason(std::move(reason_)),
      mode(std::move(mode_)),
      stats(std::move(stats_)),
      settings(std::move(settings_)) {}

double Record::sent_per_hour() const {
    const double hours = active_min / 60.0;
    if (!(hours > 0.0)) return 0.0;
    const auto sent = stats.find("sent");
    return static_cast<double>(sent == stats.end() ? 0 : sent->second) / hours;
}

bool operator==(const Record& a, const Record& b) {
    // Nested maps compare without regard to their key order too.
    const auto same_value = [](const Json& x, const Json& y) { return nlohmann::json(x) == nlohmann::json(y); };
    return a.started == b.started && a.ended == b.ended && a.active_min == b.active_min && a.reason == b.reason &&
           a.mode == b.mode && same_entries(a.stats, b.stats, std::equal_to<>()) &&
           same_entries(a.settings, b.settings, same_value);
}

std::string reason_text(std::string_view reason) {
    std::string_view code = reason;
    for (const auto& [text, legacy_code] : LEGACY_REASONS)
        if (text == reason) code = legacy_code;
    const std::string key = "reason." + std::string(code);
    return core::i18n::has(key) ? core::i18n::t(key) : std::string(reason);
}

namespace history {

double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

fs::path path(const fs::path& root, const core::Config& cfg) {
    return root / core::Section(cfg, "history").text("file");
}

std::string line(const Record& rec) { return core::format_json_line(to_json(rec)); }

bool record(const fs::path& root, const core::Config& cfg, const Record& rec) {
    const HistorySettings s = HistorySettings::from_config(cfg);
    if (rec.active_min < s.min_minutes) {
        history_log().info(
            fmt::format("Gecmise yazilmadi: oturum {:.1f} dk (en az {} dk)", rec.active_min, s.min_minutes_text));
        return false;
    }
    const fs::path file = path(root, cfg);
    // A limit below 1 still keeps the new line.
    const std::size_t keep = static_cast<std::size_t>(std::max(s.max_rows, 1));
    try {
        const std::string text = line(rec);
        fs::create_directories(file.parent_path());
        // The file itself is opened, locked (a second writer waits its turn) and
        // appended to: nothing new is made in the folder, so a folder that only
        // lets the history grow still keeps every session.
        platform::AppendFile history(file);
        const std::string old = history.read();
        // A torn last line (a crash in the middle of a write) keeps to itself.
        const std::string_view end = platform::text_line_end();
        std::string add;
        if (!old.empty() && !ends_with_line_end(old)) add += end;
        add += text;
        add += end;
        history.append(add);
        remove_old_lock(file);
        if (const auto kept = newest_lines(old + add, keep)) {
            try {
                history.rewrite(*kept);
            } catch (const platform::OsError& e) {
                // The new line stays where it is; only the oldest ones could not go.
                history_log().warning(fmt::format(
                    "Oturum gecmisi yazilamadi: satir eklendi, dosya {} satira indirilemedi: {}", keep, e.what()));
                return false;
            }
        }
    } catch (const fs::filesystem_error& e) {
        history_log().warning("Oturum gecmisi yazilamadi: " + filesystem_error_text(e));
        return false;
    } catch (const platform::OsError& e) {
        history_log().warning(std::string("Oturum gecmisi yazilamadi: ") + e.what());
        return false;
    } catch (const InvalidValueError& e) {
        // A settings value without a JSON form: nothing is written.
        history_log().warning(std::string("Oturum gecmisi yazilamadi: ") + e.what());
        return false;
    }
    const auto sent = rec.stats.find("sent");
    history_log().info(fmt::format("Oturum gecmise yazildi: {:.0f} dk, {} gonderim ({})", rec.active_min,
                                   sent == rec.stats.end() ? 0 : sent->second, rec.reason));
    return true;
}

std::vector<Record> load(const fs::path& root, const core::Config& cfg) {
    const fs::path file = path(root, cfg);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    const std::string bytes = platform::read_file(file);
    std::string_view text = bytes;
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    std::vector<Record> records;
    for (const std::string_view l : split_lines(text))
        if (auto rec = parse_record(l)) records.push_back(std::move(*rec));
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.started > b.started; });
    return records;
}

}  // namespace history

}  // namespace zelto::bot
