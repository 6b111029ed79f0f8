#pragma once
// The session history: one JSON line per finished session in
// history.file ("logs/oturum_gecmisi.jsonl"), oldest first, at most
// history.max_rows lines. The live source records each finished session, the
// history view loads them back (newest first) and the problem report packs the
// file as it is. The module keeps no state between calls.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config.hpp"
#include "core/json_text.hpp"

namespace zelto::bot {

// The harvester's counters by name, in the harvester's order.
using RunCounters = nlohmann::ordered_map<std::string, std::int64_t>;
// The settings a run used, by configuration key, in the order given.
using RunSettings = nlohmann::ordered_map<std::string, core::Json>;

// One finished session. The field order is the key order of its line.
struct Record {
    Record(double started, double ended, double active_min, std::string reason, std::string mode = "topla",
           RunCounters stats = {}, RunSettings settings = {});

    double started;      // wall-clock seconds since the epoch (history::now)
    double ended;        // same clock
    double active_min;   // minutes the bot ran, pauses left out
    std::string reason;  // "end", "f12", "corner", "stopped", or the stop's own text
    std::string mode;    // "topla" or "izle"
    RunCounters stats;   // the harvester's counters, without its start time
    RunSettings settings;

    // Troops sent per active hour; 0.0 without active time.
    double sent_per_hour() const;

    // Equal fields; maps are equal whatever their key order.
    friend bool operator==(const Record& a, const Record& b);
};

// The stop texts that older versions stored in place of a reason code.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> LEGACY_REASONS = {{
    {"KAPAT", "end"},
    {"F12'ye bas\xc4\xb1ld\xc4\xb1", "f12"},
    {"fare sol \xc3\xbcst k\xc3\xb6\xc5\x9f"
     "eye g\xc3\xb6t\xc3\xbcr\xc3\xbcld\xc3\xbc",
     "corner"},
    {"bot durdu", "stopped"},
}};

// A stop reason as the user reads it: "reason." + code in the current UI
// language (legacy texts first turned into their code); any other text as it is.
std::string reason_text(std::string_view reason);

namespace history {

// The wall clock in seconds since the epoch, with fraction.
double now();

// root joined with history.file (an absolute setting stands as it is).
std::filesystem::path path(const std::filesystem::path& root, const core::Config& cfg);

// The record's line, without its line end.
std::string line(const Record& rec);

// Appends the record's line to the file and, when the file then holds more than
// history.max_rows lines, rewrites it in place with the newest of them; a
// session shorter than history.min_minutes is not written. Only the file itself
// is opened and locked, never a new one beside it, so a folder that lets the
// file grow but makes no new files keeps every record; a second writer waits
// its turn. False (with a warning naming what failed) when the line could not
// be added or the file not cut back, the added line then staying in place;
// a missing setting is a ConfigError.
bool record(const std::filesystem::path& root, const core::Config& cfg, const Record& rec);

// Every readable line, newest start first (equal starts in file order); a line
// that is not a whole record is skipped on its own. Empty without a file;
// OsError when the file cannot be read.
std::vector<Record> load(const std::filesystem::path& root, const core::Config& cfg);

}  // namespace history

}  // namespace zelto::bot
