/*
 * Fills one settings struct from the teleport section, key by key, in a single pass. Two helpers
 * cover the shapes a plain read does not: a pair of numbers becomes a range, and a configured
 * rectangle becomes an OpenCV one. Nothing here compares one value with another, so relations
 * between them, such as a weak score below the full one, rest on the configuration.
 */
#include "bot/nav/teleport_settings.hpp"

#include "base/errors.hpp"
#include "vision/reading.hpp"

namespace zelto::bot {

using core::Json;

namespace {

core::Range range(const core::Section& c, std::string_view member) {
    return c.convert(member, [](const Json& v) {
        // The length is tested before v[0] and v[1] are read: [0.04, 0.1] gives Range{0.04, 0.1},
        // while a single number or a list of three throws.
        if (!v.is_array() || v.size() != 2) throw InvalidValueError("[en az, en cok] olmali: " + v.dump());
        return core::Range{core::real_value(v[0]), core::real_value(v[1])};
    });
}

cv::Rect rect(const core::Section& c, std::string_view member) { return vision::reading::to_cv(c.rect(member)); }

}  // namespace

TeleportSettings TeleportSettings::from_section(const core::Section& c) {
    TeleportSettings s;
    s.mag_roi = rect(c, "mag_roi");
    s.mag_min_score = c.real("mag_min_score");
    s.mag_weak_score = c.real("mag_weak_score");
    s.mag_nudges = nudge_list(c, "mag_nudges");
    s.dialog_roi = rect(c, "dialog_roi");
    s.go_min_score = c.real("go_min_score");
    s.label_min_score = c.real("label_min_score");
    const core::Section offsets = c.section("field_offsets");
    // The map ends up with exactly the keys x and y, the names Teleporter::go passes to
    // type_field.
    for (const char* name : {"x", "y"}) {
        const auto [dx, dy] = offsets.int_pair(name);
        s.field_offsets[name] = {dx, dy};
    }
    s.field_half = vision::reading::to_cv(c.size("field_half"));
    s.field_click_dx = c.integer("field_click_dx");
    s.field_click_dy = c.integer("field_click_dy");
    s.v_min = c.integer("text_v_min");
    s.s_max = c.integer("text_s_max");
    s.typed_min_gain = c.real("typed_min_gain");
    s.typed_min_change = c.real("typed_min_change");
    s.type_retries = c.integer("type_retries");
    s.clear_keys = c.integer("clear_keys");
    s.field_read_tries = c.integer("field_read_tries");
    s.open_timeout_s = c.real("open_timeout_s");
    s.reopen_wait_s = c.real("reopen_wait_s");
    s.visible_timeout_s = c.real("visible_timeout_s");
    s.poll_s = c.real("poll_s");
    s.arrive_settle_s = c.real("arrive_settle_s");
    s.tolerance = c.integer("tolerance");
    s.type_gap_s = range(c, "type_gap_s");
    const core::Section pace = c.section("pace");
    // A range left out keeps the value of a default-made Pace, so either can be set alone.
    if (pace.has("delay_s")) s.pace.delay_s = range(pace, "delay_s");
    if (pace.has("move_s")) s.pace.move_s = range(pace, "move_s");
    s.typed_check_s = c.real("typed_check_s");
    s.arrive_recheck_s = c.real("arrive_recheck_s");
    // The poll_s in here paces the frames after the Git click and is separate from the outer
    // poll_s.
    const core::Section still = c.section("arrive_still");
    s.still.roi = rect(still, "roi");
    s.still.px = still.real("px");
    s.still.min_response = still.real("min_response");
    s.still.frames = still.integer("frames");
    s.still.poll_s = still.real("poll_s");
    s.still.timeout_s = still.real("timeout_s");
    return s;
}

}  // namespace zelto::bot
