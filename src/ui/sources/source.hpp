#pragma once
// What the panel and a bot source say to each other: the run choices, the
// status snapshot the panel polls and draws, the activity feed's events, the
// alert card, and the source interface itself. No Qt: the live and demo sources
// are tested without a display.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/ordered_map.hpp>

#include "base/map.hpp"
#include "bot/plan/spiral.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"

namespace zelto::ui {

// Event levels; also the keys of the feed's colours (theme LEVEL_COLORS).
inline constexpr std::string_view INFO = "info";
inline constexpr std::string_view SUCCESS = "success";
inline constexpr std::string_view WARNING = "warning";
inline constexpr std::string_view ERROR = "error";

// A headline shown as given, or a locale text worded in the language current
// at the moment it is shown (so a snapshot made before a language switch shows
// in the new language).
using ShownText = std::variant<std::string, core::i18n::Lazy>;
// The text to show now.
std::string shown(const ShownText& text);

// The user's run choices. The panel keeps one for its lifetime and changes it
// in place; it never changes while a session runs or is paused.
struct Settings {
    std::string mode = "topla";   // "topla": gather; "izle": watch only
    int rings = 2;                // spiral rings to scan at the start
    int rings_max = 6;            // the most rings the spiral may grow to
    std::string scan = "spiral";  // "spiral": round the city; "polygon": the user's area
    std::vector<MapPos> points;   // corners of the user's area

    // From bot.mode, spiral.rings, spiral.rings_max, bot.scan and
    // manual.points, ring counts and corners as integers. ConfigError for a
    // missing key or a value that is no integer (pair).
    static Settings from_config(const core::Config& cfg);
};

// The alert card's content. Sources hand it out as shared_ptr<const Alert>:
// the panel shows each object once and tells alerts apart by identity, so a
// standing alert stays the same object and every new alert is a new one, even
// with equal fields.
struct Alert {
    Alert(std::string title_text, std::string message_text, std::string kind_text = "")
        : title(std::move(title_text)), message(std::move(message_text)), kind(std::move(kind_text)) {}

    std::string title;
    std::string message;
    std::string kind;  // "city": the bot cannot get back to the city; else empty

    friend bool operator==(const Alert&, const Alert&) = default;
};

// A scanned cell centre and the scan's age in seconds (0 up to MapData::ttl_s).
struct ScannedCell {
    int x = 0;
    int y = 0;
    double age = 0.0;
    friend bool operator==(const ScannedCell&, const ScannedCell&) = default;
};

// What the minimap draws, rebuilt by the source for each snapshot.
struct MapData {
    MapData(MapPos anchor_pos, bot::CellSize cell_extent, int rings_now, int rings_limit, double ttl)
        : anchor(anchor_pos), cell(cell_extent), rings(rings_now), rings_max(rings_limit), ttl_s(ttl) {}

    MapPos anchor;       // the spiral's centre: the city
    bot::CellSize cell;  // one scan cell in map units
    int rings;           // rings scanned now
    int rings_max;       // ring limit
    double ttl_s;        // how long a scanned cell stays remembered
    std::vector<ScannedCell> scanned;
    std::optional<MapPos> camera;
    std::vector<MapPos> sent;   // nodes troops went to, still remembered
    std::vector<MapPos> watch;  // nodes watched while no troop is free
    // The route through the user's area; an empty route still selects the
    // route view, none the spiral view.
    std::optional<std::vector<MapPos>> route;
    std::vector<MapPos> upcoming;  // the next route cells
    std::vector<MapPos> area;      // the user's area corners
};

// (position counted from 1, route length) on the route through the user's area.
struct Tour {
    int position = 0;
    int length = 0;
    friend bool operator==(const Tour&, const Tour&) = default;
};

// The session's counters by name, in the order the source wrote them.
using Counters = nlohmann::ordered_map<std::string, std::int64_t>;

// The source's state at one moment. Read-only for the panel.
struct Snapshot {
    bool running = false;
    bool paused = false;
    ShownText phase = core::i18n::lazy_t("ph.ready");  // a new one per record
    ShownText detail = core::i18n::lazy_t("ph.ready_detail");
    std::optional<MapPos> camera;
    std::optional<bool> troops_full;  // true: no troop free; none: not read yet
    int watching = 0;
    int ring = 0;
    int rings_max = 0;
    std::optional<int> region_limit;  // ring limit set by another map region
    std::optional<Tour> tour;
    double uptime_s = 0.0;  // active seconds, pauses excluded
    Counters stats;
    std::shared_ptr<const Alert> alert;
    std::optional<MapData> map;
};

// A counter of the snapshot, 0 when the source has not written it.
std::int64_t counter(const Snapshot& snapshot, std::string_view name);

// One line of the activity feed.
struct Event {
    Event(std::string time_text, std::string level_text, std::string line)
        : time(std::move(time_text)), level(std::move(level_text)), text(std::move(line)) {}

    std::string time;   // local "%H:%M:%S" when the producer made it
    std::string level;  // INFO, SUCCESS, WARNING or ERROR
    std::string text;   // shown as it is

    friend bool operator==(const Event&, const Event&) = default;
};

// A bot behind the panel: the live bot or the demo. Every call comes on the
// GUI thread. start while a session runs, resume without a paused session and
// pause without a running one are ignored; a session's problems reach the
// panel only through snapshots and events, never as exceptions.
class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    virtual ~Source() = default;

    // A new session; city is the city's map position when the user gave one.
    virtual void start(const Settings& settings, std::optional<MapPos> city = std::nullopt) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void end() = 0;
    // The current state, called on every refresh tick.
    virtual Snapshot snapshot() = 0;
    virtual void dismiss_alert() = 0;
    // The events since the previous call, oldest first; the source forgets them.
    virtual std::vector<Event> drain_events() = 0;
    // Ends the session and releases what the source holds.
    virtual void close() {}
};

}  // namespace zelto::ui
