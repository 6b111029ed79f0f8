#pragma once
// How the live source reads the bot's log: the ordered table of log-line
// rules (the first rule whose pattern matches a message decides what the
// message shows: a feed event, the phase and detail, the minimap's camera,
// the watched screen), the ordered table that turns a stop error's message
// into the alert text, and the small text helpers both use.
//
// The wording of the bot's log lines is an interface: each row's pattern
// follows the line its producer writes.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/map.hpp"
#include "core/logger.hpp"
#include "ui/sources/pattern.hpp"
#include "ui/sources/source.hpp"

namespace zelto::ui {

// What one log line shows. Texts are worded when the line is read.
struct RuleOut {
    std::optional<std::pair<std::string, std::string>> event;  // level, text
    std::optional<std::pair<std::string, std::string>> phase;  // phase, detail (only while running)
    std::optional<MapPos> camera;
    std::optional<std::string> screen;  // a screen name (only in the watch mode while running)

    bool empty() const { return !event && !phase && !camera && !screen; }
};

struct LogRule {
    Pattern pattern;
    std::function<RuleOut(const Match&)> handler;
};

// A map position as the bot prints it: "(x, y)" with groups x and y.
inline constexpr std::string_view XY = R"(\((?P<x>\d+), (?P<y>\d+)\))";

// The 74 log-line rules in search order, built once.
const std::vector<LogRule>& log_rules();

// The rule that takes a message (row numbered from 1) and what it gives.
struct RuleHit {
    int row = 0;
    RuleOut out;
};
std::optional<RuleHit> match_log_line(std::string_view message);

// What a record shows in the panel: its rule's output; unmatched, an error
// (or worse) as a raw "error" event, a warning as a raw "warning" event,
// anything lower nothing.
RuleOut read_record(core::Level level, std::string_view message);

// ---- text helpers of the rules

// "(x, y)" from the x and y groups of a hit, digits as logged.
std::string xy(const Match& m);
// The history reason code of a stop reason: "f12" when it holds "F12", else
// "corner" when it holds "kose", else the text itself.
std::string brake(std::string_view reason);
// A bot mode for people: the "mode." text when the tables have it, else the mode.
std::string mode_text(std::string_view mode);
// A reason the harvester gives for dropping a node, in the UI language when it
// is one of MISS_WHY's whole texts, else unchanged.
std::string why(std::string_view reason);
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> MISS_WHY = {{
    {"ekran haritada degil", "why.not_map"},
    {"kazma var, kapilmis", "why.pickaxe"},
    {"baska bir kita geliyor", "why.incoming"},
    {"orada kristal yok, bos arazi olabilir", "why.no_crystal"},
}};

// ---- stop errors as alert texts

struct AlertRule {
    Pattern pattern;  // "." also takes a line break
    std::function<std::string(const Match&)> handler;
};

// The 12 alert rules in search order, built once.
const std::vector<AlertRule>& alert_rules();
// The alert rule (numbered from 1) that takes a stop message, if any.
std::optional<int> alert_row(std::string_view message);
// The alert message for a stop error's message: the first matching rule's
// text in the UI language, else the message unchanged.
std::string error_text(std::string_view message);
// The alert of a bot that cannot get back to the city; a new object per call.
std::shared_ptr<const Alert> city_alert();

}  // namespace zelto::ui
