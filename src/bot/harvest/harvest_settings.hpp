#pragma once
// Every setting of the harvest engine, read once when a harvester is built, in
// a fixed order and without defaults: a missing key or a value that cannot be
// read stops the build with a ConfigError. A resume rereads only the three
// lifetimes that the user may have changed while paused.
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.hpp"
#include "base/map.hpp"
#include "bot/plan/spiral.hpp"
#include "core/config.hpp"
#include "core/values.hpp"

namespace zelto::bot {

// A lifetime given in minutes, in seconds: 0 or less lives for ever.
double ttl_from_minutes(double minutes);

// The three lifetimes a resume rereads, in seconds, each read on its own so a
// failing key leaves the ones after it unread.
double memory_ttl_s(const core::Config& cfg);
double sent_ttl_s(const core::Config& cfg);
double watch_ttl_s(const core::Config& cfg);

// The manual route's parameters, converted as the route wants them.
struct ManualRouteSettings {
    double min_cover = 0.3;
    int cover_samples = 5;
    double jump_closer = 0.3;
    int jump_min_rings = 3;
};

struct HarvestSettings {
    CellSize cell;
    int rings_start = 2;
    int rings_max = 10;
    double memory_ttl_s = 1800;
    double sent_ttl_s = 2700;
    double watch_ttl_s = 0;
    double bad_ttl_s = 900;
    int max_nodes = 2;
    // harvest.small_city and harvest.network, kept whole and converted where used.
    core::Section city_cfg{core::Json::object(), "", "harvest.small_city"};
    core::Section net_cfg{core::Json::object(), "", "harvest.network"};
    int city_moved_units = 3;
    bool polygon = false;
    std::vector<MapPos> points;
    ManualRouteSettings manual;
    int live_next = 30;
    int blocked_max = 2;
    double scan_gap_s = 0.15;
    double scan_max_s = 1.5;
    int recheck_cells = 3;
    int troops_confirm = 2;
    double troops_confirm_gap = 0.2;
    int edge_margin = 60;
    std::pair<int, int> center_max_px{300, 200};
    int watch_near_units = 4;
    std::vector<Rect> exclude;
    double recover_wait = 1.5;
    int recover_tries = 2;
    double miss_wait_s = 60;
    double miss_poll_s = 5;
    int miss_confirm = 3;
    double miss_near_px = 70;
    int miss_attempts = 3;
    std::string zoom_key = "pgup";
    int zoom_taps = 1;
    std::pair<double, double> zoom_tap_s{0.04, 0.045};
    double zoom_settle = 1.0;
    int max_space = 3;
    double city_timeout = 20.0;
    double map_timeout = 10.0;
    double view_poll = 0.5;
    double no_space_grace = 2.0;
    std::pair<double, double> px_per_unit{103.0, 49.0};

    static HarvestSettings from_config(const core::Config& cfg);
};

// "[(100, 200), (300, 260)]"; "[]" when empty.
std::string format_positions(const std::vector<MapPos>& points);

}  // namespace zelto::bot
