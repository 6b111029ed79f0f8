/*
 * Turns the dotted keys of the configuration into one filled settings object. A small reader
 * splits a key into its group and last member and hands the conversion to that group's section;
 * lists of corners and named rectangles pass through converters given to it. Lifetimes come in
 * minutes and leave in seconds. Three of them have functions of their own, which the full build
 * calls too, so both ways compute the same value.
 */
#include "bot/harvest/harvest_settings.hpp"

#include <limits>

#include "base/format.hpp"

namespace zelto::bot {

namespace {

// One dotted key, read through its group so that a missing step is named as
// the configuration names it and a bad value names file and key.
class Keys {
public:
    // Holds a reference, so a Keys must not outlive its configuration.
    explicit Keys(const core::Config& cfg) : cfg_(cfg) {}
    core::Section group(std::string_view key) const { return core::Section(cfg_, key); }
    int integer(std::string_view key) const { return at(key).integer(member(key)); }
    double real(std::string_view key) const { return at(key).real(member(key)); }
    std::string text(std::string_view key) const { return at(key).text(member(key)); }
    const core::Json& get(std::string_view key) const { return cfg_.get(key); }
    core::Section copy(std::string_view key) const {
        return core::Section(cfg_.get(key), cfg_.source().filename().string(), std::string(key));
    }
    // The converter gets only the value and knows neither key nor file, so it is run through the
    // section, which is given the member's name.
    template <typename To>
    auto convert(std::string_view key, To&& to) const {
        return at(key).convert(member(key), std::forward<To>(to));
    }

private:
    // The cut is at the last dot: "spiral.cell_w" gives the group "spiral" here and "cell_w" in
    // member(). A key without a dot would come back whole from both, since npos + 1 wraps to 0.
    core::Section at(std::string_view key) const { return core::Section(cfg_, key.substr(0, key.rfind('.'))); }
    static std::string_view member(std::string_view key) { return key.substr(key.rfind('.') + 1); }
    const core::Config& cfg_;
};

// Corners keep their order, and an empty list is accepted; one corner of the wrong shape rejects
// the whole list.
std::vector<MapPos> positions(const core::Json& value) {
    if (!value.is_array()) throw InvalidValueError("konum listesi olmali");
    std::vector<MapPos> out;
    for (const auto& corner : value) {
        if (!corner.is_array() || corner.size() != 2) throw InvalidValueError("her kose iki sayi olmali");
        out.push_back({static_cast<int>(core::int_value(corner[0])), static_cast<int>(core::int_value(corner[1]))});
    }
    return out;
}

// The names only label the entries and are dropped; each value is read as four integers, passed to
// Rect in the order written.
std::vector<Rect> rectangles(const core::Json& value) {
    if (!value.is_object()) throw InvalidValueError("adli dikdortgenler grubu olmali");
    std::vector<Rect> out;
    for (const auto& [name, r] : value.items()) {
        const auto v = core::int_list(r, 4);
        out.push_back({v[0], v[1], v[2], v[3]});
    }
    return out;
}

}  // namespace

// 45 gives 2700 seconds; 0 and -5 give infinity, which no finite age can exceed.
double ttl_from_minutes(double minutes) {
    return minutes > 0 ? minutes * 60.0 : std::numeric_limits<double>::infinity();
}

// Plain conversion, unlike the watch lifetime: 30 gives 1800, and 0 stays 0 instead of becoming
// infinite.
double memory_ttl_s(const core::Config& cfg) { return Keys(cfg).real("spiral.memory_ttl_min") * 60.0; }
double sent_ttl_s(const core::Config& cfg) { return Keys(cfg).real("harvest.sent_ttl_min") * 60.0; }
double watch_ttl_s(const core::Config& cfg) { return ttl_from_minutes(Keys(cfg).real("harvest.watch_ttl_min")); }

HarvestSettings HarvestSettings::from_config(const core::Config& cfg) {
    const Keys k(cfg);
    HarvestSettings s;
    s.cell.w = k.integer("spiral.cell_w");
    s.cell.h = k.integer("spiral.cell_h");
    s.rings_start = k.integer("spiral.rings");
    s.rings_max = k.integer("spiral.rings_max");
    // Inside this class the bare name means the data member, so bot:: is needed to reach the
    // function; the same holds for the next two.
    s.memory_ttl_s = bot::memory_ttl_s(cfg);
    s.sent_ttl_s = bot::sent_ttl_s(cfg);
    s.watch_ttl_s = bot::watch_ttl_s(cfg);
    s.bad_ttl_s = k.real("harvest.bad_ttl_min") * 60.0;
    s.max_nodes = k.integer("harvest.max_nodes_per_cell");
    s.city_cfg = k.copy("harvest.small_city");
    s.net_cfg = k.copy("harvest.network");
    s.city_moved_units = k.integer("harvest.city_moved_units");
    // Only the exact word selects the manual area.
    s.polygon = core::text_value(k.get("bot.scan")) == "polygon";
    // Converted in both modes, so a malformed list stops the build even when polygon is false.
    s.points = k.convert("manual.points", positions);
    s.manual.min_cover = k.real("manual.min_cover");
    s.manual.cover_samples = k.integer("manual.cover_samples");
    s.manual.jump_closer = k.real("manual.jump_closer");
    s.manual.jump_min_rings = k.integer("manual.jump_min_rings");
    s.live_next = k.integer("manual.live_next");
    s.blocked_max = k.integer("teleport.blocked_max_returns");
    s.scan_gap_s = k.real("teleport.scan_gap_s");
    s.scan_max_s = k.real("teleport.scan_max_s");
    s.recheck_cells = k.integer("harvest.watch_recheck_cells");
    s.troops_confirm = k.integer("harvest.troops_confirm_frames");
    s.troops_confirm_gap = k.real("harvest.troops_confirm_gap_s");
    s.edge_margin = k.integer("harvest.edge_margin_px");
    // One key holds both numbers here, while the zoom tap and scale pairs below are each put
    // together from two keys.
    s.center_max_px = k.group("harvest").int_pair("center_max_px");
    s.watch_near_units = k.integer("harvest.watch_near_units");
    s.exclude = k.convert("vision.map_exclude", rectangles);
    s.recover_wait = k.real("harvest.recover_wait_s");
    s.recover_tries = k.integer("harvest.recover_tries");
    s.miss_wait_s = k.real("harvest.miss_wait_s");
    s.miss_poll_s = k.real("harvest.miss_poll_s");
    s.miss_confirm = k.integer("harvest.miss_confirm_samples");
    s.miss_near_px = k.real("harvest.miss_near_px");
    s.miss_attempts = k.integer("harvest.miss_attempts");
    s.zoom_key = k.text("view.zoom_key");
    s.zoom_taps = k.integer("view.zoom_taps");
    s.zoom_tap_s.first = k.real("view.zoom_tap_min_s");
    s.zoom_tap_s.second = k.real("view.zoom_tap_max_s");
    s.zoom_settle = k.real("view.zoom_settle_s");
    s.max_space = k.integer("view.max_space_presses");
    s.city_timeout = k.real("view.city_timeout_s");
    s.map_timeout = k.real("view.map_timeout_s");
    s.view_poll = k.real("view.poll_s");
    s.no_space_grace = k.real("view.no_space_grace_s");
    s.px_per_unit.first = k.real("spiral.px_per_unit_x");
    s.px_per_unit.second = k.real("spiral.px_per_unit_y");
    return s;
}

std::string format_positions(const std::vector<MapPos>& points) {
    std::string out = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ", ";
        out += format_point(points[i].x, points[i].y);
    }
    return out + "]";
}

}  // namespace zelto::bot
