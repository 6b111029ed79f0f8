#pragma once
// What every step of node collection shares: the collector's settings, the
// screen-name groups its waits are built from, the no-click zones over the
// game's own interface, the half-open point tests, and the "collect" logger.
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "base/geometry.hpp"
#include "core/config.hpp"
#include "core/logger.hpp"
#include "vision/screens.hpp"
#include "vision/template.hpp"

namespace zelto::bot {

// A sequence of screen names a wait accepts, in the order the caller lists them.
using Names = std::vector<std::string_view>;

// The two forms of a node's info box: with TOPLA, and without it (taken).
inline constexpr std::array<std::string_view, 2> NODE_SCREENS = {"node_kutusu", "node_kutusu_dolu"};
// The troop panel with a free troop, and with all troops out.
inline constexpr std::array<std::string_view, 2> PANEL_SCREENS = {"kita_paneli", "kita_paneli_dolu"};
// Boxes a click on the map can open.
inline constexpr std::array<std::string_view, 5> POPUP_SCREENS = {"node_kutusu", "node_kutusu_dolu", "barbar_kutusu",
                                                                  vision::POPUP_UNKNOWN, vision::ATTACK_BOX};
// Screens told by something missing: a wait trusts them only over time.
inline constexpr std::array<std::string_view, 3> UNSURE = {"kita_paneli_dolu", "node_kutusu_dolu",
                                                           vision::POPUP_UNKNOWN};
// Screens a wait accepts at first sight.
inline constexpr std::array<std::string_view, 1> NO_SETTLE = {"harita"};
// Buttons of the troop panel the leaving click must not land on.
inline constexpr std::array<std::string_view, 2> PANEL_DANGER = {"yeni_kitalar", "intikal_et_kucuk"};

// How the alliance test's close button is sought and how long the window may stay.
struct AllianceTestSettings {
    int dx = 227;  // from the emblem's top-left to the X's expected top-left
    int dy = 50;
    int x_tol = 12;  // search margin on every side
    double x_min_score = 0.75;
    int max_clicks = 3;
    double poll_s = 0.5;
    double timeout_s = 90.0;

    // The section collect.alliance_test; every key is required.
    static AllianceTestSettings from_config(const core::Section& s);
};

struct CollectSettings {
    double ui_timeout_s = 3.0;  // one screen wait, and the warning and chat waits
    double ui_poll_s = 0.3;     // pause between two looks
    AllianceTestSettings alliance;
    double absence_confirm_s = 1.0;  // least time an unsure screen is watched
    int absence_confirm_frames = 2;  // least sightings of an unsure screen
    int settle_px = 3;               // largest button move of a settled layout
    double settle_poll_s = 0.12;     // pause after an unsettled screen
    // Where to click a node, as fractions of its blob's width and height, in order of trial.
    std::vector<std::pair<double, double>> click_points;
    // Rectangles of the reference frame no node click may hit.
    std::vector<Rect> no_click;

    // The section "collect", read in the order above except that the two
    // timings and the click points come first; a missing key is a ConfigError,
    // whole numbers are cut toward zero.
    static CollectSettings from_config(const core::Config& cfg);

    // Whether a point (unrounded) lies in a no-click zone; left and top edges
    // belong to a zone, right and bottom edges do not.
    bool in_ui(double x, double y) const;
};

// Whether a pixel lies inside a match's rectangle, with the same half-open rule.
bool inside(std::pair<int, int> point, const vision::Match& m);

// The match of a name among a screen's buttons or anchors; null when not seen.
const vision::Match* match_of(const vision::Ordered<vision::Match>& matches, std::string_view name);

// The logger of node collection.
core::Logger& collect_log();

}  // namespace zelto::bot
