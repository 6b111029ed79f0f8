/*
 * Builds one NavSettings value out of three configuration sections: nav, teleport and
 * vision.region_band. from_config hands the hold table to hold_rows, which checks it row by row,
 * and the nav.speed subsection to speed_settings. Only the speed keys fall back to defaults key by
 * key.
 */
#include "bot/nav/nav_settings.hpp"

#include "base/errors.hpp"

namespace zelto::bot {

using core::Json;

namespace {

std::vector<HoldRow> hold_rows(const core::Section& nav) {
    // Rows keep the order of the list. [0.1, 3] becomes 0.1 seconds and 3 units, while [0.1] is
    // refused with its own text in the message.
    auto rows = nav.convert("hold_table", [](const Json& list) {
        if (!list.is_array()) throw InvalidValueError("bir liste olmali: " + list.dump());
        std::vector<HoldRow> out;
        for (const Json& row : list) {
            if (!row.is_array() || row.size() != 2) throw InvalidValueError("[saniye, birim] olmali: " + row.dump());
            out.push_back({core::real_value(row[0]), core::real_value(row[1])});
        }
        return out;
    });
    // An empty list passes the converter, whose loop has nothing to refuse, so it is stopped here.
    if (rows.empty()) nav.fail("hold_table", "en az bir [saniye, birim] satiri gerekli");
    return rows;
}

}  // namespace

SpeedSettings speed_settings(const core::Section& s) {
    SpeedSettings out;
    out.min = s.real_or("min", out.min);
    out.max = s.real_or("max", out.max);
    out.smoothing = s.real_or("smoothing", out.smoothing);
    out.max_jump = s.real_or("max_jump", out.max_jump);
    out.learn_min_hold_s = s.real_or("learn_min_hold_s", out.learn_min_hold_s);
    // No fallback number is passed for this key: when it is absent the field stays as
    // SpeedSettings initialises it.
    if (s.has("max_hold_cap_s")) out.max_hold_cap_s = s.real("max_hold_cap_s");
    out.log_change = s.real_or("log_change", out.log_change);
    return out;
}

NavSettings NavSettings::from_config(const core::Config& cfg) {
    const core::Section nav(cfg, "nav");
    NavSettings s;
    s.tolerance = nav.integer("tolerance");
    s.max_steps = nav.integer("max_steps");
    s.settle_s = nav.real("settle_s");
    s.read_tries = nav.integer("read_tries");
    s.undershoot = nav.real("undershoot");
    s.hold_table = hold_rows(nav);
    s.max_hold_s = nav.real("max_hold_s");
    s.max_read_fails = nav.integer("max_read_fails");
    s.speed = speed_settings(nav.section("speed"));
    s.read_nudges = nudge_list(nav, "read_nudges");
    s.teleport_min_units = core::Section(cfg, "teleport").integer("min_units");
    const core::Section band(cfg, "vision.region_band");
    s.watch_poll_s = band.real("poll_s");
    s.band_confirm = band.integer("confirm_frames");
    return s;
}

}  // namespace zelto::bot
