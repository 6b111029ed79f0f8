/*
 * Loads the node collector's settings from the configuration and answers small questions about
 * points and matches. CollectSettings::from_config reads its section and hands the nested alliance
 * test to that type's own loader, while the two lists go through converters that check their
 * shape. in_ui later tests points against the zones loaded here.
 */
#include "bot/collect/collect_settings.hpp"

#include "core/values.hpp"

namespace zelto::bot {

using core::Json;
using core::Section;

AllianceTestSettings AllianceTestSettings::from_config(const Section& s) {
    AllianceTestSettings a;
    // One key holds both offsets, the horizontal one first.
    std::tie(a.dx, a.dy) = s.int_pair("x_offset");
    a.x_tol = s.integer("x_tol");
    a.x_min_score = s.real("x_min_score");
    a.max_clicks = s.integer("max_clicks");
    a.poll_s = s.real("poll_s");
    a.timeout_s = s.real("timeout_s");
    return a;
}

CollectSettings CollectSettings::from_config(const core::Config& cfg) {
    const Section s(cfg, "collect");
    CollectSettings c;
    c.ui_timeout_s = s.real("ui_timeout_s");
    c.ui_poll_s = s.real("ui_poll_s");
    c.click_points = s.convert("click_points", [](const Json& v) {
        if (!v.is_array()) throw InvalidValueError("nokta listesi bekleniyordu");
        std::vector<std::pair<double, double>> points;
        for (const Json& p : v) {
            // One malformed point rejects the whole list; the message carries the offending entry.
            if (!p.is_array() || p.size() != 2)
                throw InvalidValueError("her tiklama noktasi iki sayi olmali: " + p.dump());
            points.emplace_back(core::real_value(p[0]), core::real_value(p[1]));
        }
        return points;
    });
    c.alliance = AllianceTestSettings::from_config(s.section("alliance_test"));
    c.absence_confirm_s = s.real("absence_confirm_s");
    c.absence_confirm_frames = s.integer("absence_confirm_frames");
    c.settle_px = s.integer("settle_px");
    c.settle_poll_s = s.real("settle_poll_s");
    c.no_click = s.convert("no_click_zones", [](const Json& v) {
        if (!v.is_array()) throw InvalidValueError("dikdortgen listesi bekleniyordu");
        std::vector<Rect> zones;
        for (const Json& z : v) {
            const auto r = core::int_list(z, 4);
            // The order is left, top, width, height, not edges: [10, 20, 30, 40] covers x 10 to 39
            // and y 20 to 59.
            zones.push_back({r[0], r[1], r[2], r[3]});
        }
        return zones;
    });
    return c;
}

bool CollectSettings::in_ui(double x, double y) const {
    // Zones may overlap, as the first hit decides; with no zones every point is free.
    for (const Rect& z : no_click)
        if (z.left <= x && x < z.left + z.width && z.top <= y && y < z.top + z.height) return true;
    return false;
}

bool inside(std::pair<int, int> point, const vision::Match& m) {
    return m.x <= point.first && point.first < m.x + m.w && m.y <= point.second && point.second < m.y + m.h;
}

// The result points into `matches`, so it must not be used after that container is gone.
const vision::Match* match_of(const vision::Ordered<vision::Match>& matches, std::string_view name) {
    const auto it = matches.find(std::string(name));
    return it == matches.end() ? nullptr : &it->second;
}

core::Logger& collect_log() { return core::get_logger("collect"); }

}  // namespace zelto::bot
